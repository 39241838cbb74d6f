/*
 * Checks how the main window looks and what it opens outside itself: compact and full layouts, the
 * format button, the memory panel, opacity, skins, links, language, the banner and the timers.
 * Each test builds a window over the fixture's services. These answer dialogs from fields such as
 * skinAnswer_ and record notices and opened links, so a test can read back what the window asked
 * for. Settings go through the fixture's own file: a test can store a value before createWindow()
 * and read what destroyWindow() wrote.
 */
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>

#include "app/main_window/opacity_form.h"
#include "app/main_window/skin_engine.h"
#include "main_window_fixture.h"

namespace {

TEST_F(MainWindowTest, CompactModeIsAStripAtTheTopRight) {
    createWindow();
    window().show();
    window().Minimizar1Click();
    // The fixture's screen is 1024×768, so a strip 190 wide flush right starts at x = 1024 − 190 =
    // 834.
    EXPECT_EQ(window().pos(), QPoint(834, 1));
    EXPECT_EQ(window().outerSize(), QSize(190, 600));
    EXPECT_FALSE(child<QFrame>("PanelPlayRecord")->isVisibleTo(&window()));
    EXPECT_FALSE(child<QStatusBar>("c_statusBar_main")->isVisibleTo(&window()));
    EXPECT_FALSE(child<QAction>("Minimizar1")->isVisible());
    EXPECT_TRUE(child<QAction>("Maximizar1")->isVisible());
}

// Recording disables the format button's action; the button must stay an icon.
TEST_F(MainWindowTest, FormatButtonKeepsItsIconWhileRecording) {
    addDevices(platform::WaveDirection::capture, 1);
    addDevices(platform::WaveDirection::playback, 1);
    createWindow();
    window().show();
    auto* button = child<QToolButton>("c_sb_waveInChoose");
    // Taken while idle, this size hint is what the button must keep while recording disables it
    // and after capture closes.
    const QSize designed = button->sizeHint();
    child<QAction>("ac_openIn")->trigger();
    ASSERT_TRUE(window().session().captureOpen());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->sizeHint(), designed);
    child<QAction>("ac_closeIn")->trigger();
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->sizeHint(), designed);
}

TEST_F(MainWindowTest, MemoryPanelShowsALargeFigureWhole) {
    createWindow();
    window().show();
    auto* panel = child<QLabel>("StatusMemory");
    // Both grouping separators and a seven-digit figure must fit within the label's contents
    // width, so none of them is cut.
    for (const QString& text :
         {QStringLiteral("Mem: 23,743 KB"), QStringLiteral("Mem: 1,923,743 KB"),
          QStringLiteral("Mem: 1.923.743 KB")}) {
        panel->setText(text);
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(text), panel->contentsRect().width())
            << text.toStdString();
    }
}

TEST_F(MainWindowTest, FullModeComesBackCentredAtTheDesignedSize) {
    createWindow();
    window().show();
    window().Minimizar1Click();
    int shows = 0;
    // Set after compacting, the show step counts only the show caused by the double click.
    window().setShowStep([&shows] { ++shows; });
    window().JvTrayIcon1DblClick();
    // Centred on 1024×768 at 600×440: x = 512 − 300 = 212, y = 384 − 220 = 164.
    EXPECT_EQ(window().pos(), QPoint(1024 / 2 - 300, 768 / 2 - 220));
    EXPECT_EQ(window().outerSize(), QSize(600, 440));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(child<QFrame>("PanelPlayRecord")->isVisible());
    EXPECT_TRUE(child<QStatusBar>("c_statusBar_main")->isVisible());
    EXPECT_TRUE(child<QAction>("Minimizar1")->isVisible());
    EXPECT_FALSE(child<QAction>("Maximizar1")->isVisible());
    EXPECT_EQ(shows, 1);  // showing again runs the show step
}

