#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>

#include "main_window_fixture.h"

namespace {

// "Internet stream" ends the recording list; choosing it shows the address
// field, whose list holds the streams recorded last; the choice is kept.
TEST_F(MainWindowTest, InternetStreamEntryShowsTheAddressFieldAndKeepsIt) {
    addDevices(platform::WaveDirection::capture, 1);
    store("stream", "url", "http://127.0.0.1:1/live.mp3");
    store("stream", "recent1", "http://127.0.0.1:1/live.mp3");
    store("stream", "recent2", "http://127.0.0.1:2/other.m3u8");
    createWindow();
    auto* devices = child<QComboBox>("c_comboBox_recordingDevice");
    auto* url = child<QComboBox>("c_comboBox_streamUrl");
    ASSERT_EQ(devices->count(), 3);
    EXPECT_EQ(devices->currentIndex(), 2);
    EXPECT_EQ(devices->currentText(), QStringLiteral("Internet stream"));
    EXPECT_FALSE(url->isHidden());
    EXPECT_EQ(url->currentText(), QStringLiteral("http://127.0.0.1:1/live.mp3"));
    ASSERT_EQ(url->count(), 2);
    EXPECT_EQ(url->itemText(1), QStringLiteral("http://127.0.0.1:2/other.m3u8"));

    devices->setCurrentIndex(1);  // a card
    EXPECT_TRUE(url->isHidden());
    EXPECT_EQ(window().session().config().captureUrl, "");
    devices->setCurrentIndex(2);
    url->setEditText(QStringLiteral("  http://127.0.0.1:3/typed.mp3 "));
    EXPECT_EQ(window().session().config().captureUrl, "http://127.0.0.1:3/typed.mp3");
    destroyWindow();
    EXPECT_EQ(stored("stream", "url"), "http://127.0.0.1:3/typed.mp3");
    EXPECT_EQ(stored("stream", "recent2"), "http://127.0.0.1:2/other.m3u8");
}

// Start with the stream chosen: an empty address is asked for, an address
// that gives no audio is refused with the reason, and nothing stays open.
TEST_F(MainWindowTest, StartingAStreamSaysWhatIsWrongWithItsAddress) {
    createWindow();
    auto* devices = child<QComboBox>("c_comboBox_recordingDevice");
    devices->setCurrentIndex(devices->count() - 1);
    auto* url = child<QComboBox>("c_comboBox_streamUrl");
    auto* status = child<QStatusBar>("c_statusBar_main");
    const struct {
        QString address;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("Internet stream: type its address")},
        // Nothing listens on port 1: refused at once.
        {QStringLiteral("http://127.0.0.1:1/live.mp3"),
         QStringLiteral("Recording device: http://127.0.0.1:1/live.mp3: the server refused the "
                        "connection")},
    };
    for (const auto& c : cases) {
        url->setEditText(c.address);
        child<QAction>("ac_openIn")->trigger();
        EXPECT_EQ(status->currentMessage(), c.message);
        EXPECT_FALSE(window().session().captureOpen());
        EXPECT_TRUE(child<QAction>("ac_openIn")->isEnabled());
    }
}

}  // namespace
