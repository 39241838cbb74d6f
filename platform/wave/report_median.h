#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace platform {

// The middle of a sound server's recent timing reports. Each report puts a
// stream's frame 0 somewhere in time (when it is heard, or when it entered
// the device); on a steady stream that point stays put but for the cards'
// slow drift. PipeWire's pulse server reports most of them to 0.2 ms but now
// and then one 1 to 5 ms off (a cycle in which its converter took fewer
// frames than it played), and libpulse's interpolation between reports
// wanders by tens of ms: the median of a window of reports ignores both,
// while a real step (an underrun) shows after half the window. No allocation.
class ReportMedian {
  public:
    explicit ReportMedian(double windowSeconds) : window_(windowSeconds) {}

    // A report taken at `at` (seconds, steady clock) that puts the point at `value`.
    void add(double at, double value);
    // The median of the reports no older than the window at `now`; nullopt when none.
    std::optional<double> value(double now) const;
    // Forget every report (the stream stopped, or its audio jumped).
    void reset() { count_ = 0; }

  private:
    struct Report {
        double at = 0.0;
        double value = 0.0;
    };
    static constexpr std::size_t kKept = 64;

    const double window_;
    std::array<Report, kKept> reports_{};
    std::size_t count_ = 0;  // reports added since the last reset
    mutable std::array<double, kKept> sorted_{};
};

}  // namespace platform
