/*
 * Checks, with an ALSA configuration that defines no PCM, that the driver's mapper open fails for
 * capture and playback, both as a format query and as a real open, that ALSA prints nothing to
 * stderr meanwhile, and that the driver's error text names the missing "default" PCM.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/wave/alsa_wave_driver.h"

namespace {

using namespace platform;

// ALSA as on a machine without any sound device: a configuration that defines
// no PCM, not even "default".
class AlsaWithoutDevices : public ::testing::Test {
  protected:
    // Runs once before the suite's tests, so each driver made below reads the empty configuration;
    // the last argument of setenv replaces any value already set.
    static void SetUpTestSuite() {
        const std::string path = ::testing::TempDir() + "qv_no_devices.conf";
        std::ofstream(path) << "# no devices\n";
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
};

TEST_F(AlsaWithoutDevices, LibraryMessagesGoIntoTheErrorTextNotToStderr) {
    AlsaWaveDriver driver;
    for (const auto direction : {WaveDirection::capture, WaveDirection::playback}) {
        // Each direction is tried with the query flag and with no flags: four opens in all.
        for (const std::uint32_t flags : {WAVE_FORMAT_QUERY, 0u}) {
            WaveOpenRequest request;
            request.direction = direction;
            request.deviceId = WAVE_MAPPER;
            request.flags = flags;
            std::unique_ptr<WaveStream> stream;
            ::testing::internal::CaptureStderr();
            // Only this open is inside the capture, so any stderr text comes from it.
            const MmResult result = driver.open(request, stream);
            const std::string printed = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(result, MMSYSERR_NOERROR);
            EXPECT_EQ(printed, "") << "the library's own text reached stderr";
            const std::string text = driver.errorText(result);
            EXPECT_NE(text.find("default"), std::string::npos) << text;  // the PCM ALSA lacks
        }
    }
}

}  // namespace
