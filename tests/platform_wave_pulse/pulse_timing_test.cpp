#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <regex>
#include <sstream>

#include "platform/clock/platform_clock.h"
#include "pulse_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Channel;
using testing::commandOutput;
using testing::insideSoundServerStack;
using testing::Notices;

constexpr WaveFormat kCd{WAVE_FORMAT_PCM, 2, 44100, 16};
constexpr std::uint32_t kChunkFrames = 882;  // 20 ms
constexpr std::uint32_t kChunkBytes = kChunkFrames * 4;
constexpr std::size_t kHoldChunks = 15;  // the loop's own hold: 300 ms
constexpr std::size_t kPlaybackBuffers = 96;
// From the first click on: the monitored sink changes its latency as the
// clicks start playing into it, and the times must follow at once.
constexpr int kClicks = 10;
// On a loaded two-core machine: the typical click within 2 ms, none beyond
// 15 ms (a sink latency counted wrong is 25 ms or more). The figures printed
// show the real error.
constexpr double kMedianGateMs = 2.0;
constexpr double kClickGateMs = 15.0;

enum Role : int { radioIn, tvOut };

// The delays scripts/hub_delay.py heard on the hub, in ms, one per click.
std::vector<double> heardDelays(const std::string& report) {
    std::vector<double> delays;
    const std::regex line(R"(click +\d+: radio at frame \d+, tv at frame \d+: (-?\d+) frames)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
         it != std::sregex_iterator(); ++it) {
        delays.push_back(std::stod((*it)[1]) * 1000.0 / kCd.samplesPerSec);
    }
    return delays;
}

