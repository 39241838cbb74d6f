/*
 * Drives captions::applyLanguage and the main window's language menu items through the
 * CaptionsTest fixture, which builds the main window and the recording source dialog. For both
 * languages, every caption row must reach its control, a menu choice must set the window's code
 * and be stored by the time the windows are destroyed, and texts must outlast opening and closing
 * the devices. Device-loss messages in the status bar must be worded in the chosen language. The
 * fixture-level tests then cover start-up with a stored, missing or unknown language, the banner's
 * timing, its phase across a language change, and a dialog destroyed before the window.
 */
#include <QStatusBar>

#include "app/main_window/product_links.h"
#include "tests/app_captions/captions_fixture.h"

namespace {

using captions::CaptionRow;

// Run once for "es" and once for "uk" by the instantiation at the end of the file.
class LanguageInBothWindows : public CaptionsTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(LanguageInBothWindows, EveryRowReachesItsControl) {
    const QString code = QString::fromLatin1(GetParam());
    createWindows();
    // applyLanguage returns the names of the controls it could not find, so an empty list means
    // every row landed.
    const QStringList missing = captions::applyLanguage(code, *window_, dialog_.get());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
    for (const CaptionRow& row : captions::captionRows(code)) {
        EXPECT_EQ(shown(row), row.text) << row.control.toStdString();
    }
}

TEST_P(LanguageInBothWindows, MenuItemSetsTheCodeAndBothWindows) {
    const QString code = QString::fromLatin1(GetParam());
    createWindows();
    window_->show();
    // "Espaol1" is the Spanish item and "English1" the English one.
    const char* item = code == QStringLiteral("es") ? "Espaol1" : "English1";
    // Start from the other language so the item has something to change.
    window_
        ->findChild<QAction*>(code == QStringLiteral("es") ? QStringLiteral("English1")
                                                           : QStringLiteral("Espaol1"))
        ->trigger();
    // Triggering the wanted item after the other one makes the test prove that the item both
    // changes the texts and records the code.
    window_->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    EXPECT_EQ(window_->languageCode(), code);
    for (const CaptionRow& row : captions::captionRows(code)) {
        EXPECT_EQ(shown(row), row.text) << row.control.toStdString();
    }
    // The stored language is only checked after the windows are destroyed, so the code must have
    // been stored by then.
    destroyWindows();
    EXPECT_EQ(storedLanguage(), code.toStdString());
}

// Starting and stopping change the actions' states; the buttons that show them
// must keep their captions and hints.
TEST_P(LanguageInBothWindows, RowsOutlastStartAndStop) {
    // One simulated capture device and one playback device give the open actions something to
    // open.
    for (const auto side : {platform::WaveDirection::capture, platform::WaveDirection::playback}) {
        waveDriver_->addDevice(side, platform::SimulatedDeviceConfig{});
    }
    const QString code = QString::fromLatin1(GetParam());
    createWindows();
    captions::applyLanguage(code, *window_, dialog_.get());
    // The inputs and outputs are opened, then closed in the reverse order. Each action changes the
    // states that its buttons show.
    for (const char* action : {"ac_openIn", "ac_openOut", "ac_closeOut", "ac_closeIn"}) {
        window_->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    }
    for (const CaptionRow& row : captions::captionRows(code)) {
        EXPECT_EQ(shown(row), row.text) << row.control.toStdString();
    }
}

// A device that goes away is said in the status bar in the window's language,
// with the driver's own reason, and stays said until the next message.
TEST_P(LanguageInBothWindows, LostDeviceIsSaidInTheStatusBarInTheLanguage) {
    const QString code = QString::fromLatin1(GetParam());
    createWindows();
    captions::applyLanguage(code, *window_, dialog_.get());
    auto* status = window_->findChild<QStatusBar*>(QStringLiteral("c_statusBar_main"));
    ASSERT_NE(status, nullptr);
    // Each text is a format string whose %1 takes the driver's reason.
    const captions::DeviceLostTexts texts = captions::deviceLostTexts(code);
    // Each emission replaces the status message. Capture must use the recording text and playback
    // the playback text.
    for (const bool capture : {true, false}) {
        emit window_->session().deviceLost(capture, QStringLiteral("the device was unplugged"));
        EXPECT_EQ(status->currentMessage(), (capture ? texts.recording : texts.playback)
                                                .arg(QStringLiteral("the device was unplugged")));
    }
    EXPECT_EQ(captions::deviceLostTexts(u"uk").recording,
              QStringLiteral("Recording device lost: %1"));
    EXPECT_EQ(captions::deviceLostTexts(u"uk").playback,
              QStringLiteral("Playback device lost: %1"));
    EXPECT_TRUE(captions::deviceLostTexts(u"es").recording.endsWith(QStringLiteral(": %1")));
    // An unknown code gives empty texts rather than a fallback language.
    EXPECT_TRUE(captions::deviceLostTexts(u"xx").recording.isEmpty());
    // The faults the listener heard are counted in the status bar's tooltip.
    emit window_->session().metersUpdated();
    // After metersUpdated the tooltip is the session's faultsText; in this test it must report 0
    // outages.
    EXPECT_EQ(status->toolTip(), window_->session().faultsText());
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("0 outages")));
}

