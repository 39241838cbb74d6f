#pragma once

#include <memory>

#include "platform/mixer/mixer_driver.h"

namespace qv::platform {

// The mixers of the devices the program records: the sound server's sources
// when the waveform-audio layer runs on the sound server, else the ALSA cards.
std::shared_ptr<MixerDriver> makeSystemMixerDriver();

}  // namespace qv::platform
