#include "platform/netstream/network_stream_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "paced_feed.h"
#include "platform/clock/platform_clock.h"

namespace platform {
namespace {

using testing::PacedFeed;
using testing::PacedFeedScript;

const WaveFormat kFormat{WAVE_FORMAT_PCM, 2, 44100, 16};

double secondsOf(PlatformClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What transfer() handed on, one entry per call that moved frames.
struct Moved {
    std::size_t frames;
    PlatformClock::time_point firstFrame;
    bool silent;
    std::int16_t firstSample;
};

// Calls transfer() as a stream's driver thread would, until `done` says so.
template <class Done>
std::vector<Moved> drain(NetworkStreamPort& port, Done done) {
    std::vector<Moved> moved;
    std::vector<std::uint8_t> buffer(4410 * kFormat.blockAlign());
    const auto giveUp = PlatformClock::now() + std::chrono::seconds(120);
    while (!done(moved) && PlatformClock::now() < giveUp) {
        const auto t = port.transfer(buffer.data(), buffer.size());
        if (t.bytes == 0) {
            continue;
        }
        EXPECT_TRUE(t.firstFrameTime.has_value());
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
        const std::size_t frames = t.bytes / kFormat.blockAlign();
        bool silent = true;
        for (std::size_t i = 0; i < frames * kFormat.channels; ++i) {
            silent = silent && samples[i] == 0;
        }
        moved.push_back(
            {frames, t.firstFrameTime.value_or(PlatformClock::time_point{}), silent, samples[0]});
    }
    return moved;
}

// The connection drops after a second; two tries fail, the third gets the
// stream back: the tries come 1, 2 and 4 s apart, the time line goes on
// without a jump, and the silence in it is as long as the stream was away.
TEST(NetworkStreamPortTest, DropOutIsSilenceOfItsLengthAndTriesBackOff) {
    ScopedClockSpeedUp speed(5.0);
    std::mutex mutex;
    std::vector<PlatformClock::time_point> tries;
    int opened = 0;
    auto opener = [&](const WaveFormat& format, const std::function<bool()>&,
                      std::string& error) -> std::unique_ptr<StreamFeed> {
        std::lock_guard lock(mutex);
        tries.push_back(PlatformClock::now());
        if (++opened < 3) {
            error = "the server refused the connection";
            return nullptr;
        }
        PacedFeedScript script;
        script.level = 2000;  // the second connection's audio
        script.tags.title = "Next Song";
        return std::make_unique<PacedFeed>(format, script);
    };
    PacedFeedScript first;
    first.frames = 44100;
    auto status = std::make_shared<StreamStatus>();
    NetworkStreamPort port(kFormat, std::make_unique<PacedFeed>(kFormat, first), opener, status);
    ASSERT_EQ(port.begin(), WavePort::Event::none);

    // Until a second of the second connection's audio came through.
    const auto moved = drain(port, [](const std::vector<Moved>& m) {
        std::size_t frames = 0;
        for (const auto& piece : m) {
            frames += piece.firstSample == 2000 ? piece.frames : 0;
        }
        return frames >= 44100;
    });

    ASSERT_EQ(tries.size(), 3u);
    EXPECT_NEAR(secondsOf(tries[1] - tries[0]), 2.0, 0.3);
    EXPECT_NEAR(secondsOf(tries[2] - tries[1]), 4.0, 0.3);
    const auto report = status->report();
    EXPECT_EQ(report.gaps, 1);
    EXPECT_TRUE(report.connected);
    EXPECT_EQ(report.tags.title, "Next Song");

    std::size_t before = 0, silence = 0;
    std::optional<PlatformClock::time_point> lastFirst, backAt;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const auto& piece = moved[i];
        if (piece.firstSample == 1000) {
            before += piece.frames;
            lastFirst = piece.firstFrame +
                        std::chrono::microseconds(std::int64_t(1e6 * piece.frames / 44100.0));
        } else if (piece.silent) {
            silence += piece.frames;
        } else if (!backAt) {
            backAt = piece.firstFrame;
        }
        if (i > 0 && piece.silent != moved[i - 1].silent) {
            // Silence begins where the audio ended and ends where the audio
            // begins again, to the frame. (Elsewhere a connection's first
            // seconds may move the time line: they settle on its arrivals.)
            const auto& prior = moved[i - 1];
            EXPECT_NEAR(secondsOf(piece.firstFrame - prior.firstFrame),
                        double(prior.frames) / 44100.0, 0.0001)
                << "piece " << i;
        }
    }
    EXPECT_EQ(before, 44100u);
    ASSERT_TRUE(lastFirst && backAt);
    // Away from the end of the first second to the first audio of the third try.
    const double away = secondsOf(*backAt - *lastFirst);
    EXPECT_NEAR(double(silence) / 44100.0, away, 0.002);
    EXPECT_NEAR(away, 1.0 + 2.0 + 4.0, 0.4);
    EXPECT_NEAR(report.gapSeconds, double(silence) / 44100.0, 0.001);
}

// A server that hangs up after half a second each time is asked again 1, 2,
// 4 s later, not every second: only a connection that played a while starts
// the waits again.
TEST(NetworkStreamPortTest, ShortConnectionsKeepBackingOff) {
    ScopedClockSpeedUp speed(5.0);
    std::mutex mutex;
    std::vector<PlatformClock::time_point> tries;
    auto opener = [&](const WaveFormat& format, const std::function<bool()>&,
                      std::string&) -> std::unique_ptr<StreamFeed> {
        std::lock_guard lock(mutex);
        tries.push_back(PlatformClock::now());
        PacedFeedScript script;
        script.frames = 22050;
        script.outcome = StreamFeed::Outcome::ended;
        return std::make_unique<PacedFeed>(format, script);
    };
    PacedFeedScript first;
    first.frames = 22050;
    auto status = std::make_shared<StreamStatus>();
    NetworkStreamPort port(kFormat, std::make_unique<PacedFeed>(kFormat, first), opener, status);
    drain(port, [&](const std::vector<Moved>&) {
        std::lock_guard lock(mutex);
        return tries.size() >= 3;
    });
    ASSERT_EQ(tries.size(), 3u);
    // Each connection plays 0.5 s before the next wait begins.
    EXPECT_NEAR(secondsOf(tries[1] - tries[0]), 0.5 + 2.0, 0.3);
    EXPECT_NEAR(secondsOf(tries[2] - tries[1]), 0.5 + 4.0, 0.3);
    EXPECT_GE(status->report().gaps, 2);  // the third may have ended too
}

// Closing never waits for a try in progress or a wait before the next one.
TEST(NetworkStreamPortTest, ClosesAtOnceWhateverTheReaderIsDoing) {
    struct Case {
        const char* what;
        bool openerBlocks;
    };
    for (const Case c : {Case{"waiting to try again", false}, Case{"connecting", true}}) {
        auto opener = [&](const WaveFormat&, const std::function<bool()>& cancelled,
                          std::string& error) -> std::unique_ptr<StreamFeed> {
            while (c.openerBlocks && !cancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            error = "no answer";
            return nullptr;
        };
        PacedFeedScript ended;
        ended.frames = 0;
        auto status = std::make_shared<StreamStatus>();
        auto port = std::make_unique<NetworkStreamPort>(
            kFormat, std::make_unique<PacedFeed>(kFormat, ended), opener, status);
        // Let the reader reach the wait (1 s) or the blocking try (after it).
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(c.openerBlocks ? 1300 : 200);
        while (std::chrono::steady_clock::now() < until && status->report().gaps == 0) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_until(until);
        const auto closing = std::chrono::steady_clock::now();
        port.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(500))
            << c.what;
    }
}

}  // namespace
}  // namespace platform
