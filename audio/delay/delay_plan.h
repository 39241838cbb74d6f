#pragma once

#include <chrono>

// How finely the audio moves between the recording and the playback device
// for a given delay: the one place that sizes chunks, the playback cushion
// and the sound server's buffers. A short delay needs them small, else their
// sum alone is longer than the delay; a long one keeps them larger, which
// wakes the threads less often. Chosen when the recording starts; a delay set
// later runs on the same sizes (a short one then may play at the shortest
// those sizes allow, which the delay line says).
struct DelayPlan {
    unsigned chunksPerSecond = 25;  // of every node between the devices
    int playbackCushionChunks = 4;  // waiting at the playback side: rides out a late tick
    // The sound server's own share: the playback queue it holds, and the
    // pieces the recording arrives in.
    std::chrono::microseconds playbackBuffer{100'000};
    std::chrono::microseconds captureFragment{10'000};
};

DelayPlan delayPlanFor(double delaySeconds);
