/*
 * Tests the wave resampler by subclassing it so single conversion steps can be run by hand and
 * every delivered chunk is captured. TestResampler installs a chunk callback that stores each
 * chunk both on its own and appended to one flat byte stream, under a mutex, then wakes waiters on
 * a condition variable. Most tests configure source and destination formats, write bytes straight
 * into the input stream and call step once. The last test instead opens the device, feeds it from
 * another thread through acceptChunk and waits for the callback's output. Expected data is built
 * with helpers that convert between bytes and 16-bit samples in host byte order.
 */
#include "audio/resampler/wave_resampler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

Bytes toBytes(const Samples& samples) {
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// An odd trailing byte is dropped, because bytes.size() / 2 truncates.
Samples toSamples(const Bytes& bytes) {
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Collects what the resampler delivers and lets a test run single worker steps.
class TestResampler : public unaWaveResampler {
  public:
    TestResampler() : unaWaveResampler(false, 0) {
        dataWait = 0;
        // The callback may run on the resampler's own thread, so both containers are filled under
        // the lock that the threaded test also takes before it reads output.
        setOnChunkReady([this](unaMsAcmStreamDevice&, const void* data, int size) {
            std::lock_guard lock(mutex);
            auto* bytes = static_cast<const std::uint8_t*>(data);
            chunks.emplace_back(bytes, bytes + size);
            output.insert(output.end(), bytes, bytes + size);
            delivered.notify_all();
        });
    }
    // The source format is set first, and only the destination call's result is returned.
    bool configure(const PcmSampling& src, const PcmSampling& dst) {
        setFormat(true, src.samplesPerSec, src.bitsPerSample, src.channels);
        return setFormat(false, dst.samplesPerSec, dst.bitsPerSample, dst.channels);
    }
    // Runs one worker step with no header; it returns true when a chunk was converted and false
    // when less than a whole source chunk was waiting.
    bool step() { return serviceHeader(nullptr, false); }
    void feed(const Bytes& bytes) { inputStream()->write(bytes.data(), int(bytes.size())); }
    // Waits at most 10 s for the flat output to reach the given size and returns false on timeout.
    bool waitForOutput(std::size_t bytes) {
        std::unique_lock lock(mutex);
        return delivered.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return output.size() >= bytes; });
    }

    std::mutex mutex;
    std::condition_variable delivered;
    std::vector<Bytes> chunks;
    Bytes output;
};

struct ConversionCase {
    const char* name;
    PcmSampling src, dst;
    std::function<Bytes()> input;            // one source chunk
    std::function<Bytes(const Bytes&)> out;  // the chunk expected for it
};

// Byte i is i * 7 wrapped to 8 bits, so a pass-through must keep every byte in place to match.
Bytes pattern(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = std::uint8_t(i * 7);
    }
    return bytes;
}

// For 882 samples the ramp runs from -441 up to 440.
Samples ramp(std::size_t n) {
    Samples samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        samples[i] = std::int16_t(i) - 441;
    }
    return samples;
}

// Each input is exactly one source chunk: 7056 bytes is 1764 stereo 16-bit frames, 882 mono 16-bit
// samples make 1764 bytes, and 882 8-bit samples make 882 bytes.
const ConversionCase kConversions[] = {
    {"PassThrough",
     {44100, 16, 2},
     {44100, 16, 2},
     [] { return pattern(7056); },
     [](const Bytes& in) { return in; }},
    {"DoublesMono22050To44100",
     {22050, 16, 1},
     {44100, 16, 1},
     [] { return toBytes(ramp(882)); },
     [](const Bytes& in) {
         // Doubling the rate repeats each source sample once.
         Samples out;
         for (std::int16_t s : toSamples(in)) {
             out.insert(out.end(), {s, s});
         }
         return toBytes(out);
     }},
    {"StereoToMonoTruncatedMean",
     {44100, 16, 2},
     {44100, 16, 1},
     [] {
         // Each frame is (-3, 0), whose mean -1.5 truncates to -1.
         Samples frames;
         for (int i = 0; i < 1764; ++i) {
             frames.insert(frames.end(), {-3, 0});
         }
         return toBytes(frames);
     },
     [](const Bytes&) { return toBytes(Samples(1764, -1)); }},
    {"EightBitToSixteen",
     {22050, 8, 1},
     {22050, 16, 1},
     [] {
         // 8-bit 255 and 0 map to (255 - 128) * 256 = 32512 and (0 - 128) * 256 = -32768.
         Bytes in(882);
         for (std::size_t i = 0; i < in.size(); ++i) {
             in[i] = i % 2 == 0 ? 255 : 0;
         }
         return in;
     },
     [](const Bytes&) {
         Samples out(882);
         for (std::size_t i = 0; i < out.size(); ++i) {
             out[i] = i % 2 == 0 ? 32512 : -32768;
         }
         return toBytes(out);
     }},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, OneSourceChunkGivesTheExpectedChunk) {
    const ConversionCase& c = GetParam();
    TestResampler resampler;
    ASSERT_TRUE(resampler.configure(c.src, c.dst));
    const Bytes in = c.input();
    // The input must be one whole source chunk, or a single step would not yield exactly one
    // output chunk.
    ASSERT_EQ(in.size(), resampler.sourceChunkBytes());

    resampler.feed(in);
    EXPECT_TRUE(resampler.step());

    ASSERT_EQ(resampler.chunks.size(), 1u);
    EXPECT_EQ(resampler.chunks[0], c.out(in));
    EXPECT_EQ(resampler.chunks[0].size(), resampler.destinationChunkBytes());
}

