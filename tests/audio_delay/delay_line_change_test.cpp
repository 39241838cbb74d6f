#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "audio/delay/delay_line.h"

namespace {

using platform::PlatformClock;
using TimePoint = PlatformClock::time_point;

constexpr std::uint32_t kRate = 16000;
constexpr std::uint32_t kChunk = kRate / 25;  // 40 ms, as the program's chunks
constexpr double kStep = 0.04;
constexpr double kOutputLatency = 0.100;

PlatformClock::duration seconds(double s) {
    return std::chrono::duration_cast<PlatformClock::duration>(std::chrono::duration<double>(s));
}

struct Change {
    double at;     // asked for just before the read at this time
    double delay;  // seconds
};

// A recording card and a playback card on one made-up clock around a delay
// line whose delay is changed while it plays. Keeps every sample played.
struct Rig {
    explicit Rig(double delay, std::function<std::int16_t(std::uint64_t)> signal)
        : signal_(std::move(signal)),
          line_(
              {kRate, 16, 1}, delay,
              [](double frame) { return std::optional(TimePoint{} + seconds(frame / kRate)); },
              [this] { return std::optional(nextHeard_); }) {}

    void run(double duration, const std::vector<Change>& changes) {
        std::size_t next = 0;
        std::vector<std::uint8_t> chunk(kChunk * 2), out(kChunk * 2);
        for (int step = 1; step * kStep < duration; ++step) {
            const double now = step * kStep;
            while (captured_ + kChunk <= std::uint64_t(now * kRate + 1e-6)) {
                for (std::uint32_t i = 0; i < kChunk; ++i) {
                    const std::int16_t v = signal_(captured_ + i);
                    chunk[2 * i] = std::uint8_t(v & 0xFF);
                    chunk[2 * i + 1] = std::uint8_t((v >> 8) & 0xFF);
                }
                line_.write(chunk.data(), int(chunk.size()));
                captured_ += kChunk;
            }
            for (; next < changes.size() && changes[next].at <= now + 1e-9; ++next) {
                line_.setDelay(changes[next].delay);
            }
            nextHeard_ = TimePoint{} + seconds(now + kOutputLatency);
            line_.read(out.data(), int(out.size()));
            for (std::uint32_t i = 0; i < kChunk; ++i) {
                played.push_back(std::int16_t(out[2 * i] | (out[2 * i + 1] << 8)));
            }
        }
    }
    // When sample i of `played` was heard.
    static double heardAt(std::size_t i) {
        return kStep * double(1 + i / kChunk) + kOutputLatency + double(i % kChunk) / kRate;
    }

    std::vector<std::int16_t> played;
    unaDelayLine& line() { return line_; }

  private:
    std::function<std::int16_t(std::uint64_t)> signal_;
    TimePoint nextHeard_{};
    std::uint64_t captured_ = 0;
    unaDelayLine line_;
};

struct Case {
    std::string name;
    double start;
    std::vector<Change> changes;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"longer", 2.0, {{10.0, 2.5}}},
        {"shorter", 2.0, {{10.0, 1.8}}},
        {"longer than the memory taken at the start", 2.0, {{10.0, 12.0}}},
        {"shorter again during the silence", 2.0, {{10.0, 5.0}, {11.0, 3.0}}},
        {"shorter than before during the silence", 2.0, {{10.0, 3.0}, {10.52, 1.5}}},
        {"three requests in a row", 2.0, {{10.0, 2.5}, {10.04, 1.9}, {10.08, 2.23}}},
        {"one more during a skip", 3.0, {{10.0, 2.0}, {10.04, 1.25}}},
    };
    return all;
}

double delayInForce(const Case& c, double requestedBefore) {
    double delay = c.start;
    for (const Change& change : c.changes) {
        if (change.at <= requestedBefore) {
            delay = change.delay;
        }
    }
    return delay;
}

// Impulses ten times a second: each one heard tells the delay, within the 50
// ms either side of the delay expected that identify it.
TEST(DelayLineChange, TheNewDelayIsHeldOnceReached) {
    constexpr std::uint64_t kPeriod = kRate / 10;
    for (const Case& c : cases()) {
        Rig rig(c.start,
                [](std::uint64_t n) { return std::int16_t(n % kPeriod == 0 ? 30000 : 0); });
        const double duration = 30.0;
        rig.run(duration, c.changes);
        const double last = c.changes.back().at;
        const double finalDelay = c.changes.back().delay;
        // A shorter delay is heard after the output latency, one read and a
        // crossfade; a longer one after the silence too.
        double settled = last + kOutputLatency + kStep + 0.010;
        double previous = delayInForce(c, last - 1e-6);
        settled += std::max(0.0, finalDelay - previous);
        for (const Change& ch : c.changes) {
            settled =
                std::max(settled, ch.at + kOutputLatency + kStep + 0.010 +
                                      std::max(0.0, ch.delay - delayInForce(c, ch.at - 1e-6)));
        }
        std::size_t impulsesAfter = 0;
        for (std::size_t i = 1; i < rig.played.size(); ++i) {
            if (rig.played[i] < 10000 || rig.played[i] < rig.played[i - 1]) {
                continue;
            }
            const double heard = Rig::heardAt(i);
            const double before = c.changes.front().at + kOutputLatency;
            if (heard < before) {
                const double k = std::round((heard - c.start) * 10.0);
                EXPECT_NEAR(heard - k / 10.0, c.start, 0.002) << c.name << ", heard at " << heard;
            } else if (heard > settled) {
                const double k = std::round((heard - finalDelay) * 10.0);
                EXPECT_NEAR(heard - k / 10.0, finalDelay, 0.002)
                    << c.name << ", heard at " << heard;
                ++impulsesAfter;
            }
            if (rig.played[i + 1] >= rig.played[i]) {
                ++i;  // the same impulse's next sample
            }
        }
        // Not one impulse lost once the change is over.
        const double span = duration - kStep - settled;
        EXPECT_NEAR(double(impulsesAfter), span * 10.0, 1.5) << c.name;
        const auto stats = rig.line().statistics();
        EXPECT_DOUBLE_EQ(stats.target, finalDelay) << c.name;
        EXPECT_FALSE(stats.changing) << c.name;
        EXPECT_EQ(stats.corrections, 0u) << c.name << ": the changes alone move the delay";
    }
}

