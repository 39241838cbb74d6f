// Entry point: the window, or the headless mode for delay boxes without a screen.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/entry/window_program.h"
#include "app/headless/headless_options.h"
#include "app/headless/headless_runner.h"
#include "app/headless/wave_driver_choice.h"
#include "framework/core/object.h"

namespace {

// Printed, followed by a newline, in the version mode.
constexpr const char* kVersionLine = "quillanvero 1.0.10";

// A non-empty value in any one of the three variables counts as a screen; a set QT_QPA_PLATFORM
// counts whatever platform it names.
bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// simulateMissingDevices: started as `make run` does on a box without a screen,
// where a newcomer should see the program run rather than fail.
int runHeadless(int argc, char** argv, const CommandLine& commandLine,
                bool simulateMissingDevices) {
    // Only a core application is created: no widgets are built in this mode.
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals();
    const bool usable = soundDevicesUsable();
    // Only the fallback from window mode swaps in the simulated driver. An explicit headless run
    // with no usable device just warns and still starts the runner.
    if (!usable && simulateMissingDevices) {
        useSimulatedWaveDriver();
        std::cerr << "No sound device can be opened: running on simulated sound cards (a test "
                     "tone, nothing is heard)."
                  << std::endl;
    } else if (!usable) {
        std::cerr << "No sound device can be opened: check that a sound card (or PulseAudio/"
                     "PipeWire) is available, or set QUILLANVERO_WAVE_DRIVER=simulated to try "
                     "the program without one."
                  << std::endl;
    }
    HeadlessRunner runner(commandLine, std::cout, std::cerr);
    return runner.run();
}

}  // namespace

// The exit code is 0 for help, version and the device list; 2 for a bad command line, a bad
// wave-driver setting or a failed system check; 1 when the framework aborts silently; otherwise
// the running mode's own result.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parseCommandLine(args);
    if (!parsed.error.empty()) {
        std::cerr << "quillanvero: " << parsed.error << std::endl;
        return 2;
    }
    CommandLine& commandLine = parsed.commandLine;
    // The driver is chosen from the environment before any mode is dispatched, so even help exits
    // with code 2 on a bad setting.
    if (const std::string problem = chooseWaveDriverFromEnvironment(); !problem.empty()) {
        std::cerr << "quillanvero: " << problem << std::endl;
        return 2;
    }
    try {
        switch (commandLine.mode) {
            case CommandLine::Mode::help:
                std::cout << usageText();
                return 0;
            case CommandLine::Mode::version:
                std::cout << kVersionLine << std::endl;
                return 0;
            case CommandLine::Mode::listDevices:
                listDevices(std::cout);
                return 0;
            case CommandLine::Mode::headless: {
                const std::string problem = validateAgainstSystem(commandLine);
                if (!problem.empty()) {
                    std::cerr << "quillanvero: " << problem << std::endl;
                    return 2;
                }
                return runHeadless(argc, argv, commandLine, false);
            }
            case CommandLine::Mode::window:
                // Without a screen, window mode turns into headless mode with the stored settings
                // and skips validateAgainstSystem.
                if (!displayAvailable()) {
                    std::cerr << "No display: starting the headless mode with the stored "
                                 "settings (Ctrl+C stops it)."
                              << std::endl;
                    // The mode is changed on the very command line handed to the runner, so the
                    // runner receives a headless command line.
                    commandLine.mode = CommandLine::Mode::headless;
                    return runHeadless(argc, argv, commandLine, true);
                }
                return runWindowProgram(argc, argv, commandLine);
        }
    } catch (const unaSilentAbort&) {
        // The framework ran out of worker records: nothing to show.
    }
    // Reached only after unaSilentAbort, since every case of the switch returns.
    return 1;
}
