// The dialog on the sound server: the source is the recording line, its
// ports the list, its volume and mute the bar and box; a port is chosen
// through the server. A fake server holds ports (null devices have none).
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>
#include "app/mixer_dialog/mixer_dialog.h"
#include "platform/mixer/server_mixer_driver.h"
#include "platform/wave/simulated_wave_driver.h"
#include "tests/platform_mixer/fake_server_sources.h"

namespace {

class ServerDialog : public testing::Test {
  protected:
    ServerDialog() {
        // Capture devices in another order than the server's sources.
        for (const char* name :
             {"radio.monitor", "alsa_input.usb-Generic_USB_Audio-00.analog-stereo"}) {
            platform::SimulatedDeviceConfig config;
            config.deviceName = name;
            wave->addDevice(platform::WaveDirection::capture, config);
        }
        auto driver = qv::platform::makeServerMixerDriver(
            server,
            {[this] { return unsigned(wave->deviceCount(platform::WaveDirection::capture)); },
             [this](unsigned i) {
                 return wave->deviceName(platform::WaveDirection::capture, int(i));
             }});
        dialog = std::make_unique<Tc_form_main>(std::move(driver));
        dialog->setErrorReporter([](const QString&) {});
    }
    template <typename Widget>
    Widget* find(const char* name) {
        return dialog->findChild<Widget*>(QString::fromLatin1(name));
    }
    void chooseMixer(int index) {
        find<QComboBox>("c_comboBox_mixerIndex")->setCurrentIndex(index);
    }

    std::shared_ptr<platform::SimulatedWaveDriver> wave =
        std::make_shared<platform::SimulatedWaveDriver>();
    platform::ScopedWaveDriver scoped{wave};
    std::shared_ptr<FakeServerSources> server =
        std::make_shared<FakeServerSources>(usbAndNullSources());
    std::unique_ptr<Tc_form_main> dialog;
};

TEST_F(ServerDialog, PortsAreTheListAndChoosingOneSetsItOnTheServer) {
    chooseMixer(0);
    auto* ports = find<QComboBox>("c_comboBox_inConn");
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->currentText(), "Microphone");  // the active port
    EXPECT_TRUE(server->portsSet.empty()) << "showing the active port sets nothing";
    ports->setCurrentIndex(ports->findText("Line In"));
    EXPECT_EQ(server->portsSet,
              (std::vector<std::string>{"alsa_input.usb-Generic_USB_Audio-00.analog-stereo:"
                                        "analog-input-linein"}));
    EXPECT_EQ(dialog->statusPanelText(1), "");

    // The recording line's bar is the source's own volume.
    find<QSlider>("c_trackBar_inMain")->setValue(25);
    EXPECT_NEAR(double(server->source("alsa_input.usb-Generic_USB_Audio-00.analog-stereo").volume),
                0.25 * qv::platform::kServerVolumeNorm, 700.0);
    // The test recording opens the capture device of this source (device 1 here).
    EXPECT_EQ(dialog->waveDeviceId(), 1);
}

TEST_F(ServerDialog, ASourceWithoutPortsHasNothingToChoose) {
    chooseMixer(1);
    EXPECT_EQ(find<QComboBox>("c_comboBox_inConn")->count(), 0);
    EXPECT_EQ(dialog->statusPanelText(1), "no choice on this card");
    find<QSlider>("c_trackBar_inMain")->setValue(50);
    EXPECT_NEAR(double(server->source("radio.monitor").volume),
                0.5 * qv::platform::kServerVolumeNorm, 700.0);
    EXPECT_EQ(dialog->waveDeviceId(), 0);

    // Another program mutes the source: the dialog hears of it.
    server->changeFromOutside("radio.monitor", [](qv::platform::ServerSource& s) { s.volume = 0; });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find<QSlider>("c_trackBar_inMain")->value() == 0; }, 10000));
}

// The dialog opens on the source the delay records, whatever the orders.
TEST_F(ServerDialog, OpensOnTheMixerOfTheDelaysCaptureDevice) {
    const struct {
        int captureDevice;
        int mixer;
    } cases[] = {{0, 1}, {1, 0}, {-1, 1}};  // -1: the default, listed first
    for (const auto& c : cases) {
        dialog->showMixerOfCaptureDevice(c.captureDevice);
        EXPECT_EQ(find<QComboBox>("c_comboBox_mixerIndex")->currentIndex(), c.mixer)
            << c.captureDevice;
        EXPECT_EQ(dialog->waveDeviceId(), std::max(c.captureDevice, 0));
    }
}

}  // namespace
