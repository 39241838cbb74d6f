#pragma once

#include <chrono>
#include <optional>

// Tap to sync: one tap when a moment is heard on the radio ("heard"), one
// when the same moment is seen on TV ("seen"), in either order within a
// minute. The delay changes by the time between them: heard first means the
// radio is early, so the delay grows; seen first, it shrinks. A second tap of
// the same kind starts over from it. Pure timing: the caller gives the times.
class TapSync {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Tap { heard, seen };
    static constexpr std::chrono::seconds kWindow{60};

    // The change of delay in seconds when this tap completes a pair; nothing
    // when it is the first (or the other one is older than the window).
    std::optional<double> tap(Tap which, Clock::time_point now) {
        if (first_ && first_->which != which && now - first_->at <= kWindow) {
            const double between = std::chrono::duration<double>(now - first_->at).count();
            first_.reset();
            return which == Tap::seen ? between : -between;
        }
        first_ = First{which, now};
        return std::nullopt;
    }
    void cancel() { first_.reset(); }
    // The tap waiting for its other half, if any (and not yet expired).
    std::optional<Tap> waiting(Clock::time_point now) const {
        if (!first_ || now - first_->at > kWindow) {
            return std::nullopt;
        }
        return first_->which;
    }

  private:
    struct First {
        Tap which;
        Clock::time_point at;
    };
    std::optional<First> first_;
};
