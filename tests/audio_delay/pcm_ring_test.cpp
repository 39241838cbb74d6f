/*
 * Tests a ring of PCM frames addressed by absolute frame number. It keeps only the newest frames
 * up to its capacity and reads zeros for frame numbers outside begin()..end(). It can grow by
 * segments while full, and it converts between PCM bytes and floats, clipping on the way back to
 * bytes. Each test writes little-endian bytes built by pcm16 and checks what reads back.
 */
#include "audio/delay/pcm_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Packs samples as little-endian 16-bit bytes, low byte first, in the layout a 16-bit ring's write
// takes.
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
    // With a capacity of 4 and six frames written, begin is 6 - 4 = 2 and end is the next frame
    // number to write.
    EXPECT_EQ(ring.begin(), 2u);
    EXPECT_EQ(ring.end(), 6u);
    std::vector<float> out(8);
    ring.read(0, 8, out.data());
    // Frames 0 and 1 were pushed out and frames 6 and 7 were never written, so both ends read as
    // silence.
    const std::vector<float> expected{0, 0, 300, 400, 500, 600, 0, 0};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A read gives the 16-bit sample s as s / 32768, so scaling back compares in sample units.
        EXPECT_FLOAT_EQ(out[i] * 32768.0f, expected[i]) << "frame " << i;
    }
}

TEST(PcmRing, GrowsWhileFullWithoutLosingWhatItHolds) {
    // Segments of 2 frames, 4 frames to start with, room for 8 at most.
    PcmRing ring(16, 1, 4, 2, 8);
    std::vector<std::int16_t> samples;
    auto writeNext = [&](int frames) {
        std::vector<std::int16_t> more;
        for (int i = 0; i < frames; ++i) {
            // Frame n holds 100 * (n + 1), so any frame read later can be checked against
            // samples[n].
            more.push_back(std::int16_t(100 * (samples.size() + 1)));
            samples.push_back(more.back());
        }
        const auto bytes = pcm16(more);
        ring.write(bytes.data(), std::uint64_t(frames));
    };
    writeNext(7);  // full: frames 3..6 held
    EXPECT_EQ(ring.begin(), 3u);
    // Segments are added one at a time until there are enough for 8 frames, the most this ring
    // allows.
    while (ring.segments() < ring.segmentsFor(8)) {
        ring.grow(ring.makeSegment());
    }
    ring.grow(ring.makeSegment());  // beyond the largest: ignored
    EXPECT_EQ(ring.capacity(), 8u);
    EXPECT_EQ(ring.begin(), 2u) << "what the oldest segment still had is held again";
    writeNext(9);  // 16 written: frames 8..15 held
    EXPECT_EQ(ring.begin(), 8u);
    std::vector<float> out(8);
    ring.read(8, 8, out.data());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i] * 32768.0f, float(samples[8 + i])) << "frame " << 8 + i;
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
    // Values past ±1.0 must clip to the 16-bit limits, not wrap.
    const std::vector<float> loud{2.0f, -2.0f};
    std::vector<std::uint8_t> clipped(4);
    ring.toPcm(loud.data(), 2, clipped.data());
    EXPECT_EQ(clipped, pcm16({32767, -32768}));
}

}  // namespace
