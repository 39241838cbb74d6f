#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/mixer/mixer_driver.h"
#include "platform/mixer/server_sources.h"

namespace qv::platform {

// The name of the waveform-audio capture device with that index, and how
// many there are: the mixer of a capture device is the source of that name.
struct CaptureDeviceNames {
    std::function<unsigned()> count;
    std::function<std::string(unsigned)> name;
};

// The recording-source dialog's mixers on a sound server: one mixer per
// recording source (named by its description), each with one destination,
// the recording line, whose own controls are the source's volume and mute
// and, when the source has ports, a choice among them; each port is a source
// line without controls of its own. Choosing a port sets it through the
// server. The layout is read once, at construction.
std::unique_ptr<MixerDriver> makeServerMixerDriver(std::shared_ptr<ServerSources> sources,
                                                   CaptureDeviceNames captureDevices);

}  // namespace qv::platform
