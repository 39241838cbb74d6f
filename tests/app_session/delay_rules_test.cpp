/*
 * Table tests of delay_rules: onEditExit turns a typed number of seconds into the kept delay and
 * the delay slider's maximum and position, while countdownStart and delayMilliseconds give the
 * countdown's first whole second and the stored milliseconds.
 */
#include <gtest/gtest.h>

#include "app/session/delay_rules.h"

namespace {

TEST(DelayRules, EditExitTable) {
    struct Case {
        double typed;
        double seconds;
        int sliderMax;
        int sliderValue;
    };
    // Traced from the table: the kept delay lies between 0.05 and 600 s (0, -3, 0.004 and 0.0499
    // all give 0.05, 700 gives 600) and is rounded to milliseconds (1.23456 gives 1.235); the
    // slider maximum is 80 up to 8.01 s, 125 at 12.5 s and 6000 at 600 s.
    const Case cases[] = {
        {0, 0.05, 80, 2},         {700, 600, 6000, 6000}, {12.5, 12.5, 125, 126},
        {8, 8, 80, 80},           {8.01, 8.01, 80, 81},   {1, 1, 80, 10},
        {2.3, 2.3, 80, 24},       {2.35, 2.35, 80, 24},   {-3, 0.05, 80, 2},
        {1.23456, 1.235, 80, 13}, {0.004, 0.05, 80, 2},   {0.0499, 0.05, 80, 2},
        {0.051, 0.051, 80, 2},
    };
    for (const Case& c : cases) {
        const auto r = delay_rules::onEditExit(c.typed);
        EXPECT_DOUBLE_EQ(r.seconds, c.seconds) << c.typed;
        EXPECT_EQ(r.sliderMax, c.sliderMax) << c.typed;
        EXPECT_EQ(r.sliderValue, c.sliderValue) << c.typed;
    }
}

TEST(DelayRules, CountdownAndMilliseconds) {
    // countdownStart rounds to the nearest whole second: 2.35 gives 2.
    EXPECT_EQ(delay_rules::countdownStart(2.35), 2);
    EXPECT_EQ(delay_rules::countdownStart(0.5), 0);  // halves go to the even neighbour
    EXPECT_EQ(delay_rules::countdownStart(1.5), 2);
    // delayMilliseconds keeps the 0.05 s floor too: 0 gives 50 ms.
    EXPECT_EQ(delay_rules::delayMilliseconds(2.35), 2350);
    EXPECT_EQ(delay_rules::delayMilliseconds(0), 50);
    EXPECT_DOUBLE_EQ(delay_rules::onEditExit(0.004).seconds, 0.05);  // the stored default 4 ms
}

}  // namespace
