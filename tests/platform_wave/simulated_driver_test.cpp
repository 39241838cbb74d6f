#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/wave/simulated_wave_driver.h"
#include "wave_test_support.h"

namespace platform {
namespace {

const WaveFormat kCd{WAVE_FORMAT_PCM, 2, 44100, 16};

// Builds a config from a product name and an optional fixed device name; with an empty deviceName
// the driver makes one up.
SimulatedDeviceConfig device(const std::string& name, const std::string& deviceName = {}) {
    SimulatedDeviceConfig config;
    config.name = name;
    config.deviceName = deviceName;
    return config;
}

TEST(SimulatedWaveDriver, ListsDevicesPerDirectionWithTheMapperFirst) {
    SimulatedWaveDriver driver;
    driver.addDevice(WaveDirection::capture, {.name = "Radio tuner line input with a long name"});
    driver.addDevice(WaveDirection::playback, {.name = "Speakers", .support = WAVECAPS_SYNC});
    driver.addDevice(WaveDirection::playback, {.name = "Headphones"});
    EXPECT_EQ(driver.deviceCount(WaveDirection::capture), 1);
    EXPECT_EQ(driver.deviceCount(WaveDirection::playback), 2);

    WaveDeviceCaps caps;
    ASSERT_EQ(driver.deviceCaps(WaveDirection::capture, 0, caps), MMSYSERR_NOERROR);
    // Product names are cut to 31 characters, as cutProductName does.
    EXPECT_EQ(caps.productName, "Radio tuner line input with a l");  // 31 characters
    ASSERT_EQ(driver.deviceCaps(WaveDirection::playback, 1, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.productName, "Headphones");
    // WAVE_MAPPER answers with device 0's caps, which is why the Speakers' WAVECAPS_SYNC shows up
    // here.
    ASSERT_EQ(driver.deviceCaps(WaveDirection::playback, WAVE_MAPPER, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.support, WAVECAPS_SYNC);  // the mapper is device 0
    EXPECT_EQ(driver.deviceCaps(WaveDirection::playback, 2, caps), MMSYSERR_BADDEVICEID);
}

// One open attempt on a capture device taking only 8000 and 44100 Hz; streamExpected says whether
// open should hand back a stream.
struct OpenCase {
    const char* what;
    int deviceId;
    WaveFormat format;
    std::uint32_t flags;
    MmResult expected;
    bool streamExpected;
};

class SimulatedOpen : public ::testing::TestWithParam<OpenCase> {};

// The stream pointer is set only when open succeeds without WAVE_FORMAT_QUERY; a query only tests
// the format.
TEST_P(SimulatedOpen, AnswersWithTheRightCode) {
    const auto& c = GetParam();
    SimulatedWaveDriver driver;
    driver.addDevice(WaveDirection::capture, {.rates = {8000, 44100}});
    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(driver.open({WaveDirection::capture, c.deviceId, c.format, c.flags}, stream),
              c.expected);
    EXPECT_EQ(stream != nullptr, c.streamExpected);
}

// Device id 1 does not exist and -2 is neither an index nor the mapper; 24-bit, non-PCM and 22050
// Hz formats are refused, with or without the query flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedOpen,
    ::testing::Values(
        OpenCase{"device", 0, kCd, CALLBACK_EVENT, MMSYSERR_NOERROR, true},
        OpenCase{"mapper", WAVE_MAPPER, kCd, CALLBACK_EVENT, MMSYSERR_NOERROR, true},
        OpenCase{"query", 0, kCd, CALLBACK_EVENT | WAVE_FORMAT_QUERY, MMSYSERR_NOERROR, false},
        OpenCase{"bad id", 1, kCd, CALLBACK_EVENT, MMSYSERR_BADDEVICEID, false},
        OpenCase{"negative id", -2, kCd, CALLBACK_EVENT, MMSYSERR_BADDEVICEID, false},
        OpenCase{"24 bits", 0, {WAVE_FORMAT_PCM, 2, 44100, 24}, 0, WAVERR_BADFORMAT, false},
        OpenCase{"not PCM", 0, {85, 2, 44100, 16}, 0, WAVERR_BADFORMAT, false},
        OpenCase{"rate refused", 0, {WAVE_FORMAT_PCM, 2, 22050, 16}, 0, WAVERR_BADFORMAT, false},
        OpenCase{"query refused",
                 0,
                 {WAVE_FORMAT_PCM, 2, 22050, 16},
                 WAVE_FORMAT_QUERY,
                 WAVERR_BADFORMAT,
                 false}),
    [](const auto& info) {
        // Test names built from the case description, with spaces turned into underscores, since
        // gtest accepts only letters, digits and underscores there.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SimulatedWaveDriver, SecondOpenOfADeviceIsBusyUntilTheFirstIsGone) {
    SimulatedWaveDriver driver;
    driver.addDevice(WaveDirection::playback, {});
    std::unique_ptr<WaveStream> first;
    std::unique_ptr<WaveStream> second;
    ASSERT_EQ(driver.open({WaveDirection::playback, 0, kCd}, first), MMSYSERR_NOERROR);
    // While the first stream lives the device is taken; destroying it frees the device for the
    // next open.
    EXPECT_EQ(driver.open({WaveDirection::playback, 0, kCd}, second), MMSYSERR_ALLOCATED);
    EXPECT_EQ(driver.errorText(MMSYSERR_ALLOCATED), "device already allocated");
    first.reset();
    EXPECT_EQ(driver.open({WaveDirection::playback, 0, kCd}, second), MMSYSERR_NOERROR);
}

TEST(SimulatedWaveDriver, MapperWithoutDevicesHasNoDriver) {
    SimulatedWaveDriver driver;
    std::unique_ptr<WaveStream> stream;
    // The mapper has nothing to map to with no devices, so the answer is NODRIVER rather than a
    // bad id.
    EXPECT_EQ(driver.open({WaveDirection::capture, WAVE_MAPPER, kCd}, stream), MMSYSERR_NODRIVER);
}

TEST(WaveDriverRegistry, InstalledDriverIsUsedUntilRemoved) {
    auto simulated = std::make_shared<SimulatedWaveDriver>();
    {
        // ScopedWaveDriver installs the driver for its scope only; afterwards waveDriver() is back
        // to one named like the system driver.
        ScopedWaveDriver scoped(simulated);
        EXPECT_EQ(waveDriver(), simulated);
    }
    EXPECT_EQ(waveDriver()->name(), makeSystemWaveDriver()->name());
}

TEST(WaveResultText, NamesTheLayersCodes) {
    EXPECT_EQ(waveResultText(WAVERR_BADFORMAT), "unsupported wave format");
    EXPECT_EQ(waveResultText(MMSYSERR_BADDEVICEID), "device ID out of range");
    EXPECT_EQ(waveResultText(MMSYSERR_NODRIVER), "no device driver present");
    // An unknown code has empty text rather than a generic message.
    EXPECT_EQ(waveResultText(999), "");
}

// The cut counts UTF-8 characters: forty two-byte characters become thirty-one, 62 bytes, never
// leaving half a character at the end.
TEST(CutProductName, KeepsAtMost31CharactersWithoutSplittingOne) {
    EXPECT_EQ(cutProductName("short"), "short");
    const std::string accented = "\xC3\xA9";  // one character, two bytes
    std::string name;
    for (int i = 0; i < 40; ++i) {
        name += accented;
    }
    std::string expected;
    for (int i = 0; i < 31; ++i) {
        expected += accented;
    }
    EXPECT_EQ(cutProductName(name), expected);
}

TEST(SimulatedWaveDriver, DevicesHaveFixedNamesAndAreFoundByNameOrProductName) {
    SimulatedWaveDriver driver;
    driver.addDevice(WaveDirection::capture, {.name = "Line in"});
    driver.addDevice(WaveDirection::capture, device("Tuner", "tuner"));
    // Device 0 had no fixed name, so it gets "simulated-capture-" plus its index; the mapper and
    // out-of-range indices have none.
    EXPECT_EQ(driver.deviceName(WaveDirection::capture, 0), "simulated-capture-0");
    EXPECT_EQ(driver.deviceName(WaveDirection::capture, 1), "tuner");
    EXPECT_EQ(driver.deviceName(WaveDirection::capture, WAVE_MAPPER), "");
    EXPECT_EQ(driver.deviceName(WaveDirection::capture, 2), "");
    // findDevice accepts either the fixed device name or the product name, and searches one
    // direction only.
    EXPECT_EQ(driver.findDevice(WaveDirection::capture, "tuner"), 1);
    EXPECT_EQ(driver.findDevice(WaveDirection::capture, "Line in"), 0);
    EXPECT_EQ(driver.findDevice(WaveDirection::capture, "simulated-capture-0"), 0);
    EXPECT_EQ(driver.findDevice(WaveDirection::playback, "tuner"), std::nullopt);
    driver.removeDevice(WaveDirection::capture, 1);  // unplugged: the name stays with its index
    EXPECT_EQ(driver.deviceName(WaveDirection::capture, 1), "tuner");
}

TEST(SimulatedWaveDriver, WatchesHearOfDevicesThatComeAndGoUntilTheyEnd) {
    SimulatedWaveDriver driver;
    std::atomic<int> first{0}, second{0};
    // Each watch lasts as long as the handle it returns; resetting a handle stops only that watch.
    auto one = driver.watchDevices([&] { ++first; });
    auto two = driver.watchDevices([&] { ++second; });
    ASSERT_TRUE(one && two);
    driver.addDevice(WaveDirection::playback, {.name = "USB headset"});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    one.reset();
    driver.removeDevice(WaveDirection::playback, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    driver.removeDevice(WaveDirection::playback, 5);  // no such device: nothing changed
    EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace platform
