/*
 * Turns the program's arguments into a CommandLine and checks them in two stages. parseCommandLine
 * checks only the form of each value and stops at the first problem it meets.
 * validateAgainstSystem later checks device texts and the save path against the wave driver and
 * the file system. resolveDevice is used by that check and again by the runner when it picks
 * devices. usageText is the help the program prints.
 */
#include "app/headless/headless_options.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/wave/wave_driver.h"

namespace {

// Accepts only text that strtod consumes entirely and that is finite. errno is cleared first so
// that an ERANGE from this call alone rejects it. "2.5" gives 2.5; "2.5s" fails because end stops
// at 's'; "1e999" fails on ERANGE; "inf" and "nan" parse but fail isfinite.
bool parseNumber(const std::string& text, double& value) {
    // Needed: on "" strtod leaves end at the start, which equals c_str() + size(), so the empty
    // text would otherwise pass as 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Accepts whole decimal numbers from -1 to 1000000. "3" gives 3, while "-2" or "3a" give false.
// Text that is not such a number is therefore left to the name lookup in resolveDevice.
bool parseIndex(const std::string& text, int& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The upper bound also keeps the long within int range before the cast below.
    if (errno != 0 || end != text.c_str() + text.size() || parsed < -1 || parsed > 1000000) {
        return false;
    }
    value = int(parsed);
    return true;
}

// True when the file can be written: an existing writable file, or a new
// file in a writable folder.
bool canWrite(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    // A directory is refused even when it is writable, because the path must name a file.
    if (fs::is_directory(file, ec)) {
        return false;
    }
    // If exists() fails, ec is set and the result is false, so the path is then judged as a new
    // file by its folder.
    if (fs::exists(file, ec)) {
        return ::access(path.c_str(), W_OK) == 0;
    }
    // A bare name such as "out.wav" has an empty parent_path, so the current folder is checked
    // instead.
    fs::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

// Scans left to right. --help and --version return at once and ignore every later argument, so
// "--help --bogus" gives help with no error. Any other error returns at once with the CommandLine
// parsed so far. When several mode options are given, the last one wins.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    CommandLine& cl = result.commandLine;
    // Set by every option that only makes sense without a window. It is checked after the loop, so
    // order does not matter: "--delay 3 --headless" is accepted.
    bool headlessOption = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and advances i past it, so the value is
        // never read as an option. "--save --headless" therefore saves to a file named
        // "--headless".
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                result.error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            cl.mode = CommandLine::Mode::help;
            return result;
        } else if (arg == "--version") {
            cl.mode = CommandLine::Mode::version;
            return result;
        } else if (arg == "--list-devices") {
            cl.mode = CommandLine::Mode::listDevices;
        } else if (arg == "--headless") {
            cl.mode = CommandLine::Mode::headless;
        } else if (arg == "--delay") {
            double seconds;
            if (!value(text)) {
                return result;
            }
            // Only the form is checked here; zero and negative delays pass.
            if (!parseNumber(text, seconds)) {
                result.error = "--delay: '" + text + "' is not a number of seconds";
                return result;
            }
            cl.delaySeconds = seconds;
            headlessOption = true;
        } else if (arg == "--capture-device" || arg == "--playback-device") {
            if (!value(text)) {
                return result;
            }
            if (text.empty()) {
                result.error = arg + ": the device is empty (an index, a name or a description)";
                return result;
            }
            (arg == "--capture-device" ? cl.captureDevice : cl.playbackDevice) = text;
            headlessOption = true;
        } else if (arg == "--capture-url") {
            if (!value(text)) {
                return result;
            }
            // Only the presence of "://" is checked, not the scheme.
            if (text.find("://") == std::string::npos) {
                result.error =
                    "--capture-url: '" + text + "' is not an address (http://..., https://...)";
                return result;
            }
            cl.captureUrl = text;
            headlessOption = true;
        } else if (arg == "--save") {
            if (!value(text)) {
                return result;
            }
            if (text.empty()) {
                result.error = "--save: the file name is empty";
                return result;
            }
            cl.saveFile = text;
            headlessOption = true;
        } else if (arg == "--no-playback") {
            cl.noPlayback = true;
            headlessOption = true;
        } else if (arg == "--exit-on-device-loss") {
            cl.exitOnDeviceLoss = true;
            headlessOption = true;
        } else if (arg == "--duration") {
            double seconds;
            if (!value(text)) {
                return result;
            }
            // Zero is refused as well, so "--duration 0" is an error.
            if (!parseNumber(text, seconds) || seconds <= 0) {
                result.error = "--duration: '" + text + "' is not a positive number of seconds";
                return result;
            }
            cl.durationSeconds = seconds;
            headlessOption = true;
        } else if (arg == "--control" || arg == "--preset") {
            if (!value(text)) {
                return result;
            }
            if (text.empty()) {
                result.error = arg + (arg == "--control" ? ": the socket path is empty"
                                                         : ": the preset name is empty");
                return result;
            }
            (arg == "--control" ? cl.controlSocket : cl.preset) = text;
            headlessOption = true;
        } else if (arg == "--settings") {
            if (!value(text)) {
                return result;
            }
            cl.settingsFile = text;
        } else {
            result.error = "unknown option '" + arg + "' (see --help)";
            return result;
        }
    }
    // The error is set, but the result still carries the parsed mode and values.
    if (headlessOption && cl.mode != CommandLine::Mode::headless) {
        result.error = "these options need --headless (see --help)";
    }
    return result;
}

