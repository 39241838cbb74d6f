#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session/delay_presets.h"
#include "app/session/session_settings.h"
#include "audio/delay/delay_line.h"
#include "audio/format/mm_result.h"

class unaMsAcm;
class unaWaveInDevice;
class unaWaveOutDevice;
class unaWaveMixerDevice;
class unaWaveResampler;
class unaRiffStream;
class unaAbstractStream;
class unaMsAcmStreamDevice;
struct RoadPacing;

namespace platform {
class DeviceWatch;
}

// One entry of a device list: the product name and the device index + 10
// (the mapper, index -1, carries 9), with the device's own name (empty for
// the mapper), which stays when indexes change.
struct DeviceEntry {
    std::string name;
    int data = 9;
    std::string deviceName;
    int deviceIndex() const { return data - 10; }
};

// What the window enables; every field follows the devices' open state.
struct ActionStates {
    bool openIn = true, closeIn = false, chooseIn = true;
    bool recordingControls = true;  // recording list and the WAV file option
    bool openOut = true, closeOut = false, chooseOut = true, playbackList = true;
    bool delayControls = true;  // delay edit and slider (live while recording too)
    bool operator==(const ActionStates&) const = default;
};

// The delay session: owns the audio graph and runs the delay. Capture feeds a
// resampler whose chunks pile up in a delay stream until a one-shot timer,
// armed with the delay, opens the mixer and the playback device; from then on
// the mixer drains the stream in real time. Widget-free: the main window, the
// headless mode and the tests all drive it.
class DelaySession : public QObject {
    Q_OBJECT

  public:
    explicit DelaySession(QObject* parent = nullptr);
    ~DelaySession() override;

    // Builds the permanent nodes and the device lists from the configuration,
    // and watches the devices: the lists follow the devices that come and go.
    void buildDeviceGraph();
    // Stops playback and recording when running, then frees the nodes.
    void releaseDeviceGraph();

    SessionSettings& config() { return config_; }
    const SessionSettings& config() const { return config_; }

    const std::vector<DeviceEntry>& playbackEntries() const { return playbackEntries_; }
    const std::vector<DeviceEntry>& captureEntries() const { return captureEntries_; }
    int playbackSelection() const { return playbackSelection_; }
    int captureSelection() const { return captureSelection_; }
    // A list's selection changed to entry (the configuration keeps its index
    // and its device's own name).
    void selectPlaybackEntry(int entry);
    void selectCaptureEntry(int entry);
    // Reads the device lists again, keeping each choice (by name when the
    // chosen device has one and is there). Emits deviceListsChanged.
    void refreshDeviceLists();

    // Pass-through ("record and play directly"); on at every start.
    bool passThrough = true;

    // Start recording and the delay of `seconds`.
    void startRecording(double seconds);
    // The delay from now on, also while recording (the edit's rules apply):
    // playing, the line heads for it at once; waiting, the countdown and the
    // opening of playback follow it. Answers the delay set.
    double setDelay(double seconds);
    // The delay last set (or started with).
    double delay() const { return delaySeconds_; }
    // How a new delay is reached while playing: at once (jump) or by playing
    // faster or slower, pitch kept (glide).
    void setChangeMode(DelayChangeMode mode);
    DelayChangeMode changeMode() const { return changeMode_; }
    // The delay has elapsed (or the user asked): open playback and the mixer.
    void startPlayback();
    void stopRecording();
    void stopPlayback();
    // One step of the countdown (the countdown timer's tick).
    void countdownStep();

    // Asks the user for a format through the installed chooser (only while
    // the side is closed); 0 when a format was chosen and applied.
    MMRESULT choosePlaybackFormat();
    MMRESULT chooseCaptureFormat();

    bool captureOpen() const;
    bool playbackOpen() const;
    // A device that went away while in use: the session says so once
    // (deviceLost), tries the same device again every second and carries on
    // by itself when it opens (recording: silence of the outage's length goes
    // into the delay and the WAV file; playback: the delay line re-locks).
    bool captureLost() const { return captureLost_; }
    bool playbackLost() const { return playbackLost_; }
    // "Recording device lost: REASON" / "Playback device lost: REASON".
    static QString deviceLostText(bool capture, const QString& reason);
    // Faults the listener hears, since the recording started.
    struct Faults {
        std::uint64_t captureOverruns = 0;    // the recording card's
        std::uint64_t playbackUnderruns = 0;  // the playback card's
        int outages = 0;                      // spans with a device gone
        double outageSeconds = 0.0;           // their total length (so far)
    };
    Faults faults() const;
    // The faults in one line, for the window's status tooltip.
    QString faultsText() const;
    ActionStates actionStates() const;
    int countdownSeconds() const { return countdown_; }
    const QString& countdownText() const { return countdownText_; }
    QString captureFormatText() const;
    QString playbackFormatText() const;

