#include "platform/netstream/arrival_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

namespace platform {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint64_t kPiece = 1152;  // one MP3 frame

PlatformClock::time_point at(double seconds) {
    return PlatformClock::time_point(std::chrono::duration_cast<PlatformClock::duration>(
        std::chrono::duration<double>(seconds)));
}

double seconds(PlatformClock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A sender whose clock runs `ppm` fast, heard through a network that adds
// `base` plus up to `jitter` seconds to each piece (never less than base).
struct Sender {
    double ppm = 0.0;
    double base = 0.05;
    double jitter = 0.0;
    std::mt19937 random{7};

    double sentAt(std::uint64_t endFrame) const {
        return 100.0 + double(endFrame) / (kRate * (1.0 + ppm * 1e-6));
    }
    double arrival(std::uint64_t endFrame) {
        std::uniform_real_distribution<double> late(0.0, jitter);
        return sentAt(endFrame) + base + late(random);
    }
};

TEST(ArrivalClockTest, NothingBeforeTheFirstArrival) {
    ArrivalClock clock(kRate);
    EXPECT_FALSE(clock.frameTime(0));
    clock.arrived(kPiece, at(10.0));
    ASSERT_TRUE(clock.frameTime(0));
    EXPECT_NEAR(seconds(*clock.frameTime(0)), 10.0 - double(kPiece) / kRate, 1e-6);
    clock.restart();
    EXPECT_FALSE(clock.frameTime(0));
}

// Jitter only ever makes data late: the capture times must follow the
// earliest arrivals, step by no more than the loop can take in stride, and a
// sender that runs fast or slow must show as a steady drift of its size.
struct JitterCase {
    double ppm;
    double jitter;
};

class ArrivalClockJitterTest : public ::testing::TestWithParam<JitterCase> {};

TEST_P(ArrivalClockJitterTest, FollowsTheLiveEdgeSmoothly) {
    Sender sender;
    sender.ppm = GetParam().ppm;
    sender.jitter = GetParam().jitter;
    ArrivalClock clock(kRate);
    double lastOffset = 0.0;
    double largestStep = 0.0;
    const std::uint64_t minute = 60ull * kRate;
    for (std::uint64_t end = kPiece; end < 10 * minute; end += kPiece) {
        clock.arrived(end, at(sender.arrival(end)));
        // Captured when it was sent, plus the shortest network time.
        const double truth = sender.sentAt(end) + sender.base;
        const double offset = seconds(*clock.frameTime(end)) - truth;
        if (end > 30ull * kRate) {  // the window has seen the earliest arrivals
            // A slow sender's edge is followed one window late.
            const double lag = std::max(0.0, -GetParam().ppm * 1e-6 * ArrivalClock::kWindowSeconds);
            EXPECT_GE(offset, -lag - 1e-4) << "at " << double(end) / kRate << " s";
            EXPECT_LE(offset, 0.2 * GetParam().jitter + 0.002)
                << "at " << double(end) / kRate << " s";
            largestStep = std::max(largestStep, std::abs(offset - lastOffset));
        }
        lastOffset = offset;
    }
    // Per piece of 26 ms: at most a few hundredths of a millisecond.
    EXPECT_LT(largestStep, 0.0001);
}

INSTANTIATE_TEST_SUITE_P(Senders, ArrivalClockJitterTest,
                         ::testing::Values(JitterCase{0.0, 0.0}, JitterCase{0.0, 0.040},
                                           JitterCase{300.0, 0.040}, JitterCase{-300.0, 0.040},
                                           JitterCase{300.0, 0.200}));

TEST(ArrivalClockTest, ABurstAtConnectIsOlderAudio) {
    // A server sends 5 s it had kept at once, then the live audio.
    ArrivalClock clock(kRate);
    const std::uint64_t burst = 5 * kRate;
    for (std::uint64_t end = kPiece; end <= burst; end += kPiece) {
        clock.arrived(end, at(10.0));
    }
    for (std::uint64_t end = burst + kPiece; end < burst + 10 * kRate; end += kPiece) {
        clock.arrived(end, at(10.0 + double(end - burst) / kRate));
    }
    // The burst's first frame was captured 5 s before it arrived.
    EXPECT_NEAR(seconds(*clock.frameTime(0)), 5.0, 1e-3);
}

TEST(ArrivalClockTest, ALongerPathIsFollowedSlowly) {
    // The network time grows from 50 ms to 150 ms for good.
    ArrivalClock clock(kRate);
    std::uint64_t end = kPiece;
    for (; end < 30 * kRate; end += kPiece) {
        clock.arrived(end, at(0.05 + double(end) / kRate));
    }
    const std::uint64_t change = end;
    double previous = seconds(*clock.frameTime(end));
    for (; end < change + 120 * kRate; end += kPiece) {
        clock.arrived(end, at(0.15 + double(end) / kRate));
        const double now = seconds(*clock.frameTime(end)) - double(end) / kRate;
        EXPECT_LE(now - (previous - double(end - kPiece) / kRate), 1e-4);
        previous = seconds(*clock.frameTime(end));
    }
    EXPECT_NEAR(seconds(*clock.frameTime(end)) - double(end) / kRate, 0.15, 1e-3);
}

}  // namespace
}  // namespace platform
