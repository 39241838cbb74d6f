/*
 * Runs the FFmpeg feed opener on local files. A WAV written here must come out converted to the
 * requested 44.1 kHz stereo 16-bit PCM, with its click at the same time. Addresses that can't be
 * read must fail with a reason in the error text. Scratch files live in the temp directory under a
 * name that carries the process id, and are removed when each test ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/netstream/stream_feed.h"

namespace platform {
namespace {

// A scratch file of the test's own.
struct Scratch {
    explicit Scratch(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("qv-feed-" + std::to_string(::getpid()) + "-" + name)) {}
    // Removes the file on destruction, so each test cleans up even when an assertion returns
    // early.
    ~Scratch() { std::filesystem::remove(path); }
    std::filesystem::path path;
};

// Writes v's bytes in host order. WAV fields are little-endian, which these match on a
// little-endian host.
void put32(std::ofstream& out, std::uint32_t v) {
    out.write(reinterpret_cast<char*>(&v), 4);
}
void put16(std::ofstream& out, std::uint16_t v) {
    out.write(reinterpret_cast<char*>(&v), 2);
}

// One second of 48 kHz mono 16-bit PCM: silence with a full-scale click at 0.5 s.
void writeClickWav(const std::filesystem::path& path) {
    const std::uint32_t rate = 48000, frames = rate;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size is the 36 header bytes that follow this field plus 96000 data bytes.
    put32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    // The fmt chunk is 16 bytes: PCM (1), one channel, 48000 Hz, 96000 bytes a second, 2-byte
    // frames and 16 bits.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Samples 24000 to 24047, 1 ms in all, are 30000; the rest are 0.
        put16(out, std::uint16_t(i >= rate / 2 && i < rate / 2 + 48 ? 30000 : 0));
    }
}

// The FFmpeg path on local files (file: addresses): what it reads comes out
// in the recording format, whatever the source's; what it cannot read gets a
// reason.
TEST(FfmpegFeedTest, ConvertsToTheRecordingFormat) {
    Scratch wav("click.wav");
    writeClickWav(wav.path);
    const WaveFormat format{WAVE_FORMAT_PCM, 2, 44100, 16};
    std::string error;
    // The opener is called with the target format, a callback that always returns false, and the
    // error string it fills on failure.
    auto feed = ffmpegFeedOpener("file:" + wav.path.string(), std::chrono::seconds(5))(
        format, [] { return false; }, error);
    ASSERT_TRUE(feed) << error;
    std::vector<std::uint8_t> pcm;
    StreamFeed::Outcome outcome;
    int reads = 0;
    // Reads until the outcome is no longer audio. The 10000-read limit ends a feed that never
    // finishes, and the check below then fails.
    while ((outcome = feed->read(pcm, error)) == StreamFeed::Outcome::audio && ++reads < 10000) {
    }
    EXPECT_EQ(outcome, StreamFeed::Outcome::ended) << error;
    // Each stereo 16-bit frame takes four bytes.
    const std::size_t frames = pcm.size() / 4;
    // A second at 44.1 kHz, give or take the resampler's own delay.
    EXPECT_NEAR(double(frames), 44100.0, 64.0);
    std::vector<std::int16_t> samples(frames * 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    std::size_t loudest = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        EXPECT_EQ(samples[2 * f], samples[2 * f + 1]) << "frame " << f;  // mono on both sides
        if (std::abs(samples[2 * f]) > std::abs(samples[2 * loudest])) {
            loudest = f;
        }
    }
    // The click at 0.5 s falls near frame 22050 at 44.1 kHz.
    EXPECT_NEAR(double(loudest), 22050.0, 64.0);
    // The click is 30000 in the source, and after conversion its peak must still exceed 20000.
    EXPECT_GT(std::abs(samples[2 * loudest]), 20000);
}

TEST(FfmpegFeedTest, AnAddressWithoutAudioGetsItsReason) {
    Scratch page("page.html");
    std::ofstream(page.path) << "<!DOCTYPE html><html><body><p>Listen live!</p></body></html>\n";
    const struct {
        std::string url;
        const char* reason;
    } cases[] = {
        {"file:" + page.path.string() + ".missing", "No such file or directory"},
        {"file:" + page.path.string(), "no audio stream at this address"},
        {"nosuchscheme://127.0.0.1/x", "this kind of address is not supported"},
    };
    const WaveFormat format{WAVE_FORMAT_PCM, 2, 44100, 16};
    for (const auto& c : cases) {
        std::string error;
        auto feed = ffmpegFeedOpener(c.url, std::chrono::seconds(5))(
            format, [] { return false; }, error);
        // Each case must fail and name its cause: a missing file, a file with no audio, or an
        // unknown scheme.
        EXPECT_FALSE(feed) << c.url;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.url << ": " << error;
    }
}

}  // namespace
}  // namespace platform
