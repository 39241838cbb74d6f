/*
 * Checks the tap tools and the delay presets of the main window. The fixture answers the
 * preset-name dialog with nextName_, which each step sets before clicking a button that asks for a
 * name. Windows are built through create() so that this answer is used; the base createWindow()
 * calls the base services(), which never returns nextName_.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "app/main_window/delay_edit.h"
#include "app/main_window/delay_tools.h"
#include "main_window_fixture.h"

namespace {

class DelayToolsTest : public MainWindowTest {
  protected:
    DelayToolsTest() {
        addDevices(platform::WaveDirection::capture, 1);
        addDevices(platform::WaveDirection::playback, 1);
    }
    MainWindowServices services() {
        MainWindowServices s = MainWindowTest::services();
        s.askPresetName = [this](QWidget*, const QString&) { return nextName_; };
        return s;
    }
    Tc_form_kp2DemoMain& create() {
        window_ = std::make_unique<Tc_form_kp2DemoMain>(services());
        return *window_;
    }
    void setDelay(double seconds) {
        child<DelayEdit>("Currencys")->setValue(seconds);
        window().CurrencysExit();
    }
    QString status() { return child<QStatusBar>("c_statusBar_main")->currentMessage(); }
    QString nextName_;
};

// Heard, then seen: more delay by the time between; seen first: less. The
// keys work with the focus anywhere in the window, Esc cancels a first tap.
TEST_F(DelayToolsTest, TapsByKeyOrButtonChangeTheDelayByTheTimeBetween) {
    create();
    if (!showActive()) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* edit = child<DelayEdit>("Currencys");
    edit->setFocus();
    setDelay(5.0);
    // F7 is the heard tap. It only starts the measurement and waits for the seen tap, leaving the
    // delay unchanged.
    QTest::keyClick(edit, Qt::Key_F7);
    EXPECT_EQ(status(), QStringLiteral("heard \u2026 press seen"));
    EXPECT_DOUBLE_EQ(window().session().delay(), 5.0);
    QTest::qWait(300);  // the time between the taps is what is measured
    QTest::keyClick(edit, Qt::Key_F8);
    // With about 300 ms between heard and seen, the delay grows by that time. The bounds leave
    // room for timer slack on either side.
    EXPECT_GE(window().session().delay(), 5.25);
    EXPECT_LT(window().session().delay(), 6.5);
    EXPECT_DOUBLE_EQ(edit->value(), window().session().delay());

    setDelay(5.0);
    child<QToolButton>("SpeedTapSeen")->click();
    EXPECT_EQ(status(), QStringLiteral("seen \u2026 press heard"));
    QTest::qWait(300);
    child<QToolButton>("SpeedTapHeard")->click();
    // Seen first shortens the delay by the time between the taps, here to between 3.5 and 4.75.
    EXPECT_LE(window().session().delay(), 4.75);
    EXPECT_GT(window().session().delay(), 3.5);

    setDelay(5.0);
    QTest::keyClick(edit, Qt::Key_F7);
    // Esc drops the pending heard tap and says so in the status bar.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(status(), QStringLiteral("tap cancelled"));
    QTest::keyClick(edit, Qt::Key_F8);  // a first tap again, no change
    EXPECT_DOUBLE_EQ(window().session().delay(), 5.0);
}

TEST_F(DelayToolsTest, PresetsAreSavedRenamedDeletedAppliedLiveAndKept) {
    // Satellite is stored as "4.20" before the window reads the presets, so the list opens with
    // one entry.
    store("presets", "Satellite", "4.20");
    create();
    auto* list = child<QComboBox>("presetList");
    ASSERT_EQ(list->count(), 1);
    setDelay(31.5);
    nextName_ = QStringLiteral("Streaming");
    child<QToolButton>("SpeedPresetSave")->click();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentData().toString(), QStringLiteral("Streaming"));
    // Chosen while playing: the delay changes at once.
    child<QAction>("ac_openIn")->trigger();
    fire(window().session().delayTimer());
    ASSERT_TRUE(window().session().playbackOpen());
    // Emitting activated directly stands for the user picking Satellite while playing. The delay
    // and the edit both follow at once.
    list->activated(0);
    EXPECT_DOUBLE_EQ(window().session().delay(), 4.2);
    EXPECT_DOUBLE_EQ(child<DelayEdit>("Currencys")->value(), 4.2);
    list->setCurrentIndex(0);
    nextName_ = QStringLiteral("Cable");
    // Renaming keeps the value, so Satellite at 4.2 becomes Cable.
    child<QToolButton>("SpeedPresetRename")->click();
    list->setCurrentIndex(list->findData(QStringLiteral("Streaming")));
    child<QToolButton>("SpeedPresetDelete")->click();
    nextName_ = QStringLiteral("bad=name");
    child<QToolButton>("SpeedPresetSave")->click();  // refused, said in the status bar
    child<QCheckBox>("c_checkBox_glide")->setChecked(true);
    EXPECT_EQ(window().session().changeMode(), DelayChangeMode::glide);
    destroyWindow();
    // Closing writes the presets. Cable comes from the rename and is written as "4.2" rather than
    // "4.20". Streaming is gone by delete and Satellite is gone by rename.
    EXPECT_EQ(stored("presets", "Cable"), "4.2");
    EXPECT_EQ(stored("presets", "Streaming"), "<absent>");
    EXPECT_EQ(stored("presets", "Satellite"), "<absent>");
    EXPECT_EQ(stored("delay", "change"), "glide");
    // A second window reads the file back: one preset and the glide mode.
    create();
    EXPECT_EQ(child<QComboBox>("presetList")->count(), 1);
    EXPECT_TRUE(child<QCheckBox>("c_checkBox_glide")->isChecked());
    EXPECT_EQ(window().session().changeMode(), DelayChangeMode::glide);
}

}  // namespace
