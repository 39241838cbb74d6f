#pragma once

#include <string>
#include <vector>

#include "platform/wave/pulse_connection.h"
#include "platform/wave/wave_types.h"

namespace platform {

// A sound-server device: its name (stable across restarts of the server) and
// the description people see.
struct PulseDeviceEntry {
    std::string name;
    std::string description;
};

// The server's sources (monitors of sinks included) or sinks, the server's
// default first, the others in the server's order. False, with libpulse's
// reason, when the server does not answer in time.
bool readPulseDevices(PulseConnection& connection, WaveDirection direction,
                      std::vector<PulseDeviceEntry>& devices, std::string& reason);

}  // namespace platform
