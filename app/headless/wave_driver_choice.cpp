/*
 * Builds a simulated sound driver with one recording device and one playback device, then installs
 * it as the process-wide wave driver. This happens either on request, or when an environment
 * variable starts with the simulated prefix. Any text after that prefix's colon goes to
 * parseSimulatedOptions. If parsing reports an error, the error text is returned and nothing is
 * installed. soundDevicesUsable asks whichever driver is installed at that moment to query-open
 * one capture stream and one playback stream.
 */
#include "app/headless/wave_driver_choice.h"

#include <cstdlib>
#include <memory>

#include "app/headless/simulated_options.h"
#include "platform/clock/platform_clock.h"
#include "platform/wave/simulated_wave_driver.h"

namespace {

constexpr const char* kSimulated = "simulated";

void installSimulatedDriver(const SimulatedOptions& options) {
    auto driver = std::make_shared<platform::SimulatedWaveDriver>();
    std::shared_ptr<platform::PlayedRecorder> recorder;
    // Both devices get the same recorder, or none at all when no record file was given.
    if (options.recordFile) {
        recorder = std::make_shared<platform::PlayedRecorder>(*options.recordFile);
    }
    platform::SimulatedDeviceConfig radio;
    radio.name = "Simulated radio";
    // A click period replaces the default sine on the recording side with a burst train.
    radio.signal = options.clickPeriod ? platform::makeBurstTrain(*options.clickPeriod)
                                       : platform::makeSine(440.0, 8000);
    radio.skewPpm = options.captureSkewPpm;
    radio.recorder = recorder;
    driver->addDevice(platform::WaveDirection::capture, radio);
    platform::SimulatedDeviceConfig tv;
    tv.name = "Simulated speakers";
    tv.skewPpm = options.playbackSkewPpm;
    tv.recorder = recorder;
    tv.keepPlayed = false;  // a program may run for hours
    driver->addDevice(platform::WaveDirection::playback, tv);
    // The clock's speed-up is only changed when a speed other than 1 was asked for, so the default
    // options leave the clock as it is.
    if (options.speed != 1.0) {
        platform::PlatformClock::setSpeedUp(options.speed);
    }
    platform::setWaveDriver(driver);
}

}  // namespace

void useSimulatedWaveDriver() {
    installSimulatedDriver(SimulatedOptions{});
}

std::string chooseWaveDriverFromEnvironment() {
    const char* choice = std::getenv("QUILLANVERO_WAVE_DRIVER");
    if (choice == nullptr) {
        return {};
    }
    const std::string text = choice;
    // The prefix test uses rfind at position 0, and the character right after the nine-letter word
    // must be a colon. So "simulated" and "simulated:x" pass, while "simulatedx" is ignored.
    // "simulated:" has size 10, so the options text is empty.
    if (text.rfind(kSimulated, 0) != 0 || (text.size() > 9 && text[9] != ':')) {
        return {};
    }
    const auto parsed = parseSimulatedOptions(text.size() > 10 ? text.substr(10) : "");
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    installSimulatedDriver(parsed.options);
    return {};
}

bool soundDevicesUsable() {
    const auto driver = platform::waveDriver();
    for (auto direction : {platform::WaveDirection::capture, platform::WaveDirection::playback}) {
        platform::WaveOpenRequest request;
        request.direction = direction;
        // The format-query flag only asks whether the default device would open, so no stream
        // comes back in `none`. The capture side is tried first, and the first failure returns
        // false.
        request.flags = platform::WAVE_FORMAT_QUERY;
        std::unique_ptr<platform::WaveStream> none;
        if (driver->open(request, none) != platform::MMSYSERR_NOERROR) {
            return false;
        }
    }
    return true;
}
