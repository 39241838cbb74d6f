#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/clock/platform_clock.h"

namespace platform {

// When each frame of a network stream counts as captured, from when its data
// arrived. A frame can arrive late (network jitter, a server's burst) but not
// before the sender made it, so the earliest arrivals of the last while
// (arrival minus the frame's place at the nominal rate) mark the stream's live
// edge. For one window after a (re)connect the answer is that edge (a server's
// burst at connect is older audio); after that it follows the edge at a
// bounded pace, so that jitter does not jerk the delay loop, unless the edge
// moved by more than kJumpSeconds. A sender running fast or slow thus shows as
// a steady drift.
class ArrivalClock {
  public:
    explicit ArrivalClock(std::uint32_t sampleRate);

    // Frames [.., endFrame) were all there at `at`.
    void arrived(std::uint64_t endFrame, PlatformClock::time_point at);
    // When `frame` counts as captured; nullopt before the first arrival.
    std::optional<PlatformClock::time_point> frameTime(std::uint64_t frame) const;
    // Forget the edge: the next arrival sets it anew (a new connection).
    void restart();

    // How far back (in the stream's own frames) the earliest arrivals are
    // looked for: longer rides out more jitter, but a sender slower than us
    // is then followed this long late (0.3 ms per 100 ppm, steady).
    static constexpr double kWindowSeconds = 10.0;
    // How fast the answer follows a small move of the edge (seconds per second).
    static constexpr double kFollowRate = 0.002;
    // A move of the edge beyond this is taken at once.
    static constexpr double kJumpSeconds = 0.25;

  private:
    struct Reading {
        std::uint64_t frame;
        double offset;  // arrival minus the frame's nominal time, seconds
    };

    const std::uint32_t rate_;
    std::deque<Reading> lows_;  // rising offsets: the window's minimum first
    std::optional<double> offset_;
    std::uint64_t lastFrame_ = 0;
    std::uint64_t settledAt_ = 0;  // the edge is followed at once before this frame
};

}  // namespace platform
