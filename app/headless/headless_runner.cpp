/*
 * Runs the delay session without a window and handles the process-level plumbing around it.
 * quitOnTerminationSignals makes the signal handlers write a byte to a non-blocking pipe that a
 * QSocketNotifier watches, so quitting happens in the event loop. run reads the settings, lays the
 * command line over them for this run, builds the device graph and prints the configuration. It
 * then turns session signals into lines on out and err, feeds stdin and an optional control socket
 * to a DelayControl, and blocks in the event loop. Afterwards it prints fault totals and
 * statistics, releases the devices and writes the settings back.
 */
#include "app/headless/headless_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "app/headless/control_inputs.h"
#include "app/headless/delay_control.h"
#include "app/session/stream_lines.h"
#include "app/session/delay_rules.h"
#include "app/session/delay_session.h"
#include "app/session/session_settings.h"
#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"
#include "framework/ini/ini_file.h"
#include "platform/wave/wave_driver.h"

namespace {

// Index 0 is the read end and index 1 the write end. Both stay -1 until quitOnTerminationSignals
// creates the pipe, which also makes a second call do nothing.
int g_signalPipe[2] = {-1, -1};

// Calls only write, which may be used in a signal handler. The pipe is non-blocking, so a full
// pipe drops the byte rather than stalling; one pending byte is enough to quit.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// selection must be a valid index into entries. The text reads "<index> (<entry name>)", followed
// by the device's own name when it has one.
std::string deviceName(const std::vector<DeviceEntry>& entries, int selection) {
    const DeviceEntry& entry = entries[size_t(selection)];
    std::string text = std::to_string(entry.deviceIndex()) + " (" + entry.name + ")";
    if (!entry.deviceName.empty()) {
        text += " " + entry.deviceName;
    }
    return text;
}

// 2.5 gives "2.50".
std::string twoDecimals(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// 2.5 gives "2.500".
std::string threeDecimals(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

void quitOnTerminationSignals() {
    // If the pipe already exists or pipe2 fails, no handlers are installed and the signals keep
    // their default action. O_CLOEXEC keeps the pipe out of child processes.
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Parented to the application instance, so it lives as long as the application does.
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drained[16];
        // Drains every pending byte so the notifier does not fire again; several signals that
        // arrive before the loop turns lead to a single quit.
        while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        QCoreApplication::quit();
    });
}

void listDevices(std::ostream& out) {
    const auto driver = platform::waveDriver();
    for (auto direction : {platform::WaveDirection::capture, platform::WaveDirection::playback}) {
        out << (direction == platform::WaveDirection::capture ? "Recording devices:\n"
                                                              : "Playback devices:\n");
        const int count = driver->deviceCount(direction);
        // Starts at -1 so the system default is listed too.
        for (int index = -1; index < count; ++index) {
            platform::WaveDeviceCaps caps;
            driver->deviceCaps(direction, index, caps);
            const std::string name = driver->deviceName(direction, index);
            char column[16];
            std::snprintf(column, sizeof column, "%4d  ", index);
            out << column << (name.empty() ? "-" : name) << "  " << caps.productName << "\n";
        }
    }
}

HeadlessRunner::HeadlessRunner(const CommandLine& commandLine, std::ostream& out, std::ostream& err)
    : commandLine_(commandLine), out_(out), err_(err) {}

int HeadlessRunner::run() {
    unaIniFile store(commandLine_.settingsFile.value_or(std::string()));
    const SessionSettings stored = readSessionSettings(store);

    DelaySession session;
    SessionSettings& config = session.config();
    config = stored;
    // The stored delay as the window's delay edit would hold it.
    const double storedDelay = delay_rules::onEditExit(double(stored.delayMs) / 1000.0).seconds;
    double delay = storedDelay;
    // Precedence for the starting delay is stored, then --delay, then --preset, so a preset wins
    // over --delay.
    if (commandLine_.delaySeconds) {
        delay = delay_rules::onEditExit(*commandLine_.delaySeconds).seconds;
    }
    DelayPresets presets = readDelayPresets(store);
    if (commandLine_.preset) {
        const auto preset = presets.find(*commandLine_.preset);
        // An unknown preset ends the run with status 2 before recording starts.
        if (!preset) {
            err_ << "--preset: no preset named \"" << *commandLine_.preset
                 << "\" in the settings' [presets]" << std::endl;
            return 2;
        }
        delay = preset->seconds;
    }
    session.setChangeMode(readDelayChangeMode(store));
    const auto driver = platform::waveDriver();
    if (commandLine_.captureDevice) {
        // A text that does not resolve leaves the stored device in place, with no message here.
        if (const auto choice = resolveDevice(*driver, platform::WaveDirection::capture,
                                              *commandLine_.captureDevice)) {
            config.captureDeviceId = choice->index;
            config.captureDeviceName = choice->deviceName;
        }
    }
    if (commandLine_.playbackDevice) {
        if (const auto choice = resolveDevice(*driver, platform::WaveDirection::playback,
                                              *commandLine_.playbackDevice)) {
            config.playbackDeviceId = choice->index;
            config.playbackDeviceName = choice->deviceName;
        }
    }
    if (commandLine_.captureUrl) {
        config.captureUrl = *commandLine_.captureUrl;
    }
    if (commandLine_.saveFile) {
        // Without --save, saveToFile keeps its stored value.
        config.saveToFile = true;
        config.captureFileName = *commandLine_.saveFile;
    }
    // Must be set before buildDeviceGraph, which builds the graph.
    session.passThrough = !commandLine_.noPlayback;
    session.buildDeviceGraph();

    out_ << "Recording device: "
         << (config.captureUrl.empty()
                 ? deviceName(session.captureEntries(), session.captureSelection())
                 : "Internet stream " + config.captureUrl)
         << "\n"
         << "Recording format: " << session.captureFormatText().toStdString() << "\n"
         << "Playback device: "
         << deviceName(session.playbackEntries(), session.playbackSelection()) << "\n"
         << "Playback format: " << session.playbackFormatText().toStdString() << "\n"
         << "Delay: " << twoDecimals(delay) << " s\n"
         << "Playback: " << (session.passThrough ? "on" : "off") << "\n"
         << "Saving to: " << (config.saveToFile ? config.captureFileName : "(not saving)")
         << std::endl;

    // The lambdas capture this by reference. They only run inside exec below, while this stack
    // frame is still alive.
    int status = 0;
    QObject::connect(&session, &DelaySession::countdownChanged, this,
                     [this](const QString& text) { out_ << text.toStdString() << std::endl; });
    QObject::connect(&session, &DelaySession::playbackStarted, this,
                     [this] { out_ << "playing" << std::endl; });
    QObject::connect(&session, &DelaySession::statusMessage, this,
                     [this, &status](const QString& m) {
                         err_ << m.toStdString() << std::endl;
                         // Without a recording device there is nothing to delay; a
                         // playback device is tried again while the recording goes on.
                         if (m.startsWith(QStringLiteral("Recording device: "))) {
                             status = 1;
                             QCoreApplication::quit();
                         }
                     });
    QObject::connect(&session, &DelaySession::deviceLost, this,
                     [this, &status](bool capture, const QString& reason) {
                         err_ << DelaySession::deviceLostText(capture, reason).toStdString()
                              << std::endl;
                         // Without the flag, the loss is only reported and the run goes on.
                         if (commandLine_.exitOnDeviceLoss) {
                             status = 3;
                             QCoreApplication::quit();
                         }
                     });
    // Kept for the whole run and passed to streamLines on each change, so what earlier reports
    // printed carries into later ones.
    StreamShown streamShown;
    QObject::connect(&session, &DelaySession::streamChanged, this, [this, &session, &streamShown] {
        if (const auto report = session.streamReport()) {
            const StreamLines lines = streamLines(*report, streamShown);
            for (const auto& line : lines.info) {
                out_ << line << std::endl;
            }
            for (const auto& line : lines.notices) {
                err_ << line << std::endl;
            }
        }
    });
    QTimer levels;
    levels.setInterval(1000);
    // The change latency is printed once per new change: when stats->changes goes from 0 to 1 it
    // appears on one tick, and later ticks stay quiet until the count grows again.
    std::uint64_t changesShown = 0;
    QObject::connect(&levels, &QTimer::timeout, this, [this, &session, &changesShown] {
        out_ << "levels: in " << session.captureLevel(0) << " " << session.captureLevel(1)
             << "  out " << session.playbackLevel(0) << " " << session.playbackLevel(1);
        if (const auto stats = session.delayStatistics(); stats && stats->playing) {
            out_ << "  heard " << threeDecimals(stats->heard) << " s";
            if (stats->changing) {
                out_ << " (changing to " << threeDecimals(stats->target) << " s)";
            }
            if (stats->changes != changesShown) {
                changesShown = stats->changes;
                // The value is in seconds, shown as rounded milliseconds: 0.1234 prints as 123.
                out_ << "  change heard " << int(std::lround(stats->changeHeardAfter * 1000.0))
                     << " ms after the request";
            }
        }
        out_ << std::endl;
    });
    QTimer duration;
    duration.setSingleShot(true);
    // PreciseTimer keeps the stop close to the requested millisecond.
    duration.setTimerType(Qt::PreciseTimer);
    QObject::connect(&duration, &QTimer::timeout, QCoreApplication::instance(),
                     &QCoreApplication::quit);

    DelayControl control(session, std::move(presets), out_, err_);
    // Lines from stdin and from the socket both go through the same DelayControl, and only the
    // answer text is passed back; Esc from the terminal cancels a pending tap.
    ControlInputs inputs([&control](std::string_view line) { return control.handle(line).text; },
                         [&control] { control.cancelTap(); });
    if (commandLine_.controlSocket) {
        // Listening happens before recording starts, so a bad socket path ends the run with status
        // 2 without starting a recording.
        const std::string problem =
            inputs.listen(QString::fromStdString(*commandLine_.controlSocket));
        if (!problem.empty()) {
            err_ << "--control: cannot listen on '" << *commandLine_.controlSocket
                 << "': " << problem << std::endl;
            return 2;
        }
    }

    // If capture failed to open, statusMessage has already printed the reason and set status.
    session.startRecording(delay);
    if (!session.captureOpen()) {
        return 1;  // the status message has said why
    }
    // Standard input is only read once recording is open.
    inputs.readStandardInput();
    levels.start();
    if (commandLine_.durationSeconds) {
        // Seconds are converted to milliseconds with truncation: 1.5 becomes 1500.
        duration.start(int(*commandLine_.durationSeconds * 1000.0));
    }
    // Blocks until quit comes from a signal, the duration timer, a failed recording device, or a
    // lost device with --exit-on-device-loss.
    QCoreApplication::exec();

    // What the listener would notice: the sound cards' own over- and underruns
    // (each a gap), audio the playback side had no room for, and the outages
    // of a device that went away.
    const DelaySession::Faults faults = session.faults();
    // A side without a device is left out of the totals.
    if (session.captureDevice() != nullptr) {
        out_ << "recording: " << faults.captureOverruns << " overruns at the sound card"
             << std::endl;
    }
    if (const unaWaveOutDevice* playback = session.playbackDevice()) {
        out_ << "playback: " << faults.playbackUnderruns << " underruns at the sound card, "
             << playback->inOverflowBytes() << " bytes dropped at its input" << std::endl;
    }
    out_ << "outages: " << faults.outages << ", " << twoDecimals(faults.outageSeconds)
         << " s in all" << std::endl;
    if (const auto report = session.streamReport()) {
        out_ << "stream drop-outs: " << report->gaps << ", " << twoDecimals(report->gapSeconds)
             << " s of silence in all" << std::endl;
    }
    if (const auto stats = session.delayStatistics(); stats && stats->playing) {
        out_ << "heard delay: smallest " << threeDecimals(stats->smallest) << " s, largest "
             << threeDecimals(stats->largest) << " s, mean " << threeDecimals(stats->mean) << " s, "
             << stats->corrections << " corrections" << std::endl;
    }
    session.releaseDeviceGraph();  // playback, then recording: the WAV file is completed
    // The options were for this run only; a delay changed while it ran is kept,
    // as the window keeps the last one set.
    writeSessionSettings(store, stored, control.changed() ? session.delay() : storedDelay);
    // status is 0 unless a signal handler above changed it.
    out_ << "stopped" << std::endl;
    return status;
}