// A steady sine in: no step between two samples out larger than the sine's
// own largest, before, during or after any change. (The sine's first second
// is left out: it starts from silence with a corner.)
TEST(DelayLineChange, NoClickWhileChanging) {
    constexpr double kAmplitude = 0.5 * 32767.0;
    constexpr double kFrequency = 440.0;
    const double w = 2.0 * std::numbers::pi * kFrequency / kRate;
    const double sineStep = 2.0 * kAmplitude * std::sin(w / 2.0) + 2.0;  // + rounding
    for (const Case& c : cases()) {
        Rig rig(c.start, [w](std::uint64_t n) {
            return std::int16_t(std::lround(kAmplitude * std::sin(w * double(n))));
        });
        rig.run(20.0, c.changes);
        double largest = 0.0;
        std::size_t at = 0;
        for (std::size_t i = 1; i < rig.played.size(); ++i) {
            if (Rig::heardAt(i) < c.start + 1.0) {
                continue;
            }
            const double step = std::abs(double(rig.played[i]) - double(rig.played[i - 1]));
            if (step > largest) {
                largest = step;
                at = i;
            }
        }
        EXPECT_LE(largest, sineStep) << c.name << ", heard at " << Rig::heardAt(at);
    }
}

}  // namespace

namespace {

struct Track {
    double heardAt;
    double delay;
};

// The impulses heard (ten a second), each one's delay followed from the one
// before: a glide moves it by a few milliseconds from one to the next. The
// stretcher repeats or leaves out whole periods of sound, so an impulse may
// come out twice: the second is left out.
std::vector<Track> followImpulses(const Rig& rig, double startDelay) {
    std::vector<Track> track;
    double previous = startDelay;
    for (std::size_t i = 1; i + 1 < rig.played.size(); ++i) {
        if (rig.played[i] < 10000 || rig.played[i] < rig.played[i - 1] ||
            rig.played[i + 1] > rig.played[i]) {
            continue;  // the top of an impulse only
        }
        const double heard = Rig::heardAt(i);
        if (!track.empty() && heard - track.back().heardAt < 0.08) {
            continue;
        }
        const double k = std::round((heard - previous) * 10.0);
        previous = heard - k / 10.0;
        track.push_back({heard, previous});
    }
    return track;
}

TEST(DelayLineChange, AGlideChangesTheDelayAtEightPercentAndHoldsItThere) {
    struct GlideCase {
        const char* name;
        double start;
        std::vector<Change> changes;
    };
    const GlideCase cases[] = {
        {"longer", 2.0, {{5.0, 3.0}}},
        {"shorter", 3.0, {{5.0, 1.8}}},
        {"a new target during the glide", 2.0, {{5.0, 3.0}, {9.0, 2.2}}},
    };
    for (const GlideCase& c : cases) {
        constexpr std::uint64_t kPeriod = kRate / 10;
        Rig rig(c.start,
                [](std::uint64_t n) { return std::int16_t(n % kPeriod == 0 ? 30000 : 0); });
        rig.line().setGlide(true);
        rig.run(45.0, c.changes);
        const double target = c.changes.back().delay;
        const std::vector<Track> track = followImpulses(rig, c.start);
        ASSERT_GT(track.size(), 300u) << c.name;
        double leftStart = -1.0, reached = -1.0, fastest = 0.0;
        for (std::size_t i = 0; i < track.size(); ++i) {
            const Track& t = track[i];
            if (leftStart < 0 && std::abs(t.delay - c.start) > 0.005) {
                leftStart = t.heardAt;
            }
            if (reached < 0 && leftStart > 0 && std::abs(t.delay - target) < 0.002 &&
                t.heardAt > c.changes.back().at) {
                reached = t.heardAt;
            }
            if (i >= 10) {  // over a second, past the stretcher's jitter
                fastest = std::max(fastest, std::abs(t.delay - track[i - 10].delay) /
                                                (t.heardAt - track[i - 10].heardAt));
            }
            if (reached > 0) {
                EXPECT_NEAR(t.delay, target, 0.002) << c.name << ", heard at " << t.heardAt;
            }
        }
        ASSERT_GT(reached, 0.0) << c.name << ": the target was never reached";
        const double speed = std::abs(target - c.start) / (reached - leftStart);
        std::printf("%s: glide speed %.4f s/s, fastest %.4f s/s\n", c.name, speed, fastest);
        EXPECT_LE(fastest, 0.08 + 0.01) << c.name << ": at most 8 % (and jitter)";
        if (c.changes.size() == 1) {
            EXPECT_NEAR(speed, 0.08, 0.012) << c.name;
        }
        EXPECT_FALSE(rig.line().statistics().changing) << c.name;
    }
}

}  // namespace
