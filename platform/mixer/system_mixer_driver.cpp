/*
 * Picks the recording mixers by the waveform-audio driver in use. If that driver's name is not
 * "pulse", it uses the ALSA cards. Otherwise it uses the sound server's sources, which it matches
 * to capture devices by the wave driver's count and names.
 */
#include "platform/mixer/system_mixer_driver.h"

#include "platform/mixer/alsa_mixer_driver.h"
#include "platform/mixer/pulse_server_sources.h"
#include "platform/mixer/server_mixer_driver.h"
#include "platform/wave/wave_driver.h"

namespace qv::platform {

std::shared_ptr<MixerDriver> makeSystemMixerDriver() {
    const auto wave = ::platform::waveDriver();
    if (wave->name() != "pulse") {
        return makeAlsaMixerDriver();
    }
    CaptureDeviceNames captureDevices{
        [wave] { return unsigned(wave->deviceCount(::platform::WaveDirection::capture)); },
        [wave](unsigned i) {
            return wave->deviceName(::platform::WaveDirection::capture, int(i));
        }};
    return makeServerMixerDriver(makePulseServerSources(), std::move(captureDevices));
}

}  // namespace qv::platform
