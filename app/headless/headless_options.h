#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wave/wave_types.h"

namespace platform {
class WaveDriver;
}

// What the command line asks for.
struct CommandLine {
    enum class Mode { window, headless, listDevices, help, version };
    Mode mode = Mode::window;
    std::optional<double> delaySeconds;
    // As given: an index (-1 the default), a device's own name or its description.
    std::optional<std::string> captureDevice;
    std::optional<std::string> playbackDevice;
    std::optional<std::string> captureUrl;  // --capture-url: an Internet stream records
    std::optional<std::string> saveFile;
    bool noPlayback = false;
    // A lost sound device ends the run with status 3 instead of waiting for it.
    bool exitOnDeviceLoss = false;
    std::optional<double> durationSeconds;
    std::optional<std::string> settingsFile;
    std::optional<std::string> controlSocket;  // --control PATH
    std::optional<std::string> preset;         // --preset NAME
};

struct ParseResult {
    CommandLine commandLine;
    std::string error;  // one line naming the problem; empty when the line is fine
};

// Parses the arguments (without the program name). Checks the form of each
// value; device indices and the save path are checked against the machine by
// validateAgainstSystem.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// A device the command line chose: its index now and its own name (empty for
// the default and for a driver without names).
struct DeviceChoice {
    int index = -1;
    std::string deviceName;
};

// The device `text` names: a whole number is an index (-1 to the last),
// other text the device's own name or else its description. nullopt when
// there is none.
std::optional<DeviceChoice> resolveDevice(platform::WaveDriver& driver,
                                          platform::WaveDirection direction,
                                          const std::string& text);

// The problem with devices or the save path, or empty. Runs before any device opens.
std::string validateAgainstSystem(const CommandLine& commandLine);

std::string usageText();
