/*
 * Checks that the main window loads its stored settings at creation, falls back to defaults on a
 * first start, and writes everything back at destruction in a fixed order of sections and keys.
 * The fixture's helpers seed the settings store (store), read it back (stored, settingsText) and
 * build or tear down the window (createWindow, destroyWindow). wavFolders_ gains one folder each
 * time the window asks for a file to save to, and wavAnswer_ is the answer that request returns.
 * Widgets are found by their object names through child<>.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>

#include "app/main_window/delay_edit.h"
#include "main_window_fixture.h"

namespace {

// Every stored section is seeded before the window exists, so these values can only reach the
// config and the widgets through loading at creation.
TEST_F(MainWindowTest, StoredSettingsAreShownAtCreation) {
    addDevices(platform::WaveDirection::playback, 2);
    store("waveOut", "deviceId", "1");
    store("waveOut", "pcmSamplesPerSecond", "$5622");  // 22050
    // The padding around the file names must be trimmed on load, as the expectations at 31 and 33
    // show.
    store("waveOut", "fileName", "  out.wav ");
    store("waveIn", "pcmNumChannels", "1");
    store("waveIn", "fileName", " /tmp/radio.wav ");
    store("waveIn", "saveToFile", "0");
    // 2300 ms is read as 2.3 s; the slider value 24 expected below is what delay_rules::onEditExit
    // gives for 2.3 s.
    store("delay", "delaysec", "2300");
    store("form", "language", "uk");
    store("form", "width", "500");
    store("form", "height", "600");
    store("form", "left", "30");
    store("form", "top", "-2");
    createWindow();

    const SessionSettings& config = window().session().config();
    EXPECT_EQ(config.playbackDeviceId, 1);
    EXPECT_EQ(config.playbackSampling.samplesPerSec, 22050);
    EXPECT_EQ(config.playbackFileName, "out.wav");
    EXPECT_EQ(config.captureSampling.channels, 1);
    EXPECT_EQ(child<QLineEdit>("c_edit_waveInFile")->text(), QStringLiteral("/tmp/radio.wav"));
    EXPECT_FALSE(child<QCheckBox>("c_checkBox_saveIn2File")->isChecked());
    EXPECT_EQ(child<DelayEdit>("Currencys")->text(), QStringLiteral("2.30 s."));
    EXPECT_EQ(child<QSlider>("tracksegons")->value(), 24);
    EXPECT_EQ(window().languageCode(), QStringLiteral("uk"));
    EXPECT_EQ(window().outerSize(), QSize(600, 600));  // the width below 600 is ignored
    EXPECT_EQ(window().pos(), QPoint(30, -2));
    // saveToFile is stored as "0", so no file is asked for at creation.
    EXPECT_TRUE(wavFolders_.isEmpty());
}

// With nothing stored, each value comes from the defaults: the default playback device id -1,
// 44100 Hz capture, 0.05 s delay, a 600 by 440 window at (4, 4).
TEST_F(MainWindowTest, FirstStartUsesTheDefaults) {
    createWindow();
    const SessionSettings& config = window().session().config();
    EXPECT_EQ(config.playbackDeviceId, -1);
    EXPECT_EQ(config.captureSampling.samplesPerSec, 44100);
    EXPECT_EQ(child<DelayEdit>("Currencys")->text(), QStringLiteral("0.05 s."));
    EXPECT_EQ(window().outerSize(), QSize(600, 440));
    EXPECT_EQ(window().pos(), QPoint(4, 4));
    EXPECT_EQ(window().statusPanelText(1), QStringLiteral("Not connected"));
    EXPECT_EQ(window().statusPanelText(2), QStringLiteral("V.1"));
    // The loop option starts checked on a first start.
    EXPECT_TRUE(child<QCheckBox>("c_checkBox_loop2Playback")->isChecked());
}

// The shown text rounds 2.345 s to two decimals, but the stored milliseconds are kept: the value
// stays 2.345 and 2345 is written back, not 2350.
TEST_F(MainWindowTest, StoredDelayKeepsItsMilliseconds) {
    store("delay", "delaysec", "2345");
    createWindow();
    EXPECT_DOUBLE_EQ(child<DelayEdit>("Currencys")->value(), 2.345);
    EXPECT_EQ(child<DelayEdit>("Currencys")->text(), QStringLiteral("2.35 s."));
    destroyWindow();
    EXPECT_EQ(stored("delay", "delaysec"), "2345");
}

// Changes made through the widgets and the window before destruction are what the written file
// must hold, section by section in a fixed order.
TEST_F(MainWindowTest, SettingsAreWrittenAtDestructionInTheirOrderAndForms) {
    createWindow();
    // 2.35 s is written as delaysec=2350 in milliseconds.
    child<DelayEdit>("Currencys")->setValue(2.35);
    window().move(12, 34);
    window().setOuterSize(640, 480);
    // Espaol1Click is expected to store the language as "es".
    window().Espaol1Click();
    destroyWindow();

    const QString text = settingsText();
    // The default device id -1 comes out as 4294967295, its unsigned 32-bit form.
    const QStringList expectedInOrder = {"[waveOut]",
                                         "deviceId=4294967295",
                                         "deviceName=",
                                         "pcmSamplesPerSecond=44100",
                                         "pcmBitsPerSample=16",
                                         "pcmNumChannels=2",
                                         "fileName=",
                                         "[waveIn]",
                                         "deviceId=4294967295",
                                         "deviceName=",
                                         "pcmSamplesPerSecond=44100",
                                         "pcmBitsPerSample=16",
                                         "pcmNumChannels=2",
                                         "fileName=",
                                         "saveToFile=0",
                                         "[delay]",
                                         "delaysec=2350",
                                         "[form]",
                                         "language=es",
                                         "width=640",
                                         "height=480",
                                         "left=12",
                                         "top=34",
                                         "[skin]",
                                         "skin="};
    // Splitting on an optional \r before \n accepts either line ending, and skipping empty parts
    // makes blank lines between sections irrelevant.
    const QStringList lines =
        text.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, expectedInOrder) << text.toStdString();
}

// A stored saveToFile of "-1" with no file name makes the window ask for a file at creation,
// starting in the stored initialSaveDir; the answer becomes the capture file name and checks the
// box.
TEST_F(MainWindowTest, StoredSaveFlagWithoutFileAsksForOneAtCreation) {
    store("waveIn", "saveToFile", "-1");
    store("main", "initialSaveDir", "/srv/recordings/");
    const QString chosen = scratch_.filePath(QStringLiteral("match.wav"));
    wavAnswer_ = chosen;
    createWindow();
    EXPECT_EQ(wavFolders_, QStringList{QStringLiteral("/srv/recordings/")});
    EXPECT_EQ(child<QLineEdit>("c_edit_waveInFile")->text(), chosen);
    EXPECT_TRUE(child<QCheckBox>("c_checkBox_saveIn2File")->isChecked());
    EXPECT_EQ(window().session().config().captureFileName, chosen.toStdString());
    // After the answer, initialSaveDir holds the chosen file's folder with a trailing slash.
    EXPECT_EQ(stored("main", "initialSaveDir"), scratch_.path().toStdString() + "/");
}

// wavAnswer_ is left unset here, so the one request made when the box is checked is cancelled and
// the option goes back off.
TEST_F(MainWindowTest, CancelledSaveDialogLeavesTheOptionOff) {
    createWindow();
    child<QCheckBox>("c_checkBox_saveIn2File")->setChecked(true);
    EXPECT_EQ(wavFolders_.size(), 1);
    EXPECT_FALSE(child<QCheckBox>("c_checkBox_saveIn2File")->isChecked());
    EXPECT_FALSE(window().session().config().saveToFile);
}

// Typing a name turns the option on, and clearing it turns it off, without asking for a file.
TEST_F(MainWindowTest, TypingAFileNameTurnsTheOptionOn) {
    createWindow();
    child<QLineEdit>("c_edit_waveInFile")->setText(QStringLiteral("take.wav"));
    EXPECT_TRUE(window().session().config().saveToFile);
    child<QLineEdit>("c_edit_waveInFile")->setText(QString());
    EXPECT_FALSE(window().session().config().saveToFile);
    EXPECT_TRUE(wavFolders_.isEmpty());
}

}  // namespace
