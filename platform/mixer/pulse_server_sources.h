#pragma once

#include <memory>

#include "platform/mixer/server_sources.h"

namespace qv::platform {

// The sources of the sound server that libpulse reaches (PulseAudio, or
// PipeWire's pulse server). Every call talks to the server afresh.
std::shared_ptr<ServerSources> makePulseServerSources();

}  // namespace qv::platform
