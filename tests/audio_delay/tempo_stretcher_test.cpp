#include "audio/delay/tempo_stretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;

// Impulses every 0.1 s in, at a tempo: each one comes out where the frames
// pulled minus those held say, and the output runs at the tempo.
TEST(TempoStretcher, HeldFramesSayWhichInputFrameIsHeard) {
    for (const double tempo : {1.0, 1.08, 0.92}) {
        TempoStretcher stretcher(1, kRate);
        std::int64_t pulled = 0;
        auto pull = [&](std::uint32_t n, float* in) {
            for (std::uint32_t i = 0; i < n; ++i) {
                in[i] = (pulled + i) % 4410 == 100 ? 1.0f : 0.0f;
            }
            pulled += n;
        };
        constexpr std::uint32_t kBlock = 512;
        std::vector<float> out(kBlock);
        double worst = 0.0;
        std::int64_t produced = 0;
        for (int block = 0; block < 400; ++block) {
            const double heardFirst = double(pulled) - stretcher.held();
            stretcher.produce(kBlock, tempo, out.data(), pull);
            for (std::uint32_t i = 0; i < kBlock; ++i) {
                if (out[i] > 0.3f && block > 4) {
                    const double expected = heardFirst + i * tempo;
                    // The impulse nearest to where the accounting points.
                    const double k = std::round((expected - 100) / 4410);
                    worst = std::max(worst, std::abs(expected - (k * 4410 + 100)));
                }
            }
            produced += kBlock;
        }
        // Within a pitch period or so while the tempo is off 1, a millisecond at 1.
        EXPECT_LT(worst / kRate, tempo == 1.0 ? 0.002 : 0.010) << "tempo " << tempo;
        EXPECT_NEAR(double(pulled) - stretcher.held(), produced * tempo, 0.02 * kRate)
            << "tempo " << tempo;
    }
}

}  // namespace