// A plain loop radio.monitor -> hold -> tv: for each click, the time its
// capture stamp and the playback clock predict between the radio and the tv
// must be the delay heard on the hub, measured on one sample clock.
TEST(PulseTiming, CaptureStampsAndPlaybackClockPredictTheHeardDelay) {
    if (!insideSoundServerStack()) {
        GTEST_SKIP() << "needs scripts/pulse_stack.sh or scripts/pipewire_stack.sh";
    }
    PulseWaveDriver driver;
    ASSERT_GT(driver.deviceCount(WaveDirection::capture), 0);
    ASSERT_GT(driver.deviceCount(WaveDirection::playback), 0);
    const auto radioMonitor = driver.findDevice(WaveDirection::capture, "radio.monitor");
    const auto tv = driver.findDevice(WaveDirection::playback, "tv");
    ASSERT_TRUE(radioMonitor && tv);

    Notices notices;
    Channel ch[2];
    for (const auto& [role, direction, id, count] :
         {std::tuple{radioIn, WaveDirection::capture, *radioMonitor, std::size_t{8}},
          std::tuple{tvOut, WaveDirection::playback, *tv, kPlaybackBuffers}}) {
        const MmResult opened = driver.open(
            {direction, id, kCd, CALLBACK_EVENT, notices.callbackFor(role)}, ch[role].stream);
        ASSERT_EQ(opened, MMSYSERR_NOERROR) << driver.errorText(opened);
        ch[role].makeBuffers(count, kChunkBytes);
    }
    std::deque<std::size_t> freeOut;
    for (std::size_t i = 0; i < kPlaybackBuffers; ++i) {
        freeOut.push_back(i);
    }
    const auto play = [&](const std::uint8_t* data) -> std::optional<PlatformClock::time_point> {
        if (freeOut.empty()) {
            ADD_FAILURE() << "the tv does not drain";
            return std::nullopt;
        }
        auto& b = ch[tvOut].buffers[freeOut.front()];
        freeOut.pop_front();
        if (data != nullptr) {
            std::memcpy(b.data, data, kChunkBytes);
        } else {
            std::memset(b.data, 0, kChunkBytes);
        }
        PlaybackClock clock;
        const bool known = ch[tvOut].stream->playbackClock(clock);
        EXPECT_EQ(ch[tvOut].stream->add(b), MMSYSERR_NOERROR);
        return known ? std::optional(clock.nextHeard) : std::nullopt;
    };
    for (std::size_t i = 0; i < kHoldChunks; ++i) {
        play(nullptr);
    }
    for (auto& b : ch[radioIn].buffers) {
        ASSERT_EQ(ch[radioIn].stream->add(b), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(ch[radioIn].stream->start(), MMSYSERR_NOERROR);

    const std::string script = std::string(QV_SOURCE_DIR) + "/scripts/hub_delay.py";
    const std::string command = "python3 " + script + " --expect 0.5 --tolerance 0.5 --clicks " +
                                std::to_string(kClicks) + " --period 0.6 2>&1";
    auto hub = std::async(std::launch::async, [&] { return commandOutput(command); });

    std::vector<double> predicted;
    // The tv's xrun count as each click was predicted: a prediction holds
    // while the playback keeps running, not across a gap.
    std::vector<std::uint64_t> xrunsAt;
    std::size_t lastLoud = 0;
    std::size_t framesIn = 0;
    bool anyLoud = false;
    const auto giveUp = std::chrono::steady_clock::now() + 90s;
    while (hub.wait_for(0s) != std::future_status::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "hub_delay.py does not finish";
        const auto item = notices.next(100ms);
        if (!item || item->notice != WaveNotice::bufferDone) {
            continue;
        }
        if (item->stream == tvOut) {
            freeOut.push_back(item->user);
            continue;
        }
        auto& b = ch[radioIn].buffers[item->user];
        ASSERT_EQ(b.bytesRecorded, kChunkBytes);
        std::optional<std::size_t> onset;
        const auto* samples = reinterpret_cast<const std::int16_t*>(b.data);
        for (std::size_t f = 0; f < kChunkFrames; ++f, ++framesIn) {
            if (std::abs(samples[2 * f]) > 10000) {
                if (!anyLoud || framesIn - lastLoud > kCd.samplesPerSec / 4) {
                    onset = onset.value_or(f);
                }
                anyLoud = true;
                lastLoud = framesIn;
            }
        }
        const auto heardAt = play(b.data);
        // Same offset in both buffers: the buffers' times give the click's delay.
        if (onset && heardAt) {
            xrunsAt.push_back(ch[tvOut].stream->xrunCount());
            predicted.push_back(
                std::chrono::duration<double, std::milli>(*heardAt - b.firstFrameTime).count());
        }
        ASSERT_EQ(ch[radioIn].stream->add(b), MMSYSERR_NOERROR);
    }
    const auto xruns = ch[tvOut].stream->xrunCount();
    for (auto& c : ch) {
        EXPECT_EQ(c.stream->close(), MMSYSERR_NOERROR);
    }

    const std::string report = hub.get();
    const auto heard = heardDelays(report);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kClicks)) << report;
    ASSERT_EQ(predicted.size(), heard.size()) << report;
    std::vector<double> errors;
    xrunsAt.push_back(xruns);
    double worst = 0;
    double sum = 0;
    for (std::size_t k = 0; k < heard.size(); ++k) {
        const double error = predicted[k] - heard[k];
        const bool gap = xrunsAt[k + 1] != xrunsAt[k] || (k > 0 && xrunsAt[k] != xrunsAt[k - 1]);
        if (gap) {
            std::printf("click %zu: predicted %.3f ms, heard %.3f ms: the tv ran dry around it\n",
                        k + 1, predicted[k], heard[k]);
            continue;
        }
        std::printf("click %zu: predicted %.3f ms, heard %.3f ms, error %+.3f ms\n", k + 1,
                    predicted[k], heard[k], error);
        EXPECT_NEAR(predicted[k], heard[k], kClickGateMs) << "click " << k + 1;
        errors.push_back(error);
        worst = std::max(worst, std::abs(error));
        sum += error;
    }
    std::printf("prediction error: mean %+.3f ms, worst %.3f ms (tv xruns %llu)\n",
                sum / static_cast<double>(std::max<std::size_t>(errors.size(), 1)), worst,
                static_cast<unsigned long long>(xruns));
    // Gaps are rare even on a loaded machine; a run made of them proves nothing.
    ASSERT_GE(errors.size(), heard.size() / 2) << "the tv ran dry " << xruns << " times";
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    const double median = errors[errors.size() / 2];
    std::printf("median error %+.3f ms\n", median);
    EXPECT_NEAR(median, 0.0, kMedianGateMs);
    ::testing::Test::RecordProperty("worst_prediction_error_ms", std::to_string(worst));
}

}  // namespace
}  // namespace platform
