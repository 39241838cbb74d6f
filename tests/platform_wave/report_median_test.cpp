#include "platform/wave/report_median.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

// Reports every 30 ms, 0.2 ms of jitter, and every seventh one 1 to 5 ms off
// in either direction (as PipeWire's pulse server gives them).
double reported(int n, double truth) {
    const double jitter = 0.0002 * std::sin(n * 2.4);
    const double outlier =
        n % 7 == 3 ? (n % 2 == 0 ? 1.0 : -1.0) * (0.001 + 0.004 * ((n / 7) % 5) / 4.0) : 0.0;
    return truth + jitter + outlier;
}

TEST(ReportMedian, IgnoresJitterAndTheOddReportFarOff) {
    ReportMedian reports(1.5);
    double worst = 0.0;
    for (int n = 0; n < 300; ++n) {
        const double at = 0.03 * n;
        reports.add(at, reported(n, 5.0));
        if (n >= 3) {
            worst = std::max(worst, std::abs(*reports.value(at) - 5.0));
        }
    }
    EXPECT_LT(worst, 0.0002);
}

TEST(ReportMedian, FollowsAStepWithinHalfTheWindow) {
    ReportMedian reports(1.0);
    int n = 0;
    for (; n < 50; ++n) {
        reports.add(0.03 * n, 2.0);
    }
    // An underrun: from here on the audio is heard one 23 ms cycle later.
    const double stepAt = 0.03 * n;
    for (; n < 100 && std::abs(*reports.value(0.03 * (n - 1)) - 2.023) > 1e-9; ++n) {
        reports.add(0.03 * n, 2.023);
    }
    EXPECT_LE(0.03 * (n - 1) - stepAt, 0.55);
}

TEST(ReportMedian, ForgetsOldReportsAndEverythingOnReset) {
    ReportMedian reports(1.0);
    EXPECT_FALSE(reports.value(0.0));
    reports.add(0.0, 1.0);
    EXPECT_DOUBLE_EQ(*reports.value(0.9), 1.0);
    EXPECT_FALSE(reports.value(1.1));
    reports.add(1.2, 3.0);
    reports.reset();
    EXPECT_FALSE(reports.value(1.2));
    reports.add(1.3, 4.0);
    EXPECT_DOUBLE_EQ(*reports.value(1.3), 4.0);
}

}  // namespace
}  // namespace platform