TEST_F(MainWindowTest, OpacityTrackSetsTheWindowAlpha) {
    createWindow();
    auto* track = child<QSlider>("TrackOpaciti");
    struct Step {
        int position;
        bool active;
        int alpha;
        const char* hint;
    };
    // In these steps alpha is 255 minus the position, and the hint is the position minus 20, in
    // percent. For example, 50 gives 205 and 30 %. At 20 the helper turns off and alpha is 255.
    for (const Step& step : {Step{50, true, 205, "30 %"}, Step{100, true, 155, "80 %"},
                             Step{21, true, 234, "1 %"}, Step{20, false, 255, "0 %"}}) {
        track->setValue(step.position);
        EXPECT_EQ(window().opacityHelper().Active(), step.active) << step.position;
        EXPECT_EQ(window().opacityHelper().alpha(), step.alpha) << step.position;
        EXPECT_NEAR(window().windowOpacity(), step.alpha / 255.0, 0.01) << step.position;
        EXPECT_EQ(track->toolTip(), QString::fromLatin1(step.hint));
    }
}

TEST_F(MainWindowTest, OpacityMenuItemToggles) {
    createWindow();
    auto* item = child<QAction>("Intensity1");
    // The first click sets the track to 50, giving alpha 205, and the item then offers full
    // opacity. The second click sets 20, which turns the helper off, and the item offers 50 %
    // again.
    window().Intensity1Click();
    EXPECT_EQ(child<QSlider>("TrackOpaciti")->value(), 50);
    EXPECT_EQ(window().opacityHelper().alpha(), 205);
    EXPECT_EQ(item->text(), QStringLiteral("&Opaco 100%"));
    window().Intensity1Click();
    EXPECT_EQ(child<QSlider>("TrackOpaciti")->value(), 20);
    EXPECT_FALSE(window().opacityHelper().Active());
    EXPECT_EQ(item->text(), QStringLiteral("&Opaco 50%"));
}

TEST(OpacityForm, LevelChangesAreAnnouncedAndBounded) {
    QWidget owner;
    TOpacityForm helper(&owner);
    std::vector<int> seenBefore;
    // The handler reads Level() when called, so the recorded values are the levels before each
    // change: 0 before 40, and 40 before 0.
    helper.OnChage = [&](QObject* sender) {
        EXPECT_EQ(sender, &owner);
        seenBefore.push_back(helper.Level());
    };
    helper.setLevel(40);
    // Repeating 40 and giving 256 or -1 raise no call, so only the changes to 40 and back to 0 are
    // announced.
    helper.setLevel(40);   // unchanged
    helper.setLevel(256);  // out of range
    helper.setLevel(-1);
    helper.setLevel(0);
    EXPECT_EQ(seenBefore, (std::vector<int>{0, 40}));
    EXPECT_THROW(TOpacityForm(nullptr), std::invalid_argument);
}

TEST_F(MainWindowTest, SkinFilesReplaceTheBuiltInSkin) {
    createWindow();
    SkinEngine& skins = window().skinEngine();
    EXPECT_TRUE(skins.isActive());
    EXPECT_EQ(skins.styleSheet(), SkinEngine::builtInStyleSheet());
    EXPECT_FALSE(skins.styleSheet().isEmpty());

    // skinAnswer_ is what the stubbed file dialog returns, so LoadBtnClick loads this file in
    // place of the built-in skin.
    skinAnswer_ = QStringLiteral(QV_SOURCE_DIR "/data/skins/night.skn");
    window().LoadBtnClick();
    EXPECT_TRUE(skins.styleSheet().contains(QStringLiteral("Night")));
    EXPECT_EQ(window().styleSheet(), skins.styleSheet());
    destroyWindow();
    // The path is stored exactly as chosen, and the next window loads that skin again.
    EXPECT_EQ(stored("skin", "skin"), skinAnswer_.toStdString());

    createWindow();  // the stored skin comes back
    EXPECT_TRUE(window().skinEngine().styleSheet().contains(QStringLiteral("Night")));
}

TEST_F(MainWindowTest, UnreadableSkinFileKeepsTheBuiltInSkin) {
    // A stored path that cannot be read leaves the built-in style sheet in place rather than an
    // empty one.
    store("skin", "skin", "/nonexistent/broken.skn");
    createWindow();
    EXPECT_EQ(window().skinEngine().styleSheet(), SkinEngine::builtInStyleSheet());
}

