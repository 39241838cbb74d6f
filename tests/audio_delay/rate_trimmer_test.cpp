/*
 * Tests a resampler that pulls mono frames by absolute frame number from a Source callback and
 * produces output at a given speed. Output starts at restartAt and can be moved with jump. One
 * test places a single impulse and checks both where it comes out and where position() ends. The
 * other splices a sine half a period away and checks that the crossfade leaves no step larger than
 * the sine's own.
 */
#include "audio/delay/rate_trimmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;

// Mono input where frame n is f(n).
template <class F>
RateTrimmer::Source signal(F f) {
    // The callback fills out[i] with f(first + i), so the input depends on the frame number alone
    // and any frame can be asked for again.
    return [f](std::int64_t first, std::uint32_t frames, float* out) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            out[i] = f(first + i);
        }
    };
}

std::size_t peakOf(const std::vector<float>& samples) {
    return std::size_t(std::max_element(samples.begin(), samples.end()) - samples.begin());
}

TEST(RateTrimmer, OutputStartsAtTheGivenFrameAndFollowsTheSpeed) {
    struct Case {
        double speed;
        std::int64_t impulseAt;
        std::size_t expectedPeak;  // output frame: (impulse - start) / speed
    };
    for (const Case c :
         {Case{1.0, 3000, 2000}, Case{1.001, 21020, 20000}, Case{0.999, 20980, 20000}}) {
        RateTrimmer trimmer(1, kRate, 4096,
                            signal([&](std::int64_t n) { return n == c.impulseAt ? 1.0f : 0.0f; }));
        trimmer.restartAt(1000);
        EXPECT_NEAR(trimmer.position(), 1000.0, 1e-9);
        std::vector<float> out(30000);
        trimmer.produce(std::uint32_t(out.size()), c.speed, out.data());
        EXPECT_NEAR(double(peakOf(out)), double(c.expectedPeak), 1.0) << "speed " << c.speed;
        // Position moves by speed per frame produced: 1000 + 30000 × 1.001 = 31030 at the faster
        // speed.
        EXPECT_NEAR(trimmer.position(), 1000.0 + 30000 * c.speed, 2.0) << "speed " << c.speed;
    }
}

TEST(RateTrimmer, JumpsCrossfadeWithoutAClick) {
    const double step = 2.0 * std::numbers::pi * 440.0 / kRate;
    RateTrimmer trimmer(1, kRate, 4096, signal([&](std::int64_t n) {
                            return float(0.5 * std::sin(step * double(n)));
                        }));
    trimmer.restartAt(0);
    std::vector<float> out(8192);
    trimmer.produce(4096, 1.0, out.data());
    // Half a period away: a hard splice would step by a whole amplitude.
    trimmer.jump(50);
    trimmer.produce(4096, 1.0, out.data() + 4096);
    const double sineStep = 0.5 * step;  // the sine's own largest step
    double largest = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        largest = std::max(largest, double(std::abs(out[i] - out[i - 1])));
    }
    // The 10 % margin leaves room for the blend of the two positions during the crossfade.
    EXPECT_LT(largest, sineStep * 1.1);
    // Position counts the 8192 frames produced plus the 50 jumped.
    EXPECT_NEAR(trimmer.position(), 8192.0 + 50.0, 1.0);
}

}  // namespace
