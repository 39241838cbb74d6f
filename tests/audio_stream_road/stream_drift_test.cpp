#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "delay_road.h"
#include "paced_feed.h"
#include "platform/netstream/network_stream_driver.h"

namespace {

using platform::testing::PacedFeed;
using platform::testing::PacedFeedScript;

// An hour of an Internet stream whose sender's clock runs 300 ppm fast (1.08 s
// over the hour), over a network with 30 ms of jitter, on the sped-up
// platform clock: the delay loop must hold the heard delay all along, as it
// does between two sound cards.
TEST(StreamRoad, SenderThreeHundredPpmFastForAnHourHoldsTheDelay) {
    std::mutex mutex;
    std::optional<platform::PlatformClock::time_point> origin;
    DelayRoadParams params;
    params.playback = {22050, 16, 1};  // keeps the played hour small
    params.delaySeconds = 2.35;
#ifdef QV_STREAM_ROAD_SHORT
    params.durationSeconds = 300.0;
    params.speedUp = 4.0;
#else
    params.durationSeconds = 3600.0;
    params.speedUp = 50.0;
#endif
    params.clickPeriodSeconds = 10.0;
    params.senderPpm = 300.0;
    params.captureDriver = [&](const std::vector<double>& clicks) {
        auto opener = [&, clicks](const platform::WaveFormat& format, const std::function<bool()>&,
                                  std::string&) -> std::unique_ptr<platform::StreamFeed> {
            PacedFeedScript script;
            script.ppm = params.senderPpm;
            script.jitter = std::chrono::milliseconds(30);
            script.level = 0;
            script.clicks = clicks;
            auto feed = std::make_unique<PacedFeed>(format, script);
            std::lock_guard lock(mutex);
            origin = feed->origin();
            return feed;
        };
        return std::make_shared<platform::NetworkStreamDriver>("fake://radio", opener);
    };
    params.senderOrigin = [&] {
        std::lock_guard lock(mutex);
        return origin.value_or(platform::PlatformClock::time_point{});
    };
    const DelayRoadResult r = runDelayRoad(params);

    ASSERT_EQ(int(r.heardDelays.size()), r.clicksSent) << "underruns: " << r.playbackUnderruns;
    double worst = 0.0;
    for (std::size_t i = 0; i < r.heardDelays.size(); ++i) {
        const double error = r.heardDelays[i] - params.delaySeconds;
        if (i % 60 == 0) {
            std::printf("%5.0f s: heard %.4f s\n", r.clickTimes[i], r.heardDelays[i]);
        }
        if (r.clickTimes[i] > 30.0) {  // settled
            worst = std::max(worst, std::abs(error));
        }
    }
    std::printf("worst error after settling: %.2f ms\n", worst * 1000.0);
    // The goal on sound cards is 2 ms; a stream's capture times carry the
    // smoothed jitter on top, and a loaded machine adds its own.
    EXPECT_LT(worst, 0.010);
}

}  // namespace
