#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/clock/platform_clock.h"

// When each recorded frame entered the sound card: one entry per delivered
// buffer (its first frame's number and time), the last few seconds of them.
// The delay line asks it for the capture time of the frames it holds.
//
// Thread rules: one writer (the capture worker), any number of readers.
class CaptureTimeline {
  public:
    using TimePoint = platform::PlatformClock::time_point;

    void reset(std::uint32_t samplesPerSec);
    // The next delivered buffer: `frames` frames, the first captured at `firstTime`.
    void add(std::uint32_t frames, TimePoint firstTime);
    // Frames delivered so far.
    std::uint64_t frames() const;
    // When frame `frame` (0 = the first delivered) was captured: from the
    // entry that holds it, or extrapolated from the nearest one kept.
    std::optional<TimePoint> timeOf(double frame) const;

  private:
    struct Entry {
        std::uint64_t first = 0;
        std::uint32_t frames = 0;
        TimePoint time{};
    };
    static constexpr std::size_t kEntries = 256;  // 10 s of 40 ms buffers

    mutable std::mutex mutex_;
    std::array<Entry, kEntries> entries_{};
    std::uint64_t count_ = 0;  // entries ever added
    std::uint64_t frames_ = 0;
    std::uint32_t rate_ = 0;
};
