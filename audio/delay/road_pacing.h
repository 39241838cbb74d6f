#pragma once

#include <chrono>

// How the audio moves from the recording to the playback device for a given
// delay: in chunks of what length, and how much latency the sound server may
// add to the recording. A short delay needs the lowest latency. A long one
// cannot hear a few hundred ms more (the delay is measured and held all the
// same), so its recording comes in long packets and the threads that take it
// wake a few times a second instead of a hundred.
//
// The pacing is chosen when the recording starts.
struct RoadPacing {
    unsigned chunksPerSecond;
    std::chrono::milliseconds latencyAllowance;  // 0: the driver's lowest
};

// From this delay on the recording comes in long packets.
inline constexpr double kLongDelaySeconds = 10.0;

RoadPacing roadPacingFor(double delaySeconds);
