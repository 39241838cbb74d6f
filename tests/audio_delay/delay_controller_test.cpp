#include "audio/delay/delay_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kBlock = 0.04;  // seconds per step, as the mixer reads

// The error a listener would hear when the loop steers a delay whose clocks
// drift apart by `driftPpm`, starting `offset` seconds off, with `jitter`
// seconds of noise on every reading.
struct SteeredRun {
    double finalError = 0.0;
    double worstAfterSettling = 0.0;
    std::uint64_t jumps = 0;
};

SteeredRun steer(double offset, double driftPpm, double jitter, double seconds,
                 double settleAfter) {
    DelayController controller;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-jitter, jitter);
    double error = offset;
    SteeredRun run;
    for (double t = 0.0; t < seconds; t += kBlock) {
        const auto decision = controller.step(error + noise(random), kBlock);
        error -= decision.jump;
        error += (driftPpm * 1e-6 - decision.trim) * kBlock;
        if (t >= settleAfter) {
            run.worstAfterSettling = std::max(run.worstAfterSettling, std::abs(error));
        }
    }
    run.finalError = error;
    run.jumps = controller.jumps();
    return run;
}

TEST(DelayController, HoldsTheDelayAcrossDriftingClocksWithoutJumps) {
    struct Case {
        double driftPpm;
        double jitter;
    };
    for (const Case c : {Case{400, 0.0}, Case{-400, 0.0}, Case{200, 0.002}, Case{-200, 0.003}}) {
        const SteeredRun run = steer(0.0, c.driftPpm, c.jitter, 600.0, 10.0);
        EXPECT_LT(run.worstAfterSettling, 0.002) << c.driftPpm << " ppm, jitter " << c.jitter;
        EXPECT_EQ(run.jumps, 0u) << c.driftPpm << " ppm, jitter " << c.jitter;
    }
}

TEST(DelayController, JumpsOverLargeErrorsAtOnceAndSmallOnesWithinASecond) {
    struct Case {
        double offset;
        double within;  // seconds
    };
    for (const Case c :
         {Case{0.250, 0.2}, Case{-0.120, 0.2}, Case{0.006, 1.0}, Case{-0.005, 1.0}}) {
        DelayController controller;
        double error = c.offset;
        double t = 0.0;
        for (; t < 5.0 && std::abs(error) > 0.001; t += kBlock) {
            error -= controller.step(error, kBlock).jump;
        }
        EXPECT_LE(t, c.within) << "offset " << c.offset;
        EXPECT_EQ(controller.jumps(), 1u) << "offset " << c.offset;
    }
}

// A stall of the whole program: the delay steps by a quarter second between
// two readings. The jump takes the step away, and the speed trim that had
// learned the clocks' drift before it keeps it: no slow wander afterwards.
TEST(DelayController, StallLeavesTheLearnedDriftAlone) {
    for (const double driftPpm : {400.0, -400.0}) {
        DelayController controller;
        double error = 0.0;
        double t = 0.0;
        const auto run = [&](double until) {
            double worst = 0.0;
            for (; t < until; t += kBlock) {
                const auto decision = controller.step(error, kBlock);
                error -= decision.jump;
                error += (driftPpm * 1e-6 - decision.trim) * kBlock;
                worst = std::max(worst, std::abs(error));
            }
            return worst;
        };
        run(120.0);
        error += 0.25;
        run(121.0);
        EXPECT_EQ(controller.jumps(), 1u) << driftPpm << " ppm";
        // Noise-free readings: the drift learned before holds to within 50 µs.
        EXPECT_LT(run(140.0), 0.00005) << driftPpm << " ppm";
    }
}

TEST(DelayController, SpeedTrimStaysInaudible) {
    DelayController controller;
    for (int i = 0; i < 100; ++i) {
        const auto decision = controller.step(0.0039, kBlock);  // just under a jump
        EXPECT_LE(std::abs(decision.trim), DelayController::kMaxTrim);
    }
}

}  // namespace
