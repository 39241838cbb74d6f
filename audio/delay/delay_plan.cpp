#include "audio/delay/delay_plan.h"

namespace {

// Below this the 40 ms chunks, their cushion and a 100 ms server queue would
// make up most of the delay (about 0.2 s at the least).
constexpr double kShortBelowSeconds = 0.5;

}  // namespace

DelayPlan delayPlanFor(double delaySeconds) {
    DelayPlan plan;
    if (delaySeconds < kShortBelowSeconds) {
        plan.chunksPerSecond = 100;
        plan.playbackCushionChunks = 3;
        plan.playbackBuffer = std::chrono::microseconds(30'000);
        plan.captureFragment = std::chrono::microseconds(5'000);
    }
    return plan;
}
