/*
 * Checks how the main window drives the delay session: capture, the countdown to playback, the
 * heard delay, meters, control states, device lists and the WAV file written on close. Starting
 * follows one path. The delay is set in the edit and committed by CurrencysExit, then ac_openIn is
 * triggered. The session then opens capture and arms its delay timer, and that timer's timeout
 * opens playback. Tests fire these timers by hand through the fixture, or wait on session signals
 * with QSignalSpy when real time has to pass.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include "app/main_window/delay_edit.h"
#include "audio/wave/wave_in_device.h"
#include "main_window_fixture.h"
#include "platform/wave/capture_signal.h"

namespace {

class SessionBinding : public MainWindowTest {
  protected:
    SessionBinding() {
        addDevices(platform::WaveDirection::capture, 1);
        addDevices(platform::WaveDirection::playback, 1);
    }

    void startWithDelay(double seconds) {
        child<DelayEdit>("Currencys")->setValue(seconds);
        window().CurrencysExit();
        child<QAction>("ac_openIn")->trigger();
    }

    QString countdown() { return child<QLabel>("Ldesseg")->text(); }
};

TEST_F(SessionBinding, CountdownStepsUntilTheDelayStartsPlayback) {
    createWindow();
    EXPECT_EQ(countdown(), QStringLiteral("..."));
    startWithDelay(2.35);
    DelaySession& session = window().session();
    ASSERT_TRUE(session.captureOpen());
    EXPECT_TRUE(session.delayTimer().isActive());
    // 2.35 s arms the delay timer at 2350 ms. The countdown shows whole seconds: 2 at start, then
    // 1 and 0 on each countdown tick.
    EXPECT_EQ(session.delayTimer().interval(), 2350);
    EXPECT_EQ(countdown(), QStringLiteral("2 s."));
    for (const char* expected : {"1 s.", "0 s."}) {
        fire(session.countdownTimer());
        EXPECT_EQ(countdown(), QString::fromLatin1(expected));
    }
    fire(session.delayTimer());
    // The delay timer's timeout opens playback, stops the countdown and resets the label to "...".
    EXPECT_EQ(countdown(), QStringLiteral("..."));
    EXPECT_TRUE(session.playbackOpen());
    EXPECT_FALSE(session.countdownTimer().isActive());
}

// Start takes no focus, so it can read a value the edit's rules have not seen.
TEST_F(SessionBinding, StartHoldsAnUncheckedValueToTheEditRules) {
    struct Case {
        double value;
        int intervalMs;
    };
    for (const Case& c :
         {Case{6000, 600000}, Case{3e6, 600000}, Case{0, 50}, Case{-2, 50}, Case{2.3456, 2346}}) {
        createWindow();
        child<DelayEdit>("Currencys")->setValue(c.value);
        child<QAction>("ac_openIn")->trigger();
        EXPECT_TRUE(window().session().delayTimer().isActive()) << c.value;
        EXPECT_EQ(window().session().delayTimer().interval(), c.intervalMs) << c.value;
        child<QAction>("ac_closeIn")->trigger();
        // Each case gets a fresh window so no value is carried over from the one before.
        destroyWindow();
    }
}

TEST_F(SessionBinding, HalfSecondDelayPlaysBeforeTheFirstCountdownStep) {
    createWindow();
    QSignalSpy started(&window().session(), &DelaySession::playbackStarted);
    QStringList shown;
    QObject::connect(&window().session(), &DelaySession::countdownChanged,
                     [&shown](const QString& text) { shown.push_back(text); });
    startWithDelay(0.5);
    ASSERT_TRUE(started.wait(10000));
    // With 0.5 s, only "0 s." is shown before playback starts, and then the label returns to
    // "...".
    EXPECT_EQ(shown, (QStringList{QStringLiteral("0 s."), QStringLiteral("...")}));
}

TEST_F(SessionBinding, TheHeardDelayShowsBesideTheSetOneWhilePlaying) {
    createWindow();
    auto* heard = child<QLabel>("heardDelay");
    EXPECT_EQ(heard->text(), QStringLiteral("-"));
    QSignalSpy started(&window().session(), &DelaySession::playbackStarted);
    startWithDelay(0.5);
    ASSERT_TRUE(started.wait(10000));
    const auto measured = [&] {
        QString text = heard->text();
        text.chop(2);  // " s"
        bool ok = false;
        const double value = window().locale().toDouble(text, &ok);
        // An unparsable label counts as -1, so the wait below goes on until a real figure appears.
        return ok ? value : -1.0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return measured() > 0; }, 10000))
        << heard->text().toStdString();
    // The measured delay must be within 20 ms of the 0.5 s that was set.
    EXPECT_NEAR(measured(), 0.5, 0.02);
    window().session().stopRecording();
    // After stopping, a 1 ms update interval lets the label return to "-" without a long wait.
    window().session().updateTimer().setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard->text() == QStringLiteral("-"); }, 10000));
}

TEST_F(SessionBinding, WithoutPassThroughTheCountdownGoesBelowZero) {
    createWindow();
    // With pass-through off, no delay timer is armed. The countdown keeps ticking past zero and
    // playback never opens.
    child<QCheckBox>("c_checkBox_loop2Playback")->setChecked(false);
    startWithDelay(2.35);
    DelaySession& session = window().session();
    EXPECT_TRUE(session.captureOpen());
    EXPECT_FALSE(session.delayTimer().isActive());
    for (const char* expected : {"1 s.", "0 s.", "-1 s.", "-2 s."}) {
        fire(session.countdownTimer());
        EXPECT_EQ(countdown(), QString::fromLatin1(expected));
    }
    EXPECT_FALSE(session.playbackOpen());
}

TEST_F(MainWindowTest, WithoutPassThroughTheMetersFollowTheRecording) {
    platform::SimulatedDeviceConfig microphone;
    // A 440 Hz sine on the capture card gives the input meter something above zero to show.
    microphone.signal = platform::makeSine(440.0, 20000);
    driver_->addDevice(platform::WaveDirection::capture, microphone);
    addDevices(platform::WaveDirection::playback, 1);
    createWindow();
    child<QCheckBox>("c_checkBox_loop2Playback")->setChecked(false);
    child<QAction>("ac_openIn")->trigger();
    DelaySession& session = window().session();
    ASSERT_TRUE(session.captureOpen());
    EXPECT_TRUE(session.updateTimer().isActive());
    auto* meter = child<QProgressBar>("c_progressBar_inLeft");
    QSignalSpy updates(&session, &DelaySession::metersUpdated);
    // Keeps taking meter updates until the meter leaves 0, or until a 10 s wait brings no update.
    while (meter->value() == 0 && updates.wait(10000)) {
    }
    EXPECT_GT(meter->value(), 0);
    EXPECT_TRUE(child<QLabel>("StatusMemory")->text().startsWith(QStringLiteral("Mem: ")));
}

TEST_F(SessionBinding, StopWhileWaitingCancelsPlaybackAndTheNextStartWaitsAgain) {
    createWindow();
    startWithDelay(2.35);
    DelaySession& session = window().session();
    // One countdown tick first, so the stop happens mid-countdown. The next start must begin again
    // at 2 s with the full 2350 ms.
    fire(session.countdownTimer());
    child<QAction>("ac_closeIn")->trigger();
    EXPECT_FALSE(session.captureOpen());
    EXPECT_FALSE(session.delayTimer().isActive());
    EXPECT_FALSE(session.countdownTimer().isActive());
    EXPECT_FALSE(session.playbackOpen());

    child<QAction>("ac_openIn")->trigger();
    EXPECT_TRUE(session.delayTimer().isActive());
    EXPECT_EQ(session.delayTimer().interval(), 2350);
    EXPECT_EQ(countdown(), QStringLiteral("2 s."));
}

TEST_F(SessionBinding, ControlsFollowTheDeviceStates) {
    createWindow();
    struct Expectation {
        const char* name;
        bool idle, waiting, delaying;
    };
    // Enabled state per phase: idle before start, waiting until the delay timer fires, delaying
    // once playback runs. The playback open and choose actions stay available while waiting and
    // close once delaying.
    const Expectation table[] = {
        {"ac_openIn", true, false, false},   {"ac_closeIn", false, true, true},
        {"ac_chooseIn", true, false, false}, {"ac_openOut", true, true, false},
        {"ac_closeOut", false, false, true}, {"ac_chooseOut", true, true, false},
    };
    const Expectation widgets[] = {
        {"c_comboBox_recordingDevice", true, false, false},
        {"c_checkBox_saveIn2File", true, false, false},
        {"c_edit_waveInFile", true, false, false},
        {"c_speedButton_inFileOpen", true, false, false},
        {"c_comboBox_playbackDevice", true, true, false},
        {"tracksegons", true, true, true},  // the delay changes live
        {"Currencys", true, true, true},
    };
    // The pointer to member picks the column of the phase being checked, so one table serves all
    // phases.
    const auto check = [&](bool Expectation::*state, const char* phase) {
        for (const Expectation& e : table) {
            EXPECT_EQ(child<QAction>(e.name)->isEnabled(), e.*state) << e.name << " " << phase;
        }
        for (const Expectation& e : widgets) {
            EXPECT_EQ(child<QWidget>(e.name)->isEnabled(), e.*state) << e.name << " " << phase;
        }
    };
    check(&Expectation::idle, "idle");
    startWithDelay(1);
    check(&Expectation::waiting, "waiting");
    fire(window().session().delayTimer());
    check(&Expectation::delaying, "delaying");
    child<QAction>("ac_closeIn")->trigger();
    check(&Expectation::idle, "stopped");
}

TEST_F(SessionBinding, FailedCaptureOpenIsShownInTheStatusBar) {
    platform::SimulatedDeviceConfig busy;
    busy.name = "Busy card";
    // The busy card is the second capture device, id 1, which the stored deviceId selects. Opening
    // it fails with MMSYSERR_ALLOCATED.
    busy.openResult = platform::MMSYSERR_ALLOCATED;
    driver_->addDevice(platform::WaveDirection::capture, busy);
    store("waveIn", "deviceId", "1");
    createWindow();
    startWithDelay(1);
    EXPECT_FALSE(window().session().captureOpen());
    // After the failure, start is enabled again and the status bar names the recording device.
    EXPECT_TRUE(child<QAction>("ac_openIn")->isEnabled());
    EXPECT_TRUE(child<QStatusBar>("c_statusBar_main")
                    ->currentMessage()
                    .startsWith(QStringLiteral("Recording device: ")));
}

TEST_F(SessionBinding, UpdateTimerShowsMemoryAndMeters) {
    createWindow();
    fire(window().session().updateTimer());
    EXPECT_TRUE(window().statusPanelText(0).startsWith(QStringLiteral("Mem: ")));
    EXPECT_TRUE(window().statusPanelText(0).endsWith(QStringLiteral(" KB")));
    EXPECT_EQ(child<QProgressBar>("c_progressBar_inLeft")->value(), 0);
    // With no signal yet, the input meter reads 0 of a maximum of 300.
    EXPECT_EQ(child<QProgressBar>("c_progressBar_inLeft")->maximum(), 300);
}

TEST_F(MainWindowTest, WithoutDevicesEachListHoldsTheSelectedMapper) {
    createWindow();
    for (const char* name : {"c_comboBox_playbackDevice", "c_comboBox_recordingDevice"}) {
        auto* list = child<QComboBox>(name);
        // The recording list ends with the Internet stream.
        const bool recording = std::string(name) == "c_comboBox_recordingDevice";
        // With no cards, the playback list holds only the entry at index 0. The recording list
        // holds that entry and the Internet stream.
        EXPECT_EQ(list->count(), recording ? 2 : 1) << name;
        EXPECT_EQ(list->currentIndex(), 0) << name;
        EXPECT_EQ(list->itemData(0).toInt(), 9) << name;
    }
}

TEST_F(MainWindowTest, StoredIndexPastTheEndSelectsTheLastDevice) {
    addDevices(platform::WaveDirection::capture, 3);
    addDevices(platform::WaveDirection::playback, 1);
    store("waveIn", "deviceId", "7");
    createWindow();
    auto* list = child<QComboBox>("c_comboBox_recordingDevice");
    ASSERT_EQ(list->count(), 5);  // the mapper, three cards, the Internet stream
    // Stored id 7 is past the last card, id 2. List index 3 is that card, after the entry at index
    // 0, and opening capture uses id 2.
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(list->currentText(), QStringLiteral("Card 2"));
    child<QAction>("ac_openIn")->trigger();
    EXPECT_EQ(window().session().captureDevice()->deviceId, 2);
}

TEST_F(MainWindowTest, PickingAListEntryChoosesItsDevice) {
    addDevices(platform::WaveDirection::capture, 2);
    addDevices(platform::WaveDirection::playback, 2);
    createWindow();
    child<QComboBox>("c_comboBox_playbackDevice")->setCurrentIndex(2);
    child<QComboBox>("c_comboBox_recordingDevice")->setCurrentIndex(1);
    // A device's id is its list index minus one: playback index 2 is device 1 and recording index
    // 1 is device 0.
    EXPECT_EQ(window().session().config().playbackDeviceId, 1);
    EXPECT_EQ(window().session().config().captureDeviceId, 0);
}

// Reads four bytes from offset at as a little-endian value. The loop starts from the highest byte,
// so bytes 24 00 00 00 read as 36.
std::uint32_t littleEndian32(const QByteArray& bytes, int at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    }
    return value;
}

TEST_F(SessionBinding, ClosingWhileDelayingCompletesTheWavFile) {
    createWindow();
    const QString path = scratch_.filePath(QStringLiteral("take.wav"));
    child<QLineEdit>("c_edit_waveInFile")->setText(path);
    QSignalSpy started(&window().session(), &DelaySession::playbackStarted);
    startWithDelay(0.05);
    ASSERT_TRUE(started.wait(10000));
    // Closing the window while playback runs must still leave a finished recording file.
    destroyWindow();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    // A finished header holds the RIFF size as file size minus 8. It also holds the data size at
    // offset 40 as file size minus 44, the size of this 44-byte header.
    EXPECT_EQ(littleEndian32(bytes, 4), std::uint32_t(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(littleEndian32(bytes, 40), std::uint32_t(bytes.size() - 44));
}

}  // namespace

namespace {

// A card plugged in while the window shows appears in its list, and the
// chosen device stays chosen; the choice is stored by its device's name.
TEST_F(SessionBinding, DeviceListsFollowACardPluggedInAndKeepTheChoiceByName) {
    createWindow();
    auto* playback = child<QComboBox>("c_comboBox_playbackDevice");
    // One playback card gives two entries: the entry at index 0 and Card 0, which is then chosen.
    ASSERT_EQ(playback->count(), 2);
    playback->setCurrentIndex(1);
    QSignalSpy lists(&window().session(), &DelaySession::deviceListsChanged);
    platform::SimulatedDeviceConfig usb;
    usb.name = "USB headset";
    driver_->addDevice(platform::WaveDirection::playback, usb);
    ASSERT_TRUE(lists.wait(5000));
    ASSERT_EQ(playback->count(), 3);
    EXPECT_EQ(playback->itemText(2), QStringLiteral("USB headset"));
    // The card added while the window shows is appended at index 2, and the chosen entry stays at
    // index 1.
    EXPECT_EQ(playback->currentIndex(), 1);

    playback->setCurrentIndex(2);
    destroyWindow();
    // Choosing the new card stores its id 1 and the driver's name for it, "simulated-playback-1",
    // rather than the list text "USB headset".
    EXPECT_EQ(stored("waveOut", "deviceId"), "1");
    EXPECT_EQ(stored("waveOut", "deviceName"), "simulated-playback-1");
}

}  // namespace
