/*
 * Checks the delay nudges of the main window three ways: each entry of delayNudges() by key, the
 * nudge buttons by click, and both while recording. Each case first commits a delay through
 * setDelay, then acts. It then reads the delay back from both the session and the edit, which must
 * agree.
 */
#include <QAction>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/main_window/delay_edit.h"
#include "app/main_window/delay_nudges.h"
#include "main_window_fixture.h"

namespace {

class DelayNudges : public MainWindowTest {
  protected:
    DelayNudges() {
        addDevices(platform::WaveDirection::capture, 1);
        addDevices(platform::WaveDirection::playback, 1);
    }
    void setDelay(double seconds) {
        edit()->setValue(seconds);
        // CurrencysExit runs the same step as leaving the edit, so every case starts from a delay
        // the edit's rules have already applied.
        window().CurrencysExit();
    }
    DelayEdit* edit() { return child<DelayEdit>("Currencys"); }
    double delay() { return window().session().delay(); }
};

// Every nudge key, pressed with the focus on each kind of control, moves the
// delay by its step (and the edit and slider with it).
TEST_F(DelayNudges, KeysWorkWhateverControlHasTheFocus) {
    createWindow();
    if (!showActive()) {
        GTEST_SKIP() << "the platform activates no window";
    }
    const char* focused[] = {"Currencys", "tracksegons", "c_comboBox_playbackDevice",
                             "c_edit_waveInFile"};
    for (const char* name : focused) {
        auto* control = child<QWidget>(name);
        control->setFocus();
        if (!control->hasFocus()) {
            GTEST_SKIP() << "the platform gives no keyboard focus";
        }
        for (const DelayNudge& nudge : delayNudges()) {
            // Each nudge starts again from 5.0 so the steps do not add up. The focus is set again
            // so the key reaches the control under test.
            setDelay(5.0);
            control->setFocus();
            QTest::keyClick(control, nudge.key.key(), nudge.key.keyboardModifiers());
            EXPECT_NEAR(delay(), 5.0 + nudge.step, 1e-9) << name << ", " << nudge.button;
            EXPECT_NEAR(edit()->value(), 5.0 + nudge.step, 1e-9) << name << ", " << nudge.button;
        }
        // None of the nudge keys pressed on the playback list may move its selection off index 0.
        EXPECT_EQ(child<QComboBox>("c_comboBox_playbackDevice")->currentIndex(), 0)
            << "the list kept its selection";
    }
    // The slider follows, to its tenths, and does not write them back.
    setDelay(5.0);
    child<QSlider>("tracksegons")->setFocus();
    QTest::keyClick(child<QSlider>("tracksegons"), Qt::Key_Right,
                    Qt::AltModifier | Qt::ShiftModifier);
    // The delay keeps the exact 5.01 while the slider shows 51, so the slider's position is not
    // written back over the delay.
    EXPECT_DOUBLE_EQ(delay(), 5.01);
    EXPECT_EQ(child<QSlider>("tracksegons")->value(), 51);
}

TEST_F(DelayNudges, ButtonsStepTheDelayWithinTheEditsRules) {
    createWindow();
    struct Case {
        const char* button;
        double from, to;
    };
    // From 2.0 the buttons add or take 0.01, 0.1 or 1. Going down 1 from 0.5 stops at 0.05, and
    // going up 1 from 599.5 stops at 600. Adding 0.01 to 2.345 gives 2.355, so the third decimal
    // is kept.
    const Case cases[] = {
        {"SpeedNudgeUp001", 2.0, 2.01},    {"SpeedNudgeUp01", 2.0, 2.1},
        {"SpeedNudgeUp1", 2.0, 3.0},       {"SpeedNudgeDown001", 2.0, 1.99},
        {"SpeedNudgeDown01", 2.0, 1.9},    {"SpeedNudgeDown1", 2.0, 1.0},
        {"SpeedNudgeDown1", 0.5, 0.05},    {"SpeedNudgeUp1", 599.5, 600.0},
        {"SpeedNudgeUp001", 2.345, 2.355},
    };
    for (const Case& c : cases) {
        setDelay(c.from);
        child<QToolButton>(c.button)->click();
        EXPECT_DOUBLE_EQ(delay(), c.to) << c.button << " from " << c.from;
        EXPECT_DOUBLE_EQ(edit()->value(), c.to) << c.button << " from " << c.from;
    }
}

TEST_F(DelayNudges, WhileRecordingTheDelayChangesLiveAndTheLastOneIsStored) {
    createWindow();
    setDelay(1.0);
    child<QAction>("ac_openIn")->trigger();
    // Firing the delay timer by hand reaches playback at once. The edit stays enabled so the delay
    // can change live: 1.0 + 0.1 + 0.01 = 1.11.
    fire(window().session().delayTimer());  // playing
    ASSERT_TRUE(window().session().playbackOpen());
    EXPECT_TRUE(edit()->isEnabled());
    child<QToolButton>("SpeedNudgeUp01")->click();
    child<QToolButton>("SpeedNudgeUp001")->click();
    EXPECT_DOUBLE_EQ(delay(), 1.11);
    // The slider moved by the user sets the delay too.
    window().tracksegonsEnter();
    // The slider counts tenths: position 25, committed by the enter and exit handlers around it,
    // gives 2.5 s without closing capture.
    child<QSlider>("tracksegons")->setValue(25);
    window().tracksegonsExit();
    EXPECT_DOUBLE_EQ(delay(), 2.5);
    EXPECT_TRUE(window().session().captureOpen()) << "no stop, no restart";
    // The delay line heads for it.
    QTRY_COMPARE_WITH_TIMEOUT(window().session().delayStatistics()->target, 2.5, 10000);
    destroyWindow();
    // On closing, the last delay is written in milliseconds: 2.5 s is stored as 2500.
    EXPECT_EQ(stored("delay", "delaysec"), "2500");
}

}  // namespace
