#include "audio/delay/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using platform::PlatformClock;
using TimePoint = PlatformClock::time_point;

constexpr std::uint32_t kRate = 16000;
constexpr std::uint32_t kChunk = kRate / 25;  // 40 ms, as the program's chunks

PlatformClock::duration seconds(double s) {
    return std::chrono::duration_cast<PlatformClock::duration>(std::chrono::duration<double>(s));
}

double secondsOf(PlatformClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A recording card and a playback card around one delay line, stepped 40 ms at
// a time on a made-up clock: the card makes an impulse every second of its own
// clock, and every impulse found in what is played gives one heard delay.
struct Scenario {
    std::string name;
    double delay = 1.0;
    double captureSkewPpm = 0.0;
    double playbackSkewPpm = 0.0;
    double outputLatency = 0.100;  // from a read to the first frame heard
    double firstRead = 0.0;        // when playback starts, seconds after recording
    double stallAt = -1.0;         // the playback card loses this much time...
    double stallLength = 0.0;      // ...once
    double duration = 60.0;
};

struct Heard {
    double capturedAt;
    double delay;
};

struct Outcome {
    std::vector<Heard> heard;
    unaDelayLine::Statistics stats;
};

Outcome run(const Scenario& s) {
    const TimePoint t0{};
    const double captureRate = kRate * (1.0 + s.captureSkewPpm * 1e-6);
    const double playbackRate = kRate * (1.0 + s.playbackSkewPpm * 1e-6);
    TimePoint nextHeard = t0 + seconds(s.firstRead + s.outputLatency);
    bool heardKnown = true;
    unaDelayLine line(
        {kRate, 16, 1}, s.delay,
        [&](double frame) { return std::optional(t0 + seconds(frame / captureRate)); },
        [&] { return heardKnown ? std::optional(nextHeard) : std::nullopt; });

    Outcome outcome;
    std::uint64_t captured = 0;
    std::vector<std::uint8_t> chunk(kChunk * 2);
    bool stalled = false;
    for (int step = 1; step * 0.04 < s.duration; ++step) {
        const double now = step * 0.04;
        // What the recording card holds by now (its frames are stamped exactly).
        const auto due = std::uint64_t(now * captureRate + 1e-6);
        while (captured + kChunk <= due) {
            for (std::uint32_t i = 0; i < kChunk; ++i) {
                const bool impulse = (captured + i) % kRate == 0 && captured + i > 0;
                const std::int16_t v = impulse ? 30000 : 0;
                chunk[2 * i] = std::uint8_t(v & 0xFF);
                chunk[2 * i + 1] = std::uint8_t((v >> 8) & 0xFF);
            }
            line.write(chunk.data(), int(chunk.size()));
            captured += kChunk;
        }
        if (now < s.firstRead) {
            continue;
        }
        if (!stalled && s.stallAt >= 0 && now >= s.stallAt) {
            stalled = true;
            nextHeard += seconds(s.stallLength);  // the card ran dry: later from here on
        }
        std::vector<std::uint8_t> out(kChunk * 2);
        line.read(out.data(), int(out.size()));
        for (std::uint32_t i = 0; i < kChunk; ++i) {
            const auto v = std::int16_t(out[2 * i] | (out[2 * i + 1] << 8));
            const auto before = i > 0 ? std::int16_t(out[2 * i - 2] | (out[2 * i - 1] << 8)) : 0;
            if (v > 10000 && v >= before) {
                const double heardAt = secondsOf(nextHeard - t0) + i / playbackRate;
                // Impulse k was the frame k x rate of the card's clock.
                const double k = std::round((heardAt - s.delay) * captureRate / kRate);
                const double capturedAt = k * kRate / captureRate;
                if (!outcome.heard.empty() && capturedAt == outcome.heard.back().capturedAt) {
                    continue;  // the same impulse's next sample
                }
                outcome.heard.push_back({capturedAt, heardAt - capturedAt});
            }
        }
        nextHeard += seconds(kChunk / playbackRate);
    }
    outcome.stats = line.statistics();
    return outcome;
}

TEST(DelayLine, TheFrameHeardIsTheOneCapturedOneDelayEarlier) {
    const std::vector<Scenario> scenarios{
        {"steady clocks", 1.0},
        {"drifting clocks", 2.35, 200, -200},
        {"drifting the other way", 2.35, -200, 200},
        {"playback starts late", 1.0, 0, 0, 0.100, 5.0},
        {"long output latency", 3.0, 0, 0, 1.5},
    };
    for (const Scenario& s : scenarios) {
        const Outcome o = run(s);
        ASSERT_GT(o.heard.size(), std::size_t(s.duration - s.delay - s.firstRead - 3)) << s.name;
        for (const Heard& h : o.heard) {
            // Ten seconds to settle for the drifting clocks; exact elsewhere.
            const double allowed = h.capturedAt < 10.0 && s.captureSkewPpm != 0 ? 0.004 : 0.002;
            EXPECT_NEAR(h.delay, s.delay, allowed) << s.name << ", impulse at " << h.capturedAt;
        }
        EXPECT_EQ(o.stats.corrections, 0u) << s.name;
        EXPECT_NEAR(o.stats.mean, s.delay, 0.001) << s.name;
    }
}

TEST(DelayLine, AStallIsMadeGoodWithinASecond) {
    Scenario s{"stall", 2.0};
    s.stallAt = 20.0;
    s.stallLength = 0.3;
    const Outcome o = run(s);
    for (const Heard& h : o.heard) {
        const double heardAt = h.capturedAt + h.delay;
        if (heardAt > s.stallAt && heardAt < s.stallAt + 1.0) {
            continue;  // the gap itself
        }
        EXPECT_NEAR(h.delay, s.delay, 0.002) << "impulse at " << h.capturedAt;
    }
    EXPECT_GE(o.stats.corrections, 1u);
    EXPECT_LE(o.stats.corrections, 2u);
}

TEST(DelayLine, ADelayShorterThanTheDevicesAllowPlaysAtTheShortestTheyDo) {
    Scenario s{"too short", 0.05};
    s.outputLatency = 0.120;
    const Outcome o = run(s);
    EXPECT_TRUE(o.stats.belowShortest);
    EXPECT_GT(o.stats.shortestPossible, s.outputLatency);
    EXPECT_LE(o.stats.corrections, 3u) << "the shortest delay must hold still";
    ASSERT_GT(o.heard.size(), 50u);
    // Every impulse comes out, at one steady delay no shorter than the devices'.
    const double settled = o.heard.back().delay;
    EXPECT_GT(settled, s.outputLatency);
    for (const Heard& h : o.heard) {
        if (h.capturedAt > 10.0) {
            EXPECT_NEAR(h.delay, settled, 0.002) << "impulse at " << h.capturedAt;
        }
    }
}

TEST(DelayLine, ReadsSilenceUntilThePlaybackSideCanTell) {
    unaDelayLine line(
        {kRate, 16, 1}, 1.0, [](double) { return std::optional(TimePoint{}); },
        [] { return std::optional<TimePoint>(); });
    std::vector<std::uint8_t> in(kChunk * 2, 0x40), out(kChunk * 2, 0x11);
    line.write(in.data(), int(in.size()));
    EXPECT_EQ(line.read(out.data(), int(out.size())), int(out.size()));
    EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0));
    EXPECT_FALSE(line.statistics().playing);
}

}  // namespace