INSTANTIATE_TEST_SUITE_P(Resampler, Conversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// Left holds the frame index and right its negation, so every output frame shows which source
// frame it came from and whether the channels stayed paired; 1920 frames at 48 kHz should become
// 1764 at 44.1 kHz.
TEST(Resampler, DownsamplingDropsFramesWithoutAveraging) {
    TestResampler resampler;
    ASSERT_TRUE(resampler.configure({48000, 16, 2}, {44100, 16, 2}));
    Samples frames;
    for (std::int16_t i = 0; i < 1920; ++i) {
        frames.insert(frames.end(), {i, std::int16_t(-i)});
    }
    resampler.feed(toBytes(frames));
    ASSERT_TRUE(resampler.step());

    ASSERT_EQ(resampler.chunks.size(), 1u);
    const Samples out = toSamples(resampler.chunks[0]);
    ASSERT_EQ(out.size(), 1764u * 2);
    int dropped = 0;
    for (std::size_t f = 0; f < 1764; ++f) {
        EXPECT_EQ(out[2 * f + 1], -out[2 * f]) << "channels stay paired at frame " << f;
        if (f > 0) {
            EXPECT_GE(out[2 * f] - out[2 * (f - 1)], 1) << "no frame repeats when downsampling";
            // A gap of g between consecutive left values means g - 1 source frames were skipped.
            dropped += out[2 * f] - out[2 * (f - 1)] - 1;
        }
    }
    // Skipped frames before the first output (out[0], as values start at 0) and after the last
    // (1919 minus the last value) are added, and the total must be 1920 - 1764 = 156.
    EXPECT_EQ(dropped + out[0] + (1919 - out[2 * 1763]), 1920 - 1764);
}

TEST(Resampler, LessThanOneSourceChunkDeliversNothingUntilItIsComplete) {
    TestResampler resampler;
    ASSERT_TRUE(resampler.configure({44100, 16, 2}, {44100, 16, 2}));
    const Bytes in = pattern(7056);
    // 7000 of the 7056 bytes: 56 short of a chunk.
    resampler.feed(Bytes(in.begin(), in.begin() + 7000));
    EXPECT_FALSE(resampler.step());
    EXPECT_TRUE(resampler.chunks.empty());

    resampler.feed(Bytes(in.begin() + 7000, in.end()));
    EXPECT_TRUE(resampler.step());
    ASSERT_EQ(resampler.chunks.size(), 1u);
    EXPECT_EQ(resampler.chunks[0], in);
}

TEST(Resampler, ARateThatRoundsUpNeverWritesPastTheDestinationBlock) {
    // 44100 -> 11104 Hz: the frame position ends at 2220.8 while the block
    // holds 2220 frames.
    TestResampler resampler;
    ASSERT_TRUE(resampler.configure({44100, 16, 1}, {11104, 16, 1}));
    // The fractional destination frame count is rounded down to a whole block.
    ASSERT_EQ(resampler.destinationChunkBytes(), 2220u * 2);
    // Only the size of this input matters, so it is all zeros.
    resampler.feed(Bytes(resampler.sourceChunkBytes(), 0));
    ASSERT_TRUE(resampler.step());
    ASSERT_EQ(resampler.chunks.size(), 1u);
    EXPECT_EQ(resampler.chunks[0].size(), 2220u * 2);
}

// The chunk rate is set before the formats so the sizes follow it: at 25 chunks per second 44100
// Hz gives 1764 frames, and at 100 it gives 441; 48000 Hz gives 480 and 22050 Hz gives 441. Bytes
// are frames times channels times two, since every case is 16-bit.
TEST(Resampler, ItsBlocksFollowTheChunkRateAShortDelayAsksFor) {
    // Blocks of 40 ms would hold a short delay's recording back by that much.
    const struct {
        unsigned chunksPerSecond;
        PcmSampling src, dst;
        unsigned srcFrames, dstFrames;
    } cases[] = {
        {25, {44100, 16, 2}, {44100, 16, 2}, 1764, 1764},
        {100, {44100, 16, 2}, {44100, 16, 2}, 441, 441},
        {100, {48000, 16, 2}, {44100, 16, 2}, 480, 441},
        {100, {22050, 16, 1}, {44100, 16, 2}, 441, 882},
    };
    for (const auto& c : cases) {
        TestResampler resampler;
        resampler.setPreferredChunksPerSecond(c.chunksPerSecond);
        ASSERT_TRUE(resampler.configure(c.src, c.dst));
        EXPECT_EQ(resampler.sourceChunkBytes(), c.srcFrames * c.src.channels * 2)
            << c.chunksPerSecond << " chunks/s from " << c.src.samplesPerSec;
        EXPECT_EQ(resampler.destinationChunkBytes(), c.dstFrames * c.dst.channels * 2)
            << c.chunksPerSecond << " chunks/s to " << c.dst.samplesPerSec;
    }
}

TEST(Resampler, FormatsTooLargeForAChunkAreRefused) {
    TestResampler resampler;
    // 2e9 Hz of 32-bit samples on 64 channels would be 5.12e11 bytes per second, far past what a
    // chunk size can hold, so the chunk size stays 0.
    EXPECT_FALSE(resampler.configure({4000000000u / 2, 32, 64}, {44100, 16, 2}));
    EXPECT_EQ(resampler.sourceChunkBytes(), 0u);
}

TEST(Resampler, ChunksFedFromAnotherThreadAreAllConverted) {
    constexpr int kChunks = 50;
    constexpr int kTailFrames = 300;
    TestResampler resampler;
    resampler.dataWait = unaWaveSoftwareDevice::kDefaultDataWaitMs;
    ASSERT_TRUE(resampler.configure({22050, 16, 1}, {44100, 16, 2}));
    const unsigned srcChunk = resampler.sourceChunkBytes();
    const unsigned dstChunk = resampler.destinationChunkBytes();
    // 1764 bytes is 882 mono 16-bit frames; 7056 is 1764 stereo frames at twice the rate.
    ASSERT_EQ(srcChunk, 1764u);
    ASSERT_EQ(dstChunk, 7056u);

    // 50 * 1764 / 2 + 300 = 44400 frames, the last 300 less than a whole chunk.
    const std::size_t frames = std::size_t(kChunks) * srcChunk / 2 + kTailFrames;
    Samples source(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Values run from 1 to 20000 and are never 0, so silence padded after the source can be
        // told apart from it.
        source[i] = std::int16_t(i % 20000 + 1);
    }
    const Bytes bytes = toBytes(source);

    ASSERT_EQ(resampler.open(), 0u);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < bytes.size(); at += srcChunk) {
            const std::size_t n = std::min<std::size_t>(srcChunk, bytes.size() - at);
            // The final call passes only the 600-byte tail, and acceptChunk must report every byte
            // taken.
            EXPECT_EQ(resampler.acceptChunk(bytes.data() + at, int(n)), int(n));
        }
    });
    feeder.join();
    // Only the 50 whole chunks are waited for here; the padded tail chunk is delivered on close.
    ASSERT_TRUE(resampler.waitForOutput(std::size_t(kChunks) * dstChunk));
    EXPECT_EQ(resampler.close(), 0u);

    // The tail was padded with silence to a whole chunk on close.
    std::lock_guard lock(resampler.mutex);
    const Samples out = toSamples(resampler.output);
    // 51 chunks in all. Output frame f comes from source frame f / 2 because the rate doubles, and
    // both channels carry the mono sample.
    ASSERT_EQ(out.size(), std::size_t(kChunks + 1) * dstChunk / 2);
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const std::int16_t expected = f / 2 < frames ? source[f / 2] : 0;
        ASSERT_EQ(out[2 * f], expected) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], expected) << "frame " << f;
    }
}

}  // namespace
