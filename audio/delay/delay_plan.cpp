#include "audio/delay/delay_plan.h"

namespace {

// Below this the 40 ms chunks, their cushion and a 100 ms server queue would
// make up most of the delay (about 0.2 s at the least).
constexpr double kShortBelowSeconds = 0.5;
// From this on the recording comes from the server in 200 ms packets: this
// side and the server wake five times a second for it instead of a hundred
// (the timing reports still date each frame). The chunks stay 40 ms and the
// playback side keeps its sizes: longer chunks, or a longer playback queue,
// started the playback up to a chunk off the delay.
constexpr double kLongFromSeconds = 10.0;
constexpr std::chrono::microseconds kLongCaptureFragment{200'000};

}  // namespace

DelayPlan delayPlanFor(double delaySeconds) {
    DelayPlan plan;
    if (delaySeconds < kShortBelowSeconds) {
        plan.chunksPerSecond = 100;
        plan.playbackCushionChunks = 3;
        plan.playbackBuffer = std::chrono::microseconds(30'000);
        plan.captureFragment = std::chrono::microseconds(5'000);
    } else if (delaySeconds >= kLongFromSeconds) {
        plan.captureFragment = kLongCaptureFragment;
    }
    return plan;
}
