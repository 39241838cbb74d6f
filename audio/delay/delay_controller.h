#pragma once

#include <array>
#include <cstdint>

// Holds the heard delay on the set one. Fed once per output block with the
// error (heard delay - target, in seconds), it answers either a small trim of
// the playback speed (a PI controller on a filtered error: clock drift
// between the cards and the platform clock, jitter) or a jump of the read
// position (a stall, lost frames, a late start: corrected at once instead of
// over minutes). Pure arithmetic: no clock, no audio, no threads.
class DelayController {
  public:
    // The trim stays inaudible: 1000 ppm is 1.7 cents.
    static constexpr double kMaxTrim = 1000e-6;
    // Errors a trim cannot mend within a few seconds are jumped over.
    static constexpr double kJumpBeyond = 0.004;
    // A step this large in three readings in a row is a real step, not jitter.
    static constexpr double kStepBeyond = 0.020;

    struct Decision {
        double trim = 0.0;  // read this much faster (positive) or slower
        double jump = 0.0;  // move the read position by this many seconds
    };

    // One block of `seconds` length whose start had the given error.
    Decision step(double error, double seconds);
    // Forget the filtered error (after a jump or a restart); the trim that
    // follows the clocks' drift stays.
    void settle();
    void reset();

    double filteredError() const { return filtered_; }
    double trim() const { return trim_; }
    std::uint64_t jumps() const { return jumps_; }

  private:
    double medianOfRecent() const;

    static constexpr double kFilterSeconds = 0.3;
    static constexpr double kProportional = 0.5;  // per second
    static constexpr double kIntegral = 0.05;     // per second squared

    double filtered_ = 0.0;
    double integral_ = 0.0;
    double trim_ = 0.0;
    std::array<double, 3> recent_{};
    unsigned recentCount_ = 0;
    std::uint64_t jumps_ = 0;
};
