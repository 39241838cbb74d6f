/*
 * Keeps reports in a ring of kKept slots, overwriting the oldest; value() copies the ones inside
 * the window into sorted_ and partially sorts them to pick the middle.
 */
#include "platform/wave/report_median.h"

#include <algorithm>

namespace platform {

void ReportMedian::add(double at, double value) {
    reports_[count_ % kKept] = {at, value};
    ++count_;
}

std::optional<double> ReportMedian::value(double now) const {
    std::size_t n = 0;
    const std::size_t kept = std::min(count_, kKept);
    for (std::size_t i = 0; i < kept; ++i) {
        const Report& r = reports_[(count_ - 1 - i) % kKept];
        if (now - r.at <= window_) {
            sorted_[n++] = r.value;
        }
    }
    if (n == 0) {
        return std::nullopt;
    }
    // An even count gives the upper middle value: 1, 2, 3, 4 give 3.
    const auto middle = sorted_.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(sorted_.begin(), middle, sorted_.begin() + std::ptrdiff_t(n));
    return *middle;
}

}  // namespace platform
