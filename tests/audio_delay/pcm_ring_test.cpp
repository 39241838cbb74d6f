#include "audio/delay/pcm_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        bytes.push_back(std::uint8_t(s & 0xFF));
        bytes.push_back(std::uint8_t((s >> 8) & 0xFF));
    }
    return bytes;
}

TEST(PcmRing, KeepsTheNewestFramesByNumberAndReadsSilenceElsewhere) {
    PcmRing ring(16, 1, 4);
    const auto first = pcm16({100, 200, 300});
    const auto second = pcm16({400, 500, 600});
    ring.write(first.data(), 3);
    ring.write(second.data(), 3);  // wraps: frames 2..5 are held
    EXPECT_EQ(ring.begin(), 2u);
    EXPECT_EQ(ring.end(), 6u);
    std::vector<float> out(8);
    ring.read(0, 8, out.data());
    const std::vector<float> expected{0, 0, 300, 400, 500, 600, 0, 0};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i] * 32768.0f, expected[i]) << "frame " << i;
    }
}

TEST(PcmRing, RoundTripsBothSampleWidthsAndClips) {
    struct Case {
        unsigned bits;
        std::vector<std::uint8_t> frames;
    };
    for (const Case& c :
         {Case{16, pcm16({-32768, -1, 0, 12345, 32767})}, Case{8, {0, 1, 128, 200, 255}}}) {
        PcmRing ring(c.bits, 1, 16);
        ring.write(c.frames.data(), 5);
        std::vector<float> samples(5);
        ring.read(0, 5, samples.data());
        std::vector<std::uint8_t> back(c.frames.size());
        ring.toPcm(samples.data(), 5, back.data());
        EXPECT_EQ(back, c.frames) << c.bits << " bits";
    }
    PcmRing ring(16, 1, 4);
    const std::vector<float> loud{2.0f, -2.0f};
    std::vector<std::uint8_t> clipped(4);
    ring.toPcm(loud.data(), 2, clipped.data());
    EXPECT_EQ(clipped, pcm16({32767, -32768}));
}

}  // namespace
