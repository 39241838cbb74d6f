/*
 * Checks that ReconnectBackoff's waits double from 1 up to a ceiling of 30, and that succeeded()
 * sends the next two waits back to 1 and 2.
 */
#include "platform/netstream/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(ReconnectBackoffTest, DoublesUpToThirtySecondsAndStartsAgainAfterAudio) {
    ReconnectBackoff backoff;
    std::vector<long> waits;
    for (int i = 0; i < 8; ++i) {
        waits.push_back(long(backoff.next().count()));
    }
    EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
    backoff.succeeded();
    EXPECT_EQ(backoff.next().count(), 1);
    EXPECT_EQ(backoff.next().count(), 2);
}

}  // namespace
}  // namespace platform
