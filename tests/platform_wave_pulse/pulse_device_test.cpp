/*
 * Tests PulseWaveDriver against a running sound-server stack: device order and lookup, cutting of
 * long descriptions, notices of sinks that come and go, data through capture and playback streams,
 * refusals with their reasons, and the choice of system driver from the environment. Every test
 * skips outside the stack scripts. Tests that change the server's defaults or the environment set
 * them back, so later tests see the stack as it started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/clock/platform_clock.h"
#include "pulse_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Channel;
using testing::insideSoundServerStack;
using testing::Notices;
using testing::runCommand;

// PCM, 2 channels, 44100 Hz, 16 bits: 4 bytes per frame.
constexpr WaveFormat kCd{WAVE_FORMAT_PCM, 2, 44100, 16};
// 882 frames at 44100 Hz is 20 ms; at 4 bytes per frame one chunk is 3528 bytes.
constexpr std::uint32_t kChunkBytes = 882 * 4;  // 20 ms

class PulseDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!insideSoundServerStack()) {
            GTEST_SKIP() << "needs scripts/pulse_stack.sh or scripts/pipewire_stack.sh";
        }
    }
    // Collects each device's productName in id order; a failing deviceCaps records a failure but
    // its caps' name is still pushed, so the list keeps one entry per id.
    std::vector<std::string> descriptions(WaveDirection direction) {
        std::vector<std::string> found;
        const int count = driver.deviceCount(direction);
        for (int id = 0; id < count; ++id) {
            WaveDeviceCaps caps;
            EXPECT_EQ(driver.deviceCaps(direction, id, caps), MMSYSERR_NOERROR);
            found.push_back(caps.productName);
        }
        return found;
    }
    PulseWaveDriver driver;
};

TEST_F(PulseDevices, ListsDescriptionsWithTheServersDefaultFirst) {
    const struct {
        WaveDirection direction;
        const char* setDefault;
        const char* defaultName;
        const char* defaultDescription;
        // The full set of descriptions, each of which must be listed exactly once.
        std::vector<std::string> all;
    } cases[] = {
        {WaveDirection::playback, "set-default-sink", "tv", "TV", {"Hub", "Radio", "TV"}},
        {WaveDirection::playback, "set-default-sink", "radio", "Radio", {"Hub", "Radio", "TV"}},
        {WaveDirection::capture,
         "set-default-source",
         "tv.monitor",
         "Monitor of TV",
         {"Monitor of Hub", "Monitor of Radio", "Monitor of TV"}},
        {WaveDirection::capture,
         "set-default-source",
         "hub.monitor",
         "Monitor of Hub",
         {"Monitor of Hub", "Monitor of Radio", "Monitor of TV"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultName);
        // Changes the server's default; the driver must then list that device at id 0.
        ASSERT_EQ(runCommand(std::string("pactl ") + c.setDefault + " " + c.defaultName), 0);
        const auto listed = descriptions(c.direction);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.front(), c.defaultDescription);
        for (const auto& description : c.all) {
            // Exactly one each: the default moved to the front must not also stay at its old
            // place.
            EXPECT_EQ(std::count(listed.begin(), listed.end(), description), 1)
                << description << " in " << ::testing::PrintToString(listed);
        }
        // Id 0 maps back to the server's name, and findDevice accepts the name or the description.
        EXPECT_EQ(driver.deviceName(c.direction, 0), c.defaultName);
        EXPECT_EQ(driver.findDevice(c.direction, c.defaultName), 0);
        EXPECT_EQ(driver.findDevice(c.direction, c.defaultDescription), 0);
        EXPECT_EQ(driver.findDevice(c.direction, "no such device"), std::nullopt);
        // An id equal to the count is one past the last and gives an empty name.
        EXPECT_EQ(driver.deviceName(c.direction, static_cast<int>(listed.size())), "");
    }
    // Restore the stack's own defaults for the tests that follow.
    EXPECT_EQ(runCommand("pactl set-default-sink tv && pactl set-default-source radio.monitor"), 0);
}

TEST_F(PulseDevices, LongDescriptionsAreCutToAProductName) {
    // pactl prints the loaded module's index, kept to unload it at the end.
    const std::string module = testing::commandOutput(
        "pactl load-module module-null-sink sink_name=long_one "
        "sink_properties=device.description=A_very_long_sink_description_that_goes_on_and_on");
    ASSERT_FALSE(module.empty());
    const auto listed = descriptions(WaveDirection::playback);
    const auto id = driver.findDevice(WaveDirection::playback, "long_one");
    ASSERT_TRUE(id.has_value());
    // The 48-character description is listed as its first 31 characters.
    EXPECT_EQ(listed[*id], "A_very_long_sink_description_th");
    // The full description still finds it.
    EXPECT_EQ(driver.findDevice(WaveDirection::playback,
                                "A_very_long_sink_description_that_goes_on_and_on"),
              id);
    // So does the description as listed (what a person copies from --list-devices).
    EXPECT_EQ(driver.findDevice(WaveDirection::playback, listed[*id]), id);
    // Unloads the sink so later tests do not list long_one.
    EXPECT_EQ(runCommand("pactl unload-module " + module), 0);
}

// A sink that comes while the program runs (a USB card plugged in) is noticed
// without asking, its monitor too, and so is one that goes.
TEST_F(PulseDevices, WatchHearsOfSinksThatComeAndGo) {
    std::mutex mutex;
    std::condition_variable changed;
    // Shared with the callback, so it is read and changed only under the mutex.
    int notices = 0;
    // The callback counts each notice under the lock, then wakes every waiter.
    auto watch = driver.watchDevices([&] {
        {
            std::lock_guard lock(mutex);
            ++notices;
        }
        changed.notify_all();
    });
    ASSERT_NE(watch, nullptr);
    // True once the count passes seen; false after 10 s without a newer notice.
    const auto waitForNotice = [&](int seen) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return notices > seen; });
    };
    int seen = 0;
    const std::string module = testing::commandOutput(
        "pactl load-module module-null-sink sink_name=plugged "
        "sink_properties=device.description=Plugged_in");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(waitForNotice(seen));
    // The notice may come before the server lists the sink's monitor: wait for both.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // deviceCount comes before each findDevice, so every check works on a fresh listing; the sink
    // and its monitor are waited for together.
    while (!(driver.deviceCount(WaveDirection::playback) > 0 &&
             driver.findDevice(WaveDirection::playback, "plugged") &&
             driver.deviceCount(WaveDirection::capture) > 0 &&
             driver.findDevice(WaveDirection::capture, "plugged.monitor"))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the new sink is not listed";
        std::unique_lock lock(mutex);
        // Taking the count just before waiting means only a newer notice ends the wait early;
        // otherwise it returns after 1 s and the listing is checked again.
        seen = notices;
        changed.wait_for(lock, 1s, [&] { return notices > seen; });
    }
    {
        std::lock_guard lock(mutex);
        // Taken before the unload, so the wait below needs the removal's notice, not an earlier
        // one.
        seen = notices;
    }
    ASSERT_EQ(runCommand("pactl unload-module " + module), 0);
    ASSERT_TRUE(waitForNotice(seen));
    // The result is dropped; the call comes before findDevice, as in the wait loop above.
    driver.deviceCount(WaveDirection::playback);
    EXPECT_EQ(driver.findDevice(WaveDirection::playback, "plugged"), std::nullopt);
    watch.reset();  // no notice after this
}

// Opens by index and through the mapper; capture fills buffers stamped near
// now, playback plays its buffers out and tells when the next frame is heard.
TEST_F(PulseDevices, OpensByIndexAndMapperAndMovesData) {
    // Each direction is opened by an explicit device and through the mapper.
    const struct {
        WaveDirection direction;
        const char* name;  // nullptr: the mapper
    } cases[] = {{WaveDirection::capture, "radio.monitor"},
                 {WaveDirection::capture, nullptr},
                 {WaveDirection::playback, "tv"},
                 {WaveDirection::playback, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "mapper");
        ASSERT_GT(driver.deviceCount(c.direction), 0);
        int id = WAVE_MAPPER;
        if (c.name != nullptr) {
            const auto found = driver.findDevice(c.direction, c.name);
            ASSERT_TRUE(found.has_value());
            id = *found;
        }
        Notices notices;
        Channel ch;
        const MmResult opened =
            driver.open({c.direction, id, kCd, CALLBACK_EVENT, notices.callbackFor(0)}, ch.stream);
        ASSERT_EQ(opened, MMSYSERR_NOERROR) << driver.errorText(opened);
        // Four buffers of 3528 bytes, each prepared on the open stream.
        ch.makeBuffers(4, kChunkBytes);
        const auto started = PlatformClock::now();
        for (auto& b : ch.buffers) {
            ASSERT_EQ(ch.stream->add(b), MMSYSERR_NOERROR);
        }
        // Capture needs an explicit start; playback has no start call and its buffers come back
        // after being added.
        if (c.direction == WaveDirection::capture) {
            ASSERT_EQ(ch.stream->start(), MMSYSERR_NOERROR);
        }
        std::size_t done = 0;
        while (done < ch.buffers.size()) {
            // Waits up to 5 s per notice; notices other than bufferDone are skipped and not
            // counted.
            const auto item = notices.next(5s);
            ASSERT_TRUE(item.has_value()) << done << " buffers came back";
            if (item->notice != WaveNotice::bufferDone) {
                continue;
            }
            const auto& b = ch.buffers[item->user];
            EXPECT_TRUE(b.hasFlag(WHDR_DONE));
            if (c.direction == WaveDirection::capture) {
                EXPECT_EQ(b.bytesRecorded, kChunkBytes);
                // Monitors may stamp a frame up to a sink's latency ahead.
                EXPECT_GT(b.firstFrameTime, started - 2s);
                EXPECT_LT(b.firstFrameTime, PlatformClock::now() + 2s);
            }
            ++done;
        }
        std::uint64_t position = 0;
        EXPECT_EQ(ch.stream->position(position), MMSYSERR_NOERROR);
        // Position is in frames: 4 buffers × 3528 bytes ÷ 4 bytes per frame = 3528.
        EXPECT_EQ(position, 4u * kChunkBytes / 4);
        PlaybackClock clock;
        // Only a playback stream reports a playback clock.
        EXPECT_EQ(ch.stream->playbackClock(clock), c.direction == WaveDirection::playback);
        if (c.direction == WaveDirection::playback) {
            EXPECT_EQ(clock.framesAdded, position);
            // The next frame cannot be heard in the past; 1 ms of slack covers the time since the
            // call.
            EXPECT_GE(clock.nextHeard, PlatformClock::now() - 1ms);
        }
        EXPECT_EQ(ch.stream->status(), MMSYSERR_NOERROR);
        EXPECT_EQ(ch.stream->close(), MMSYSERR_NOERROR);
    }
}

TEST_F(PulseDevices, RefusesWhatItCannotOpenAndSaysWhy) {
    const int count = driver.deviceCount(WaveDirection::playback);
    std::unique_ptr<WaveStream> stream;
    // An id equal to the count is one past the last device, for open and for deviceCaps.
    EXPECT_EQ(driver.open({WaveDirection::playback, count, kCd}, stream), MMSYSERR_BADDEVICEID);
    WaveDeviceCaps caps;
    EXPECT_EQ(driver.deviceCaps(WaveDirection::playback, count, caps), MMSYSERR_BADDEVICEID);
    const WaveFormat float32{3, 2, 44100, 32};
    // The format is refused and no stream is made.
    EXPECT_EQ(driver.open({WaveDirection::playback, WAVE_MAPPER, float32}, stream),
              WAVERR_BADFORMAT);
    EXPECT_EQ(stream, nullptr);

    // A default device the server does not have (PULSE_SINK is read at connect).
    const std::string sink = std::getenv("PULSE_SINK");
    ::setenv("PULSE_SINK", "no_such_sink", 1);
    // The environment is restored right after, so later opens use the stack's own sink.
    const MmResult missing = driver.open({WaveDirection::playback, WAVE_MAPPER, kCd}, stream);
    ::setenv("PULSE_SINK", sink.c_str(), 1);
    // Only the PulseAudio stack is held to the failure.
    if (std::getenv("QV_PIPEWIRE_STACK") == nullptr) {
        EXPECT_NE(missing, MMSYSERR_NOERROR);
        EXPECT_NE(driver.errorText(missing).find("sound server: "), std::string::npos)
            << driver.errorText(missing);
    }  // PipeWire plays to its default sink instead
    // Closes a stream in case the open succeeded, as under PipeWire.
    if (stream) {
        EXPECT_EQ(stream->close(), MMSYSERR_NOERROR);
    }

    // No server at all: listing, query and open say so at once.
    const std::string server = std::getenv("PULSE_SERVER");
    ::setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
    // The clock covers the check, the listing, the query and the open: together under 1.5 s,
    // though the check alone may wait 2 s, so each is refused at once rather than timing out.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(soundServerAnswers(2000ms));
    // Without a server there is nothing to list.
    EXPECT_EQ(driver.deviceCount(WaveDirection::capture), 0);
    EXPECT_EQ(driver.open({WaveDirection::capture, WAVE_MAPPER, kCd, WAVE_FORMAT_QUERY}, stream),
              MMSYSERR_NODRIVER);
    const MmResult none = driver.open({WaveDirection::capture, WAVE_MAPPER, kCd}, stream);
    const auto took = std::chrono::steady_clock::now() - before;
    ::setenv("PULSE_SERVER", server.c_str(), 1);
    EXPECT_EQ(none, MMSYSERR_NODRIVER);
    EXPECT_NE(driver.errorText(none).find("sound server: "), std::string::npos);
    EXPECT_LT(took, 1500ms);  // refused, not timed out
    // The server answers again once PULSE_SERVER is restored.
    EXPECT_TRUE(soundServerAnswers(2000ms));
}

// QUILLANVERO_WAVE_DRIVER forces a driver; without it a server that answers
// gets the sound-server driver and a box without one ALSA.
TEST(SystemWaveDriver, FollowsTheEnvironmentAndTheServer) {
    if (!insideSoundServerStack()) {
        GTEST_SKIP() << "needs scripts/pulse_stack.sh or scripts/pipewire_stack.sh";
    }
    // Kept so each case can point PULSE_SERVER elsewhere and the real address is restored at the
    // end.
    const std::string server = std::getenv("PULSE_SERVER");
    const struct {
        const char* forced;  // nullptr: unset
        bool serverUp;
        const char* expected;
    } cases[] = {{nullptr, true, "pulse"},
                 {nullptr, false, "alsa"},
                 {"alsa", true, "alsa"},
                 {"pulse", false, "pulse"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.forced != nullptr) {
            ::setenv("QUILLANVERO_WAVE_DRIVER", c.forced, 1);
        } else {
            ::unsetenv("QUILLANVERO_WAVE_DRIVER");
        }
        ::setenv("PULSE_SERVER", c.serverUp ? server.c_str() : "unix:/nonexistent/native", 1);
        // A new driver is made for each case, so it reads the environment just set.
        EXPECT_EQ(makeSystemWaveDriver()->name(), c.expected);
    }
    ::unsetenv("QUILLANVERO_WAVE_DRIVER");
    ::setenv("PULSE_SERVER", server.c_str(), 1);
}

}  // namespace
}  // namespace platform