INSTANTIATE_TEST_SUITE_P(Captions, LanguageInBothWindows, ::testing::Values("es", "uk"));

// Every unknown code, upper-case "UK" included, reports nothing missing and leaves every designed
// text as it was. A banner step then shows an empty text.
TEST_F(CaptionsTest, UnknownCodeChangesNothing) {
    createWindows();
    const QMap<QString, QString> designed = allTexts();
    for (const char* code : {"", "en", "fr", "UK"}) {
        EXPECT_TRUE(
            captions::applyLanguage(QString::fromLatin1(code), *window_, dialog_.get()).isEmpty());
        EXPECT_EQ(allTexts(), designed) << code;
    }
    stepBanner(1);
    EXPECT_EQ(bannerText(), QString());
}

TEST_F(CaptionsTest, StoredEnglishShowsEnglishFirst) {
    storeLanguage("uk");
    createWindows();
    window_->show();
    for (const CaptionRow& row : captions::captionRows(u"uk")) {
        EXPECT_EQ(shown(row), row.text) << row.control.toStdString();
    }
    stepBanner(1);
    EXPECT_EQ(bannerText(), captions::bannerLines(u"uk")[0]);
}

// With nothing stored, Spanish is shown, yet languageCode stays empty, so destroying the windows
// stores an empty value.
TEST_F(CaptionsTest, NoStoredLanguageShowsSpanishAndStoresNothing) {
    createWindows();
    window_->show();
    for (const CaptionRow& row : captions::captionRows(u"es")) {
        EXPECT_EQ(shown(row), row.text) << row.control.toStdString();
    }
    EXPECT_TRUE(window_->languageCode().isEmpty());
    destroyWindows();
    EXPECT_EQ(storedLanguage(), "");
}

// The designed texts are captured before show, and show must leave them unchanged for a stored
// code with no table.
TEST_F(CaptionsTest, StoredUnknownCodeKeepsTheDesignedTextsAndAnEmptyBanner) {
    storeLanguage("de");
    createWindows();
    const QMap<QString, QString> designed = allTexts();
    window_->show();
    EXPECT_EQ(allTexts(), designed);
    stepBanner(1);
    EXPECT_EQ(bannerText(), QString());
}

TEST_F(CaptionsTest, BannerMovesAfterFortyThreeStepsAndComesBackAfterThreeHundredFortyTwo) {
    createWindows();
    window_->show();
    const QStringList lines = captions::bannerLines(u"es");
    EXPECT_EQ(bannerText(), product_links::kBaseUrl);  // the designed text until the first step
    stepBanner(42);
    EXPECT_EQ(bannerText(), lines[0]);
    stepBanner(1);
    EXPECT_EQ(bannerText(), lines[1]);
    stepBanner(342 - 43);
    EXPECT_EQ(bannerText(), lines[0]);
}

TEST_F(CaptionsTest, LanguageChangeKeepsTheBannerPhase) {
    createWindows();
    window_->show();
    stepBanner(100);  // line 2
    window_->English1Click();
    stepBanner(1);
    EXPECT_EQ(bannerText(), captions::bannerLines(u"uk")[2]);
}

// With the dialog already destroyed, the English click must still translate the main window's
// label to "Delay" instead of failing at the missing dialog.
TEST_F(CaptionsTest, DialogGoneBeforeTheWindowIsSkipped) {
    createWindows();
    dialog_.reset();
    window_->English1Click();
    EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("Labelret"))->text(),
              QStringLiteral("Delay"));
}

}  // namespace
