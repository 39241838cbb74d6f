// The recording-source dialog's mixers on a real sound server: a source's
// volume and mute as pactl sees them, changes made by another program, and
// the capture device of a source. The null devices a test can make have no
// ports: port choice is tested on a fake server (tests/platform_mixer).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "platform/mixer/pulse_server_sources.h"
#include "platform/mixer/system_mixer_driver.h"
#include "platform/wave/wave_driver.h"

using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

std::string commandOutput(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        output += buffer.data();
    }
    return output;
}

class PulseSources : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("QV_PULSE_STACK") == nullptr &&
            std::getenv("QV_PIPEWIRE_STACK") == nullptr) {
            GTEST_SKIP() << "needs scripts/pulse_stack.sh or scripts/pipewire_stack.sh";
        }
    }
    ServerSource find(const std::string& name) {
        std::vector<ServerSource> listed;
        EXPECT_TRUE(sources->list(listed));
        for (const ServerSource& s : listed) {
            if (s.name == name) {
                return s;
            }
        }
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    std::shared_ptr<ServerSources> sources = makePulseServerSources();
};

TEST_F(PulseSources, VolumeAndMuteAreTheSourcesAsPactlSeesThem) {
    const ServerSource radio = find("radio.monitor");
    EXPECT_EQ(radio.description, "Monitor of Radio");
    EXPECT_TRUE(radio.ports.empty());  // a null sink's monitor has no ports

    ASSERT_TRUE(sources->setVolume("radio.monitor", kServerVolumeNorm / 2));
    EXPECT_NE(commandOutput("pactl get-source-volume radio.monitor").find("50%"), std::string::npos)
        << commandOutput("pactl get-source-volume radio.monitor");
    ASSERT_TRUE(sources->setMute("radio.monitor", true));
    EXPECT_NE(commandOutput("pactl get-source-mute radio.monitor").find("yes"), std::string::npos);
    EXPECT_TRUE(find("radio.monitor").muted);
    ASSERT_TRUE(sources->setMute("radio.monitor", false));
    ASSERT_TRUE(sources->setVolume("radio.monitor", kServerVolumeNorm));
    EXPECT_FALSE(sources->setMute("no.such.source", true));
}

TEST_F(PulseSources, ChangesByAnotherProgramAreReported) {
    const std::uint32_t radio = find("radio.monitor").index;
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::uint32_t> seen;
    auto watch = sources->watch([&](std::uint32_t index) {
        {
            std::lock_guard lock(mutex);
            seen.insert(index);
        }
        changed.notify_all();
    });
    ASSERT_NE(watch, nullptr);
    ASSERT_EQ(std::system("pactl set-source-mute radio.monitor 1"), 0);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return seen.count(radio) != 0; }));
    }
    watch.reset();
    ASSERT_EQ(std::system("pactl set-source-mute radio.monitor 0"), 0);
}

// The dialog's test recording opens the capture device of the chosen source:
// the device of the same name, whatever the indexes.
TEST_F(PulseSources, EachSourceIsTheMixerOfTheCaptureDeviceOfItsName) {
    const auto wave = ::platform::waveDriver();
    ASSERT_EQ(wave->name(), "pulse");
    const auto driver = makeSystemMixerDriver();
    const int count = wave->deviceCount(::platform::WaveDirection::capture);
    ASSERT_EQ(driver->captureDeviceCount(), unsigned(count));
    for (int device = 0; device < count; ++device) {
        unsigned mixer = 0;
        ASSERT_EQ(driver->mixerIdOfCaptureDevice(unsigned(device), mixer), mixer_result::ok);
        ::platform::WaveDeviceCaps waveCaps;
        wave->deviceCaps(::platform::WaveDirection::capture, device, waveCaps);
        MixerCaps mixerCaps;
        ASSERT_EQ(driver->getCaps(mixer, mixerCaps), mixer_result::ok);
        EXPECT_EQ(mixerCaps.productName.substr(0, 31), waveCaps.productName);
    }
}

}  // namespace