    // Meter positions 0..300 (left, right) of the last update.
    struct Meters {
        int inLeft = 0, inRight = 0, outLeft = 0, outRight = 0;
    };
    const Meters& meters() const { return meters_; }
    // "Mem: 1,234 KB" of the last update.
    const QString& memoryText() const { return memoryText_; }
    // Raw levels for the headless report.
    unsigned captureLevel(unsigned channel) const;
    unsigned playbackLevel(unsigned channel) const;

    // Timers, exposed for the window and the tests.
    QTimer& delayTimer() { return delayTimer_; }
    QTimer& countdownTimer() { return countdownTimer_; }
    QTimer& updateTimer() { return updateTimer_; }

    // The heard delay and the loop's figures while recording with pass-through
    // (after a stop: those of the last recording).
    std::optional<unaDelayLine::Statistics> delayStatistics() const;
    // Bytes waiting in the delay stream (0 when there is none).
    int delayStreamBytes() const;
    unaWaveInDevice* captureDevice() const { return capture_.get(); }
    unaWaveOutDevice* playbackDevice() const { return playback_.get(); }
    unaWaveMixerDevice* mixerDevice() const { return mixer_.get(); }
    unaRiffStream* wavWriter() const { return wavWriter_.get(); }

  signals:
    void countdownChanged(const QString& text);
    void devicesChanged();      // open states and action states
    void deviceListsChanged();  // the entries or the selections changed
    void metersUpdated();       // the update timer ran
    void statusMessage(const QString& text);
    // A device in use went away; `reason` in the device's own words.
    void deviceLost(bool capture, const QString& reason);
    void delayChanged(double seconds);  // setDelay changed the delay
    void playbackStarted();
    void recordingStopped();

  private:
    void onUpdateTick();
    // Notices a device that halted; run with every update tick.
    void watchDevices();
    void retryLostCapture();
    void beginOutage();
    void endOutageIfOver();
    void clearLosses();
    void fillDeviceList(std::vector<DeviceEntry>& entries, int& selection, int& storedId,
                        const std::string& storedName, bool playback);
    void freeRecordingObjects();
    void reportOpenFailure(const QString& which, const unaMsAcmStreamDevice& device,
                           MMRESULT result);
    void setCountdown(int seconds);
    std::unique_ptr<unaDelayLine> makeDelayLine(double seconds);
    // Chunk lengths and server latency for the recording about to start.
    void applyPacing(const RoadPacing& pacing);
    // Says once per recording that the set delay is shorter than the devices allow.
    void reportShortestDelay();

    SessionSettings config_;
    std::unique_ptr<unaMsAcm> codecRoot_;
    std::unique_ptr<unaWaveOutDevice> playback_;
    std::unique_ptr<unaWaveInDevice> capture_;
    std::unique_ptr<unaWaveMixerDevice> mixer_;
    std::unique_ptr<unaWaveResampler> resampler_;
    std::unique_ptr<unaRiffStream> wavWriter_;
    unaAbstractStream* delayStream_ = nullptr;  // owned by the mixer
    unaDelayLine* delayLine_ = nullptr;         // the same object, typed
    bool shortestReported_ = false;
    double delaySeconds_ = 0.0;
    DelayChangeMode changeMode_ = DelayChangeMode::jump;
    QElapsedTimer recordingClock_;  // since Start, for the countdown
    std::optional<unaDelayLine::Statistics> lastStatistics_;

    std::vector<DeviceEntry> playbackEntries_, captureEntries_;
    std::unique_ptr<platform::DeviceWatch> deviceWatch_;
    int playbackSelection_ = 0, captureSelection_ = 0;

    QTimer delayTimer_, countdownTimer_, updateTimer_;
    QTimer playbackRetryTimer_;  // while the playback device does not open
    QTimer captureRetryTimer_;   // while a lost recording device does not open
    bool captureLost_ = false, playbackLost_ = false;
    // Counts of the streams closed after a loss: a reopened one starts at 0.
    std::uint64_t overrunsBefore_ = 0, underrunsBefore_ = 0;
    int outages_ = 0;
    std::chrono::steady_clock::duration outageTime_{};
    std::optional<std::chrono::steady_clock::time_point> outageStart_;
    int countdown_ = 0;
    QString countdownText_ = QStringLiteral("...");
    Meters meters_;
    QString memoryText_;
};
