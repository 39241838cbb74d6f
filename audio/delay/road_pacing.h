#pragma once

#include <chrono>

// How the audio moves from the recording to the playback device for a given
// delay: in chunks of what length, and how much latency the sound server may
// add on each side. A short delay needs the low latency of short chunks. A
// long one cannot hear a few hundred ms of buffering (the delay is measured
// and held all the same), so it moves the audio in long chunks: every thread
// on the road and the sound server then wake a few times a second instead of
// 25 times and more for each chunk.
//
// The pacing is chosen when the recording starts; a delay set shorter while it
// runs keeps it (the delay line then says if the devices cannot reach it).
struct RoadPacing {
    unsigned chunksPerSecond;
    std::chrono::milliseconds latencyAllowance;  // 0: the driver's lowest
};

// From this delay on the road takes long chunks.
inline constexpr double kLongDelaySeconds = 10.0;

RoadPacing roadPacingFor(double delaySeconds);
