/*
 * Chooses the driver the program uses. An installed driver wins; otherwise a system driver is
 * built once, on the first call that finds none installed, and then cached. Installing nullptr
 * falls back to that cached driver.
 */
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/wave/alsa_wave_driver.h"
#include "platform/wave/pulse_wave_driver.h"
#include "platform/wave/wave_driver.h"

namespace platform {
namespace {

// A local server answers within milliseconds; a box without one refuses at once.
constexpr auto kServerProbeTimeout = std::chrono::milliseconds(500);

struct Registry {
    std::mutex mutex;
    std::shared_ptr<WaveDriver> installed;
    std::shared_ptr<WaveDriver> system;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::shared_ptr<WaveDriver> makeSystemWaveDriver() {
    // An unset variable, or any value other than "pulse" or "alsa", leads to the server probe.
    const char* forced = std::getenv("QUILLANVERO_WAVE_DRIVER");
    const std::string choice = forced != nullptr ? forced : "";
    if (choice == "pulse") {
        return makePulseWaveDriver();
    }
    if (choice == "alsa") {
        return makeAlsaWaveDriver();
    }
    return soundServerAnswers(kServerProbeTimeout) ? makePulseWaveDriver() : makeAlsaWaveDriver();
}

std::shared_ptr<WaveDriver> waveDriver() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.installed) {
        return r.installed;
    }
    // The system driver is built under the lock, so concurrent first calls share one driver,
    // though each waits for the probe.
    if (!r.system) {
        r.system = makeSystemWaveDriver();
    }
    return r.system;
}

void setWaveDriver(std::shared_ptr<WaveDriver> driver) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.installed = std::move(driver);
}

}  // namespace platform