// A number is tried first and only as an index. "-1" is always in range, while a number at or past
// the count gives nullopt without trying it as a name. Any other text goes to findDevice.
std::optional<DeviceChoice> resolveDevice(platform::WaveDriver& driver,
                                          platform::WaveDirection direction,
                                          const std::string& text) {
    const int count = driver.deviceCount(direction);
    int index = 0;
    if (parseIndex(text, index)) {
        if (index >= count) {
            return std::nullopt;
        }
    } else if (const auto found = driver.findDevice(direction, text)) {
        index = *found;
    } else {
        return std::nullopt;
    }
    return DeviceChoice{index, driver.deviceName(direction, index)};
}

// Reports only the first problem, in this order: the capture device, the device-and-URL conflict,
// the playback device, then the save path. It asks its own driver instance.
std::string validateAgainstSystem(const CommandLine& cl) {
    const auto driver = platform::waveDriver();
    const auto checkDevice = [&](const std::optional<std::string>& text,
                                 platform::WaveDirection direction,
                                 const char* option) -> std::string {
        // An option that was not given keeps the stored device, so there is nothing to check.
        if (!text || resolveDevice(*driver, direction, *text)) {
            return {};
        }
        int index = 0;
        // Tells a bad index from an unknown name for the message. With 3 capture devices, "5"
        // gives "--capture-device: there is no device 5 (devices -1 to 2; see --list-devices)".
        if (parseIndex(*text, index)) {
            const int count = driver->deviceCount(direction);
            return std::string(option) + ": there is no device " + *text + " (devices -1 to " +
                   std::to_string(count - 1) + "; see --list-devices)";
        }
        return std::string(option) + ": no device is named '" + *text + "' (see --list-devices)";
    };
    std::string problem =
        checkDevice(cl.captureDevice, platform::WaveDirection::capture, "--capture-device");
    // Reached only when the capture device itself resolved.
    if (problem.empty() && cl.captureDevice && cl.captureUrl) {
        problem = "--capture-device and --capture-url: choose one recording source";
    }
    if (problem.empty()) {
        problem =
            checkDevice(cl.playbackDevice, platform::WaveDirection::playback, "--playback-device");
    }
    if (problem.empty() && cl.saveFile && !canWrite(*cl.saveFile)) {
        problem = "--save: cannot write '" + *cl.saveFile + "'";
    }
    return problem;
}

std::string usageText() {
    return "Usage: quillanvero [--settings FILE.ini]\n"
           "       quillanvero --headless [--delay SECONDS] [--capture-device DEVICE]\n"
           "                   [--capture-url URL]\n"
           "                   [--playback-device DEVICE] [--save FILE.wav] [--no-playback]\n"
           "                   [--duration SECONDS] [--exit-on-device-loss]\n"
           "                   [--settings FILE.ini] [--preset NAME] [--control SOCKET]\n"
           "       quillanvero --list-devices | --help | --version\n"
           "\n"
           "Delays the sound of a recording device (the radio) by 0.05 to 600 seconds and\n"
           "plays it on a playback device, so the commentary matches a later TV picture.\n"
           "Without options the program opens its window. --headless runs without a window\n"
           "with the stored settings; the options override them for this run. A DEVICE is\n"
           "an index, a name or a description as --list-devices prints them; -1 is the\n"
           "system default. SIGINT or SIGTERM stops it cleanly.\n"
           "A sound device that goes away is said on stderr and tried again every second;\n"
           "the delay resumes by itself when it comes back. With --exit-on-device-loss the\n"
           "program ends with status 3 instead, for a service manager to restart it.\n"
           "--capture-url records an Internet stream instead of a sound card: an Icecast or\n"
           "Shoutcast stream over HTTP(S) (MP3, AAC, Ogg Vorbis or Opus) or an HLS playlist.\n"
           "Its station and title are printed as they change; when it drops out it is\n"
           "tried again after 1, 2, 4 ... 30 s, and the gap is silence of its length.\n"
           "\n"
           "While it runs, lines on standard input (or sent to the --control socket) change\n"
           "the delay: +0.1, -0.01 (steps), =12.35 (a delay), heard / seen (tap to sync),\n"
           "preset NAME, glide / jump (how a new delay is reached). Each is answered with\n"
           "\"target 2.50 s\". On a terminal the arrow keys nudge: left/right 0.1 s,\n"
           "up/down 1 s, with Shift 0.01 s; Esc cancels a tap.\n"
           "\n"
           "Environment:\n"
           "  QUILLANVERO_WAVE_DRIVER=simulated[:OPTIONS]  simulated sound cards instead of\n"
           "      the system's; OPTIONS, comma-separated:\n"
           "      capture-skew=PPM, playback-skew=PPM  the cards' clocks run this much fast\n"
           "      speed=FACTOR     the audio clock runs FACTOR times real time\n"
           "      clicks=PERIOD    the recording card makes a 5 ms 1 kHz burst every PERIOD s\n"
           "      record=FILE.wav  everything played, from the moment recording started\n"
           "                       (silence before playback): sample n was heard\n"
           "                       n / (rate x (1 + playback skew)) s after recording began\n";
}