TEST_F(MainWindowTest, DefaultSkinNoticesClearsAndCloses) {
    store("skin", "skin", QV_SOURCE_DIR "/data/skins/meadow.skn");
    createWindow();
    window().show();
    window().DefaultSkin1Click();
    // The default skin shows one notice and hides the window. The stored path is then an empty
    // string, not "<absent>", so the key is kept with no value.
    EXPECT_EQ(notices_, QStringList{QStringLiteral("Debe reeniciar el programa...")});
    EXPECT_FALSE(window().isVisible());
    destroyWindow();
    EXPECT_EQ(stored("skin", "skin"), "");
}

TEST_F(MainWindowTest, LinksOpenTheSiteAndTheManual) {
    createWindow();
    window().SpeedlogoClick();
    window().PdfManualClick();
    ASSERT_EQ(urls_.size(), 2);
    EXPECT_TRUE(urls_[0].startsWith(QStringLiteral("https://")));
    // The manual's link is the site link plus the file name, so the site link ends in a slash.
    EXPECT_EQ(urls_[1], urls_[0] + QStringLiteral("quillanverosoftware.pdf"));
}

TEST_F(MainWindowTest, LinksFollowTheStoredServer) {
    // A stored server without a trailing slash gets one, both as the site link and before the file
    // name.
    store("main", "serverUrl", "http://127.0.0.1:8123/site");
    createWindow();
    window().SpeedlogoClick();
    window().PdfManualClick();
    EXPECT_EQ(urls_,
              (QStringList{QStringLiteral("http://127.0.0.1:8123/site/"),
                           QStringLiteral("http://127.0.0.1:8123/site/quillanverosoftware.pdf")}));
}

TEST_F(MainWindowTest, ShowingAppliesTheStoredLanguageOrSpanish) {
    QStringList applied;
    createWindow();
    window().setLanguageStep([&applied](const QString& code) { applied.push_back(code); });
    window().show();
    window().English1Click();
    // Showing applies "es" first; the menu item then applies "uk" and makes it the current code.
    EXPECT_EQ(applied, (QStringList{QStringLiteral("es"), QStringLiteral("uk")}));
    EXPECT_EQ(window().languageCode(), QStringLiteral("uk"));
}

TEST_F(MainWindowTest, BannerRotatesThroughItsLines) {
    createWindow();
    // The banner timer is stopped so that only the explicit calls below advance the banner.
    window().bannerTimer().stop();
    QStringList lines;
    for (int i = 0; i < 8; ++i) {
        lines.push_back(QString::number(i));
    }
    window().setBannerLines(lines);
    auto* banner = child<QLabel>("Panel1");
    window().Timer_bannerTimer();
    EXPECT_EQ(banner->text(), QStringLiteral("0"));
    for (int step = 1; step < 43; ++step) {
        window().Timer_bannerTimer();
    }
    EXPECT_EQ(banner->text(), QStringLiteral("1"));
}

TEST_F(MainWindowTest, RecordingSourceButtonRunsTheWiredDialog) {
    createWindow();
    // With no opener set, the click handler does nothing. Once an opener is set, a real click runs
    // it exactly once.
    window().SpeedButton1Click();  // nothing wired: nothing happens
    int opened = 0;
    window().setRecordingSourceOpener([&opened] { ++opened; });
    child<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, AdvertisingPanelIsAHiddenPlaceholderAndTheTimersAreSet) {
    createWindow();
    window().show();
    EXPECT_FALSE(child<QFrame>("PanelWeb")->isVisible());
    // The ad timer is single-shot at 1500 ms and not yet started, while the banner timer already
    // runs every 200 ms.
    EXPECT_EQ(window().adTimer().interval(), 1500);
    EXPECT_TRUE(window().adTimer().isSingleShot());
    EXPECT_FALSE(window().adTimer().isActive());
    EXPECT_TRUE(window().bannerTimer().isActive());
    EXPECT_EQ(window().bannerTimer().interval(), 200);
}

}  // namespace
