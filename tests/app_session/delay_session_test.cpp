/*
 * Exercises DelaySession against a SimulatedWaveDriver that the fixture installs through
 * ScopedWaveDriver: device lists headed by a default entry, stored indices and names, devices that
 * arrive, the countdown, delay and retry timers, live delay changes, opening failures and their
 * retries, saving to a WAV file, and devices lost and regained. Most tests call buildDeviceGraph
 * first, then startRecording, and reach playback through startPlayback or the delay timer.
 * Asynchronous outcomes are awaited through QSignalSpy with generous time limits.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <filesystem>

#include "app/session/delay_session.h"
#include "audio/riff/riff_stream.h"
#include "audio/software/mixer_device.h"
#include "audio/wave/wave_in_device.h"
#include "platform/wave/simulated_wave_driver.h"
#include "platform/wave/wav_reader.h"

using namespace platform;

namespace {

// deviceName is what a stored name is matched against, while name is the text shown in the lists.
SimulatedDeviceConfig device(const std::string& name, const std::string& deviceName = {}) {
    SimulatedDeviceConfig config;
    config.name = name;
    config.deviceName = deviceName;
    return config;
}

class Session : public ::testing::Test {
  protected:
    // Capture devices get a signal to record and a chosen open result, so a whole set of them can
    // be made to fail at open.
    void addDevices(int capture, int playback, MmResult captureResult = MMSYSERR_NOERROR) {
        for (int i = 0; i < capture; ++i) {
            SimulatedDeviceConfig c;
            c.name = "In " + std::to_string(i);
            c.openResult = captureResult;
            c.signal = makeSine(440, 8000);
            driver->addDevice(WaveDirection::capture, c);
        }
        for (int i = 0; i < playback; ++i) {
            SimulatedDeviceConfig p;
            p.name = "Out " + std::to_string(i);
            driver->addDevice(WaveDirection::playback, p);
        }
    }
    std::shared_ptr<SimulatedWaveDriver> driver = std::make_shared<SimulatedWaveDriver>();
    // Members are built in declaration order and destroyed in reverse, so the driver is installed
    // before session is built and stays installed until session has been destroyed.
    ScopedWaveDriver scoped{driver};
    DelaySession session;
};

TEST_F(Session, DeviceListsStartWithTheMapperAndClampStoredIndices) {
    // With no device installed, the capture list still holds the single default entry, and it is
    // selected.
    session.buildDeviceGraph();  // no device installed
    ASSERT_EQ(session.captureEntries().size(), 1u);
    EXPECT_EQ(session.captureEntries()[0].data, 9);
    EXPECT_EQ(session.captureSelection(), 0);

    // A second session is used because the fixture's session has already built its graph from an
    // empty driver.
    DelaySession three;
    addDevices(3, 3);
    // Both out-of-range ids are clamped: 7 and -5 each land on the last entry, 3, which is device
    // index 2.
    three.config().captureDeviceId = 7;
    three.config().playbackDeviceId = -5;
    three.buildDeviceGraph();
    ASSERT_EQ(three.captureEntries().size(), 4u);
    EXPECT_EQ(three.captureSelection(), 3);
    EXPECT_EQ(three.captureEntries()[3].deviceIndex(), 2);
    EXPECT_EQ(three.captureEntries()[3].name, "In 2");
    EXPECT_EQ(three.playbackSelection(), 3);
}

// Each direction gets three devices whose deviceName equals their name, at indices 0 to 2.
TEST_F(Session, AStoredDeviceNameWinsOverItsIndexWhenTheDeviceIsThere) {
    for (const char* name : {"radio", "spare", "tv"}) {
        driver->addDevice(WaveDirection::capture, device(name, name));
        driver->addDevice(WaveDirection::playback, device(name, name));
    }
    const struct {
        const char* what;
        int storedId;
        const char* storedName;
        int selection;  // entry; the mapper is entry 0
        int keptId;
    } cases[] = {
        {"the name moved to another index", 0, "tv", 3, 2},
        {"the name is gone: the index holds", 1, "unplugged", 2, 1},
        {"no name (an older file): the index holds", 0, "", 1, 0},
        {"the default", -1, "", 0, -1},
    };
    // Traced: "tv" stored with index 0 is found at index 2, so entry 3 is selected and the id
    // becomes 2; "unplugged" is not found, so index 1 holds as entry 2; an empty name keeps index
    // 0 as entry 1; -1 stays the default entry 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DelaySession s;
        s.config().captureDeviceId = c.storedId;
        s.config().captureDeviceName = c.storedName;
        s.config().playbackDeviceId = c.storedId;
        s.config().playbackDeviceName = c.storedName;
        s.buildDeviceGraph();
        EXPECT_EQ(s.captureSelection(), c.selection);
        EXPECT_EQ(s.playbackSelection(), c.selection);
        EXPECT_EQ(s.config().captureDeviceId, c.keptId);
        EXPECT_EQ(s.config().playbackDeviceId, c.keptId);
        EXPECT_EQ(s.config().captureDeviceName, c.storedName);  // kept for when it comes back
    }
}

TEST_F(Session, ChoosingAnEntryKeepsItsDeviceNameAndRecordsThatDevice) {
    driver->addDevice(WaveDirection::capture, device("Line", "line"));
    SimulatedDeviceConfig radio = device("Radio", "radio");
    radio.signal = makeSine(440, 8000);
    driver->addDevice(WaveDirection::capture, radio);
    addDevices(0, 1);
    session.buildDeviceGraph();
    ASSERT_EQ(session.captureEntries().size(), 3u);
    EXPECT_EQ(session.captureEntries()[0].deviceName, "");  // the default has none
    EXPECT_EQ(session.captureEntries()[2].deviceName, "radio");
    // Selecting an entry stores both its device index and its deviceName, and the default entry
    // stores an empty name.
    session.selectCaptureEntry(2);
    EXPECT_EQ(session.config().captureDeviceId, 1);
    EXPECT_EQ(session.config().captureDeviceName, "radio");
    session.selectCaptureEntry(0);
    EXPECT_EQ(session.config().captureDeviceName, "");

    session.selectCaptureEntry(2);
    session.startRecording(0.5);
    ASSERT_TRUE(session.captureOpen());
    // The radio's device is busy now: the session opened it, not the line.
    std::unique_ptr<WaveStream> second;
    // Device 1 reports MMSYSERR_ALLOCATED because the session holds it, while device 0 can still
    // be opened.
    EXPECT_EQ(driver->open({WaveDirection::capture, 1, WaveFormat{}}, second), MMSYSERR_ALLOCATED);
    EXPECT_EQ(driver->open({WaveDirection::capture, 0, WaveFormat{}}, second), MMSYSERR_NOERROR);
    second.reset();
    session.stopRecording();
}

TEST_F(Session, ADeviceThatComesWhileRunningIsListedAndTheChoiceStays) {
    driver->addDevice(WaveDirection::playback, device("TV", "tv"));
    addDevices(1, 0);
    session.config().playbackDeviceName = "tv";
    session.buildDeviceGraph();
    ASSERT_EQ(session.playbackEntries().size(), 2u);
    // The spy is made before the device is added, so the deviceListsChanged notice cannot be
    // missed.
    QSignalSpy lists(&session, &DelaySession::deviceListsChanged);
    driver->addDevice(WaveDirection::playback, device("USB headset", "usb"));
    ASSERT_TRUE(lists.wait(5000));
    ASSERT_EQ(session.playbackEntries().size(), 3u);
    EXPECT_EQ(session.playbackEntries()[2].name, "USB headset");
    // The selection follows the stored name "tv" after the list has grown.
    EXPECT_EQ(session.playbackEntries()[session.playbackSelection()].deviceName, "tv");

    session.releaseDeviceGraph();  // no notice reaches a released session
    driver->addDevice(WaveDirection::playback, device("Late"));
    // processEvents delivers any queued notice; the list must still hold three entries.
    QCoreApplication::processEvents();
    EXPECT_EQ(session.playbackEntries().size(), 3u);
}

// startRecording(2.35) arms the delay timer for 2350 ms and starts the countdown at
// countdownStart(2.35) = 2; two countdownStep calls give "1 s." and "0 s.", and startPlayback,
// called here in place of the delay timer firing, shows "...".
TEST_F(Session, CountdownFromStartToPlayback) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    std::vector<std::string> texts;
    QObject::connect(&session, &DelaySession::countdownChanged,
                     [&texts](const QString& t) { texts.push_back(t.toStdString()); });
    session.startRecording(2.35);
    EXPECT_TRUE(session.captureOpen());
    EXPECT_EQ(session.delayTimer().interval(), 2350);
    EXPECT_TRUE(session.delayTimer().isActive());
    EXPECT_TRUE(session.actionStates().delayControls) << "the delay changes live";
    session.countdownStep();
    session.countdownStep();
    session.startPlayback();  // the delay timer fires
    EXPECT_EQ(texts, (std::vector<std::string>{"2 s.", "1 s.", "0 s.", "..."}));
    EXPECT_TRUE(session.playbackOpen());
    EXPECT_FALSE(session.countdownTimer().isActive());
    EXPECT_TRUE(session.updateTimer().isActive()) << "meters keep moving while playing";
    session.stopRecording();
    EXPECT_FALSE(session.playbackOpen());
    // After Stop, the recording can be started again.
    EXPECT_TRUE(session.actionStates().openIn);
}

// Ten seconds asked while thirty were being waited for re-arms the delay timer for what is left of
// ten; the countdown may already have dropped to "9 s.", so both texts are accepted.
TEST_F(Session, ANewDelayWhileWaitingMovesTheCountdownAndTheOpeningOfPlayback) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    session.startRecording(30);
    QSignalSpy changed(&session, &DelaySession::delayChanged);
    EXPECT_DOUBLE_EQ(session.setDelay(10.0), 10.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(session.delayTimer().isActive());
    EXPECT_LE(session.delayTimer().remainingTime(), 10000);
    EXPECT_GT(session.delayTimer().remainingTime(), 8000);
    EXPECT_TRUE(session.countdownText() == "10 s." || session.countdownText() == "9 s.")
        << session.countdownText().toStdString();
    // Shorter than the time already waited: playback opens at once.
    QSignalSpy started(&session, &DelaySession::playbackStarted);
    // 0.05 s is shorter than the time already waited, so playback must open without the full wait.
    session.setDelay(0.05);
    ASSERT_TRUE(started.wait(10000));
    EXPECT_TRUE(session.playbackOpen());
}

// Each asked delay goes through the same rules as the edit: 2.3456 becomes 2.346, 0 and -3 become
// 0.05, 700 becomes 600.
TEST_F(Session, ANewDelayWhilePlayingReachesTheDelayLineByTheEditsRules) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    session.startRecording(1.0);
    session.startPlayback();
    struct Case {
        double asked, set;
    };
    for (const Case c : {Case{2.5, 2.5}, Case{2.3456, 2.346}, Case{0.0, 0.05}, Case{-3, 0.05},
                         Case{700, 600}, Case{1.8, 1.8}}) {
        EXPECT_DOUBLE_EQ(session.setDelay(c.asked), c.set) << c.asked;
        EXPECT_DOUBLE_EQ(session.delay(), c.set) << c.asked;
    }
    // The spy is made after the loop, so only the repeat of 1.8 s is counted, and it must emit
    // nothing.
    QSignalSpy changed(&session, &DelaySession::delayChanged);
    session.setDelay(1.8);
    EXPECT_EQ(changed.count(), 0) << "the same delay is no change";
    // The line takes it on its next read.
    for (int i = 0; i < 200 && session.delayStatistics()->target != 1.8; ++i) {
        QSignalSpy ticks(&session, &DelaySession::metersUpdated);
        ticks.wait(100);
    }
    EXPECT_DOUBLE_EQ(session.delayStatistics()->target, 1.8);
}

// 0.5 s rounds to an even 0, so the countdown starts at "0 s."; nothing calls startPlayback, so
// the delay timer must open playback by itself.
TEST_F(Session, HalfASecondCountsFromZeroAndTheTimerFiresAlone) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    QSignalSpy started(&session, &DelaySession::playbackStarted);
    session.startRecording(0.5);
    EXPECT_EQ(session.countdownText(), "0 s.");
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(session.countdownText(), "...");
}

// Without pass-through, no delay timer is armed and nothing reaches the delay stream; three steps
// from "1 s." take the countdown through "0 s." and "-1 s." to "-2 s.".
TEST_F(Session, WithoutPassThroughOnlyCaptureRunsAndTheCountdownGoesNegative) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    session.passThrough = false;
    session.startRecording(1);
    EXPECT_FALSE(session.delayTimer().isActive());
    for (int i = 0; i < 3; ++i) {
        session.countdownStep();
    }
    EXPECT_EQ(session.countdownText(), "-2 s.");
    EXPECT_FALSE(session.playbackOpen());
    EXPECT_EQ(session.delayStreamBytes(), 0);
}

// Stop during the wait stops both timers and removes the stream from the mixer, so the next start
// arms them afresh from "5 s." with a single stream.
TEST_F(Session, StopDuringWaitingCancelsPlaybackAndTheNextStartWaitsAgain) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    session.startRecording(5);
    session.stopRecording();
    EXPECT_FALSE(session.captureOpen());
    EXPECT_FALSE(session.delayTimer().isActive());
    EXPECT_FALSE(session.countdownTimer().isActive());
    EXPECT_EQ(session.mixerDevice()->getStreamCount(), 0u);
    session.startRecording(5);
    EXPECT_TRUE(session.delayTimer().isActive());
    EXPECT_EQ(session.countdownText(), "5 s.");
    EXPECT_EQ(session.mixerDevice()->getStreamCount(), 1u);
}

// Every capture device fails to open with MMSYSERR_ALLOCATED, so the start must be undone in full
// and exactly one message given.
TEST_F(Session, FailedCaptureOpenUndoesTheStartAndSaysWhy) {
    addDevices(1, 1, MMSYSERR_ALLOCATED);
    session.buildDeviceGraph();
    QSignalSpy messages(&session, &DelaySession::statusMessage);
    session.startRecording(2);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages[0][0].toString().startsWith("Recording device: "));
    EXPECT_FALSE(session.captureOpen());
    EXPECT_FALSE(session.delayTimer().isActive());
    EXPECT_FALSE(session.countdownTimer().isActive());
    EXPECT_EQ(session.mixerDevice()->getStreamCount(), 0u);
    EXPECT_TRUE(session.actionStates().openIn);
    EXPECT_TRUE(session.actionStates().delayControls);
}

// The playback device is held open through the driver so the session's own open fails.
TEST_F(Session, PlaybackThatCannotOpenKeepsRecordingAndIsTriedAgain) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    // Another program holds the playback device for now.
    std::unique_ptr<WaveStream> holder;
    ASSERT_EQ(driver->open(WaveOpenRequest(WaveDirection::playback, 0, WaveFormat{}), holder),
              MMSYSERR_NOERROR);
    QSignalSpy messages(&session, &DelaySession::statusMessage);
    QSignalSpy started(&session, &DelaySession::playbackStarted);
    session.startRecording(0.2);
    ASSERT_TRUE(messages.wait(10000));
    EXPECT_TRUE(messages[0][0].toString().startsWith("Playback device: "));
    EXPECT_TRUE(session.captureOpen()) << "the recording (and its file) goes on";
    EXPECT_EQ(session.mixerDevice()->getStreamCount(), 1u);
    // Releasing the holder lets the session's next retry open playback.
    holder->close();
    holder.reset();
    ASSERT_TRUE(started.wait(10000)) << "playback is tried again";
    EXPECT_TRUE(session.playbackOpen());
    EXPECT_EQ(messages.count(), 1) << "the failure is said once, not at every try";
    session.stopRecording();
}

// The only playback device always fails to open, so the session keeps retrying until Stop.
TEST_F(Session, StopEndsTheTriesToOpenPlayback) {
    addDevices(1, 0);
    SimulatedDeviceConfig broken;
    broken.openResult = MMSYSERR_ALLOCATED;
    driver->addDevice(WaveDirection::playback, broken);
    session.buildDeviceGraph();
    session.startRecording(1);
    session.startPlayback();
    EXPECT_TRUE(session.captureOpen());
    session.stopRecording();
    QSignalSpy messages(&session, &DelaySession::statusMessage);
    // 1.5 s without a message shows that no retry ran after Stop.
    EXPECT_FALSE(messages.wait(1500)) << "no try after Stop";
    EXPECT_FALSE(session.captureOpen());
}

// Worked numbers: 8000 Hz, 16-bit mono is 16000 bytes a second, so 0.4 s is 6400 bytes; the check
// allows three 640-byte, 40 ms chunks less, 4480 bytes.
TEST_F(Session, DelayStreamHoldsTheDelayWhilePlaying) {
    addDevices(1, 1);
    session.config().playbackSampling = {8000, 16, 1};
    session.buildDeviceGraph();
    QSignalSpy started(&session, &DelaySession::playbackStarted);
    session.startRecording(0.4);
    ASSERT_TRUE(started.wait(10000));
    // One delay's worth of playback-format audio sits in the stream: 0.4 s of 16 kB/s.
    EXPECT_GE(session.delayStreamBytes(), 6400 - 3 * 640);
    session.stopRecording();
    EXPECT_EQ(session.delayStreamBytes(), 0);
}

// A 0.05 s delay is below what the devices can reach, so the message is waited for in up to 100
// waits of 200 ms each.
TEST_F(Session, ADelayShorterThanTheDevicesAllowIsSaidOnceAndNotAgainAfterStop) {
    addDevices(1, 1);
    session.buildDeviceGraph();
    QSignalSpy messages(&session, &DelaySession::statusMessage);
    session.startRecording(0.05);
    const auto said = [&messages] {
        int count = 0;
        for (const auto& m : messages) {
            count += m.at(0).toString().startsWith("The devices cannot delay less") ? 1 : 0;
        }
        return count;
    };
    for (int i = 0; i < 100 && said() == 0; ++i) {
        messages.wait(200);
    }
    ASSERT_EQ(said(), 1);
    session.stopRecording();  // its last update keeps the figures, not the message
    EXPECT_EQ(said(), 1);
}

// Over three seconds of settling, no too-short message may appear, and the heard delay must be
// within 5 ms of 0.15 s.
TEST_F(Session, AShortDelayGetsAChainSizedForItAndIsPlayedAtItsValue) {
    // 40 ms chunks with their cushion could not go below about 0.2 s.
    addDevices(1, 1);
    session.buildDeviceGraph();
    QSignalSpy messages(&session, &DelaySession::statusMessage);
    QSignalSpy started(&session, &DelaySession::playbackStarted);
    session.startRecording(0.15);
    ASSERT_TRUE(started.wait(10000));
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 3000) {
        messages.wait(100);
    }
    for (const auto& m : messages) {
        EXPECT_FALSE(m.at(0).toString().startsWith("The devices cannot delay less"))
            << m.at(0).toString().toStdString();
    }
    const auto stats = session.delayStatistics();
    ASSERT_TRUE(stats && stats->playing);
    EXPECT_NEAR(stats->heard, 0.15, 0.005);
    session.stopRecording();
}

// Without pass-through only capture runs, which is enough to fill the file.
TEST_F(Session, SavesTheRecordingAndCompletesItOnStop) {
    addDevices(1, 1);
    const auto file = std::filesystem::temp_directory_path() /
                      ("qv-session-" + std::to_string(::getpid()) + ".wav");
    session.config().saveToFile = true;
    session.config().captureFileName = file.string();
    session.buildDeviceGraph();
    session.passThrough = false;
    session.startRecording(1);
    ASSERT_NE(session.wavWriter(), nullptr);
    QSignalSpy ticks(&session, &DelaySession::countdownChanged);
    // The countdown's next tick comes after about a second of audio.
    ASSERT_TRUE(ticks.wait(10000));  // about a second of audio
    session.stopRecording();
    EXPECT_EQ(session.wavWriter(), nullptr);
    // The file must exceed its 44-byte header plus half a second of the default 44100 Hz, 4-byte
    // frames: 88244 bytes.
    EXPECT_GT(std::filesystem::file_size(file), 44u + 44100u * 4u / 2u);
    std::filesystem::remove(file);
}

// A device that goes away mid-delay and comes back: said once with its
// reason, the controls stay on, and the session carries on by itself.
TEST_F(Session, LostDevicesAreSaidOnceTriedAgainAndResumeByThemselves) {
    // Each pass installs its own driver for the loop body, so the device it removes and restores
    // belongs to that pass alone.
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "recording" : "playback");
        auto own = std::make_shared<SimulatedWaveDriver>();
        ScopedWaveDriver installed{own};
        SimulatedDeviceConfig in;
        in.signal = makeSine(440, 8000);
        own->addDevice(WaveDirection::capture, in);
        own->addDevice(WaveDirection::playback, {});
        const auto file = std::filesystem::temp_directory_path() /
                          ("qv-loss-" + std::to_string(::getpid()) + ".wav");
        DelaySession s;
        s.config().saveToFile = true;
        s.config().captureFileName = file.string();
        s.buildDeviceGraph();
        QSignalSpy started(&s, &DelaySession::playbackStarted);
        QSignalSpy lost(&s, &DelaySession::deviceLost);
        QSignalSpy messages(&s, &DelaySession::statusMessage);
        s.startRecording(1.0);
        ASSERT_TRUE(started.wait(10000));

        const auto direction = capture ? WaveDirection::capture : WaveDirection::playback;
        own->removeDevice(direction, 0);
        ASSERT_TRUE(lost.wait(5000));
        // deviceLost carries whether the recording side was lost and the driver's reason.
        EXPECT_EQ(lost[0][0].toBool(), capture);
        EXPECT_EQ(lost[0][1].toString(), "the device was unplugged");
        EXPECT_EQ(DelaySession::deviceLostText(capture, lost[0][1].toString()),
                  (capture ? "Recording device lost: " : "Playback device lost: ") +
                      lost[0][1].toString());
        EXPECT_TRUE(capture ? s.captureLost() : s.playbackLost());
        const ActionStates states = s.actionStates();
        // Stop stays enabled for the lost side while Start is off.
        EXPECT_TRUE(capture ? states.closeIn : states.closeOut) << "Stop stays on";
        EXPECT_FALSE(capture ? states.openIn : states.openOut);
        EXPECT_EQ(s.faults().outages, 1);

        QElapsedTimer outage;
        outage.start();
        // While the device is gone, the retries during these 1.5 s say nothing.
        EXPECT_FALSE(messages.wait(1500)) << "no word at the tries while it is gone";
        EXPECT_EQ(lost.count(), 1);
        own->restoreDevice(direction, 0);
        const QString back = capture ? "Recording device back" : "Playback device back";
        const auto said = [&] {
            for (const auto& message : messages) {
                if (message[0].toString() == back) {
                    return true;
                }
            }
            return false;
        };
        for (int i = 0; i < 10 && !said(); ++i) {
            messages.wait(1000);
        }
        ASSERT_TRUE(said());
        // The spy was made before the start, so every message of the run must be the return
        // notice.
        for (const auto& message : messages) {
            EXPECT_EQ(message[0].toString(), back)
                << "the only word after the loss: " << message[0].toString().toStdString();
        }
        EXPECT_FALSE(s.captureLost() || s.playbackLost());
        QSignalSpy ticks(&s, &DelaySession::metersUpdated);
        ASSERT_TRUE(ticks.wait(5000));  // some audio after the return
        ASSERT_TRUE(ticks.wait(5000));
        EXPECT_TRUE(s.captureOpen());
        EXPECT_TRUE(s.playbackOpen());
        const auto faults = s.faults();
        EXPECT_EQ(faults.outages, 1);
        // The outage lasted at least the 1.5 s wait, and the measured time adds at most five
        // seconds to the time observed here.
        EXPECT_GT(faults.outageSeconds, 1.0);
        EXPECT_LT(faults.outageSeconds, outage.elapsed() / 1000.0 + 5.0);
        s.stopRecording();
        if (capture) {
            // On the recording side, the outage is filled with silence frames.
            EXPECT_GT(s.captureDevice()->gapFrames(), 0u) << "the outage went in as silence";
        }
        WavContents contents;
        std::string error;
        ASSERT_TRUE(readWavFile(file.string(), contents, error)) << error;
        if (capture) {
            // The file's time line holds the outage: at least its silence is there.
            EXPECT_GE(contents.samples.size() / contents.format.channels,
                      s.captureDevice()->gapFrames());
        }
        std::filesystem::remove(file);
    }
}

// The retry ticks are pushed out of reach: only the driver's notice of the
// device's return (or of its server's return) can bring the device back.
TEST_F(Session, ALostDeviceComesBackOnTheDriversNoticeWithoutWaitingForATry) {
    // serverGone makes the driver's watch end together with the device, so the return must be
    // noticed through the server's return instead.
    struct Case {
        bool capture;
        bool serverGone;  // the watch itself ended with the device
    };
    for (const Case c :
         {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.capture ? "recording" : "playback") +
                     (c.serverGone ? ", server gone" : ", device unplugged"));
        auto own = std::make_shared<SimulatedWaveDriver>();
        ScopedWaveDriver installed{own};
        SimulatedDeviceConfig in;
        in.signal = makeSine(440, 8000);
        own->addDevice(WaveDirection::capture, in);
        own->addDevice(WaveDirection::playback, {});
        DelaySession s;
        s.buildDeviceGraph();
        // Both retry timers are pushed to an hour, far beyond the test's waits, so a retry cannot
        // bring the device back.
        s.playbackRetryTimer().setInterval(3'600'000);
        s.captureRetryTimer().setInterval(3'600'000);
        QSignalSpy started(&s, &DelaySession::playbackStarted);
        QSignalSpy lost(&s, &DelaySession::deviceLost);
        s.startRecording(0.5);
        ASSERT_TRUE(started.wait(10000));

        const auto direction = c.capture ? WaveDirection::capture : WaveDirection::playback;
        if (c.serverGone) {
            own->setWatchServerGone(true);
        }
        own->removeDevice(direction, 0);
        ASSERT_TRUE(lost.wait(5000));
        // The spy starts after the loss, so only messages about the return are counted.
        QSignalSpy messages(&s, &DelaySession::statusMessage);
        if (c.serverGone) {
            own->restoreDevice(direction, 0);  // heard by no watch
            // The server's return is the only notice the session gets in this case.
            own->setWatchServerGone(false);
        } else {
            own->restoreDevice(direction, 0);
        }
        const QString back = c.capture ? "Recording device back" : "Playback device back";
        const auto said = [&] {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const QList<QVariant>& m) { return m[0].toString() == back; });
        };
        for (int i = 0; i < 10 && !said(); ++i) {
            messages.wait(1000);
        }
        EXPECT_TRUE(said());
        EXPECT_FALSE(s.captureLost() || s.playbackLost());
        s.stopRecording();
    }
}

}  // namespace
