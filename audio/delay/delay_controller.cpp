#include "audio/delay/delay_controller.h"

#include <algorithm>
#include <cmath>

DelayController::Decision DelayController::step(double error, double seconds) {
    recent_[recentCount_ % recent_.size()] = error;
    ++recentCount_;
    // A reading this far off is a step (a stall, a gap) or a reading taken
    // across one, not drift or jitter: the jump rule below deals with it, and
    // the filter and the integral that learns the clocks' drift keep out of it
    // (else a stall would leave the drift wrongly learned for seconds).
    const bool offScale = std::abs(error) > kStepBeyond;
    if (!offScale) {
        filtered_ += (error - filtered_) * std::min(1.0, seconds / kFilterSeconds);
    }

    Decision decision;
    const double median = medianOfRecent();
    // A jump goes by the latest readings (the filtered error still lags them).
    if (recentCount_ >= recent_.size() &&
        (std::abs(median) > kStepBeyond || std::abs(filtered_) > kJumpBeyond)) {
        decision.jump = median;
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

double DelayController::medianOfRecent() const {
    auto values = recent_;
    const auto n = std::min<std::size_t>(recentCount_, values.size());
    std::sort(values.begin(), values.begin() + n);
    return n == 0 ? 0.0 : values[n / 2];
}

void DelayController::settle() {
    filtered_ = 0.0;
    recentCount_ = 0;
    trim_ = integral_;
}

void DelayController::reset() {
    settle();
    integral_ = 0.0;
    trim_ = 0.0;
    jumps_ = 0;
}
