#include "audio/delay/delay_controller.h"

#include <algorithm>
#include <cmath>

DelayController::Decision DelayController::step(double error, double seconds) {
    recent_[recentCount_ % recent_.size()] = error;
    ++recentCount_;
    // A reading this far off is a step (a stall, a gap) or a reading taken
    // across one, not drift or jitter: the jump rule below deals with it, and
    // the filter, the scatter and the integral that learns the clocks' drift
    // keep out of it (else a stall would leave the drift wrongly learned).
    const bool offScale = std::abs(error) > kStepBeyond;
    if (!offScale) {
        filtered_ += (error - filtered_) * std::min(1.0, seconds / kFilterSeconds);
    }

    Decision decision;
    // A jump goes by the latest readings (the filtered error still lags them).
    const double newest = medianOfNewest(kStepReadings);
    if (recentCount_ >= kStepReadings && std::abs(newest) > kStepBeyond) {
        decision.jump = newest;
    } else if (recentCount_ >= kSteadyReadings) {
        const double steady = medianOfNewest(kSteadyReadings);
        const double distance = std::abs(error - steady);
        if (!offScale) {
            scatter_ = scatter_ < 0.0 ? distance
                                      : scatter_ + (distance - scatter_) *
                                                       std::min(1.0, seconds / kScatterSeconds);
        }
        if (std::abs(steady) > std::max(kJumpBeyond, scatterOfMedian())) {
            decision.jump = steady;
        }
    }
    if (decision.jump != 0.0) {
        ++jumps_;
        settle();
        decision.trim = trim_;
        return decision;
    }
    if (!offScale) {
        integral_ = std::clamp(integral_ + kIntegral * filtered_ * seconds, -kMaxTrim, kMaxTrim);
    }
    trim_ = std::clamp(kProportional * filtered_ + integral_, -kMaxTrim, kMaxTrim);
    decision.trim = trim_;
    return decision;
}

double DelayController::medianOfNewest(unsigned count) const {
    std::array<double, kSteadyReadings> values{};
    const unsigned n = std::min<unsigned>({count, recentCount_, kSteadyReadings});
    for (unsigned i = 0; i < n; ++i) {
        values[i] = recent_[(recentCount_ - 1 - i) % recent_.size()];
    }
    std::nth_element(values.begin(), values.begin() + n / 2, values.begin() + n);
    return n == 0 ? 0.0 : values[n / 2];
}

double DelayController::scatterOfMedian() const {
    // A mean absolute distance d means a spread of about 1.25 d; a median of
    // n readings strays by about 1.25 spread / sqrt(n), and five times that
    // is not scatter.
    const double spread = 1.2533 * std::max(0.0, scatter_);
    return 5.0 * 1.2533 * spread / std::sqrt(double(kSteadyReadings));
}

void DelayController::settle() {
    filtered_ = 0.0;
    recentCount_ = 0;
    trim_ = integral_;
}

void DelayController::reset() {
    settle();
    scatter_ = -1.0;
    integral_ = 0.0;
    trim_ = 0.0;
    jumps_ = 0;
}
