/*
 * Tests how headless options choose audio devices. resolveDevice matches an option's text to a
 * capture device by index, by the device's own name, or by its description. parseCommandLine
 * checks the options' form. validateAgainstSystem then checks the chosen devices and the stream
 * address against the simulated driver. The fixture's device names and descriptions deliberately
 * overlap, to pin the order in which they are matched.
 */
#include <gtest/gtest.h>

#include "app/headless/headless_options.h"
#include "platform/wave/simulated_wave_driver.h"

using namespace platform;

namespace {

// name is the description the text can match; deviceName is the device's own name, which
// resolveDevice reports.
SimulatedDeviceConfig device(const std::string& name, const std::string& deviceName = {}) {
    SimulatedDeviceConfig config;
    config.name = name;
    config.deviceName = deviceName;
    return config;
}

class DeviceOption : public ::testing::Test {
  protected:
    // Capture indexes are 0 to 2. "Radio" is the description of device 1 and the own name of
    // device 2.
    void SetUp() override {
        driver->addDevice(WaveDirection::capture, device("Monitor of Radio", "radio.monitor"));
        driver->addDevice(WaveDirection::capture, device("Radio", "line"));
        driver->addDevice(WaveDirection::capture, device("Microphone", "Radio"));
        driver->addDevice(WaveDirection::playback, device("TV", "tv"));
    }
    std::shared_ptr<SimulatedWaveDriver> driver = std::make_shared<SimulatedWaveDriver>();
    ScopedWaveDriver scoped{driver};
};

TEST_F(DeviceOption, TakesAnIndexANameOrADescription) {
    const struct {
        const char* text;
        std::optional<int> index;
        const char* deviceName;
    } cases[] = {
        {"-1", -1, ""},
        {"1", 1, "line"},
        {"radio.monitor", 0, "radio.monitor"},
        {"Monitor of Radio", 0, "radio.monitor"},
        {"Radio", 2, "Radio"},  // a device's own name before another's description
        {"Microphone", 2, "Radio"},
        {"3", std::nullopt, ""},
        {"-2", std::nullopt, ""},
        {"radio", std::nullopt, ""},  // names are exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto choice = resolveDevice(*driver, WaveDirection::capture, c.text);
        // has_value is compared first, so *c.index is only read when both sides hold a value.
        ASSERT_EQ(choice.has_value(), c.index.has_value());
        if (choice) {
            EXPECT_EQ(choice->index, *c.index);
            EXPECT_EQ(choice->deviceName, c.deviceName);
        }
    }
}

TEST_F(DeviceOption, ANameTheSystemLacksIsRefusedBeforeAnythingOpens) {
    const struct {
        std::vector<std::string> args;
        const char* problem;  // empty: accepted
    } cases[] = {
        {{"--headless", "--capture-device", "Monitor of Radio", "--playback-device", "tv"}, ""},
        {{"--headless", "--capture-device", "tv"},
         "--capture-device: no device is named 'tv' (see --list-devices)"},
        {{"--headless", "--playback-device", "5"},
         "--playback-device: there is no device 5 (devices -1 to 0; see --list-devices)"},
    };
    for (const auto& c : cases) {
        const ParseResult parsed = parseCommandLine(c.args);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(validateAgainstSystem(parsed.commandLine), c.problem);
    }
    EXPECT_NE(parseCommandLine({"--headless", "--capture-device", ""}).error, "");
}

// An Internet stream records instead of a card: an address, never beside a device.
TEST_F(DeviceOption, AStreamIsAnAddressAndTheOnlySource) {
    const struct {
        std::vector<std::string> args;
        const char* parseError;
        const char* problem;
    } cases[] = {
        {{"--headless", "--capture-url", "http://127.0.0.1:8000/live.mp3"}, "", ""},
        {{"--headless", "--capture-url", "radio.example/live"},
         "--capture-url: 'radio.example/live' is not an address (http://..., https://...)",
         ""},
        {{"--capture-url", "http://127.0.0.1/x"}, "these options need --headless (see --help)", ""},
        {{"--headless", "--capture-url", "http://127.0.0.1/x", "--capture-device", "1"},
         "",
         "--capture-device and --capture-url: choose one recording source"},
    };
    for (const auto& c : cases) {
        const ParseResult parsed = parseCommandLine(c.args);
        EXPECT_EQ(parsed.error, c.parseError);
        if (parsed.error.empty()) {
            EXPECT_EQ(validateAgainstSystem(parsed.commandLine), c.problem);
        }
    }
    EXPECT_EQ(*parseCommandLine({"--headless", "--capture-url", "https://a/b.m3u8"})
                   .commandLine.captureUrl,
              "https://a/b.m3u8");
}

}  // namespace
