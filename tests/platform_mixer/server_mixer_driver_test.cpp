/*
 * Drives the server mixer driver over a FakeServerSources that holds a USB source with two ports
 * and a port-less null source. The fixture names the capture devices in the reverse of the
 * server's order, so the tests can tell mapping by name from mapping by position. The tests cover
 * how a source becomes a mixer with one recording destination, choosing a port through the mux
 * control, volume and mute scaling with change reports, and finding a capture device's mixer.
 */
#include "platform/mixer/server_mixer_driver.h"

#include <gtest/gtest.h>

#include "fake_server_sources.h"

using namespace qv::platform;

namespace {

class ServerMixer : public ::testing::Test {
  protected:
    std::shared_ptr<FakeServerSources> server =
        std::make_shared<FakeServerSources>(usbAndNullSources());
    // Capture device 0 is radio.monitor and device 1 the USB source. The server lists the USB
    // source first, which makes it mixer 0.
    std::vector<std::string> captureNames = {"radio.monitor",
                                             "alsa_input.usb-Generic_USB_Audio-00.analog-stereo"};
    // The two lambdas give the capture device count and each device's name. They read captureNames
    // through this; driver is declared after captureNames, so it is destroyed first.
    std::unique_ptr<MixerDriver> driver =
        makeServerMixerDriver(server, {[this] { return unsigned(captureNames.size()); },
                                       [this](unsigned i) { return captureNames[i]; }});
};

TEST_F(ServerMixer, EachSourceIsAMixerWhosePortsAreItsRecordingLines) {
    ASSERT_EQ(driver->mixerCount(), 2u);
    MixerCaps caps;
    ASSERT_EQ(driver->getCaps(0, caps), mixer_result::ok);
    EXPECT_EQ(caps.productName, "USB Audio Analog Stereo");
    EXPECT_EQ(caps.destinationCount, 1u);

    MixerLineInfo recording;
    ASSERT_EQ(driver->getDestination(0, 0, recording), mixer_result::ok);
    EXPECT_EQ(recording.componentType, component_type::waveIn);
    // connections counts the source's ports, which is 2 for the USB source.
    EXPECT_EQ(recording.connections, 2u);
    MixerLineInfo port;
    // Source index 1 is the second port in the list, Line In.
    ASSERT_EQ(driver->getSource(0, 0, 1, port), mixer_result::ok);
    EXPECT_EQ(port.name, "Line In");
    EXPECT_EQ(port.componentType, component_type::sourceLine);
    std::vector<MixerControlInfo> controls;
    ASSERT_EQ(driver->getLineControls(0, port.lineId, controls), mixer_result::ok);
    EXPECT_TRUE(controls.empty());  // volume and mute are the source's own
    ASSERT_EQ(driver->getLineControls(0, recording.lineId, controls), mixer_result::ok);
    // The destination has volume, mute and then the port mux, so the mux is third.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[2].type, control_type::mux);

    // A null source has no ports: volume and mute only, nothing to choose.
    ASSERT_EQ(driver->getDestination(1, 0, recording), mixer_result::ok);
    EXPECT_EQ(recording.connections, 0u);
    ASSERT_EQ(driver->getLineControls(1, recording.lineId, controls), mixer_result::ok);
    EXPECT_EQ(controls.size(), 2u);
}

TEST_F(ServerMixer, ChoosingAPortSetsItThroughTheServer) {
    std::vector<MixerControlInfo> controls;
    ASSERT_EQ(driver->getLineControls(0, 0xFFFF0000u, controls), mixer_result::ok);
    const MixerValueRange ports{controls[2].controlId, 1, 2};
    std::vector<std::uint32_t> values;
    ASSERT_EQ(driver->getValues(0, ports, values), mixer_result::ok);
    // One value per port in the source's order: the active microphone port reads 1 and Line In
    // reads 0.
    EXPECT_EQ(values, (std::vector<std::uint32_t>{1, 0}));
    std::vector<MixerListText> texts;
    ASSERT_EQ(driver->getListTexts(0, ports, texts), mixer_result::ok);
    EXPECT_EQ(texts[1].name, "Line In");

    // Choosing item 1 sends setPort with the Line In port's name, which shows in portsSet as
    // "source:port".
    ASSERT_EQ(driver->setValues(0, ports, {0, 1}), mixer_result::ok);
    EXPECT_EQ(server->portsSet,
              (std::vector<std::string>{"alsa_input.usb-Generic_USB_Audio-00.analog-stereo:"
                                        "analog-input-linein"}));
    ASSERT_EQ(driver->getValues(0, ports, values), mixer_result::ok);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 1}));
    // Mixer 1 is the null source, which has no mux, so the same control id is refused there.
    EXPECT_EQ(driver->setValues(1, ports, {0, 1}), mixer_result::invalidControl);
}

TEST_F(ServerMixer, VolumeAndMuteAreTheSourcesOwnAndChangesAreReported) {
    const MixerValueRange volume{1, 1, 0};
    const MixerValueRange mute{2, 1, 0};
    std::vector<std::uint32_t> values;
    ASSERT_EQ(driver->getValues(1, volume, values), mixer_result::ok);
    // The server's norm volume reads as 65535, and writing 65535 back gives the norm again.
    EXPECT_EQ(values[0], 65535u);
    ASSERT_EQ(driver->setValues(1, volume, {0}), mixer_result::ok);
    EXPECT_EQ(server->source("radio.monitor").volume, 0u);
    ASSERT_EQ(driver->setValues(1, volume, {65535}), mixer_result::ok);
    EXPECT_EQ(server->source("radio.monitor").volume, kServerVolumeNorm);
    ASSERT_EQ(driver->setValues(1, mute, {1}), mixer_result::ok);
    EXPECT_TRUE(server->source("radio.monitor").muted);

    std::vector<std::uint32_t> reported;
    std::unique_ptr<MixerConnection> connection;
    ASSERT_EQ(driver->open(
                  1, [&](std::uint32_t id) { reported.push_back(id); }, connection),
              mixer_result::ok);
    server->changeFromOutside("radio.monitor", [](ServerSource& s) { s.muted = false; });
    // One outside change to this mixer's source reports both control ids, 1 for volume and 2 for
    // mute, even though only mute changed.
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 2}));
    server->changeFromOutside("alsa_input.usb-Generic_USB_Audio-00.analog-stereo",
                              [](ServerSource& s) { s.muted = true; });
    EXPECT_EQ(reported.size(), 2u);  // another source: not this mixer's
    ASSERT_EQ(connection->close(), mixer_result::ok);
    server->changeFromOutside("radio.monitor", [](ServerSource& s) { s.muted = true; });
    // After close() the watch is gone, so nothing more is reported.
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ServerMixer, TheCaptureDeviceOfASourceIsTheOneOfTheSameName) {
    unsigned id = 99;
    ASSERT_EQ(driver->mixerIdOfCaptureDevice(0, id), mixer_result::ok);
    EXPECT_EQ(id, 1u);  // radio.monitor
    ASSERT_EQ(driver->mixerIdOfCaptureDevice(1, id), mixer_result::ok);
    EXPECT_EQ(id, 0u);
    // Capture device 2 is past captureNames' two entries.
    EXPECT_EQ(driver->mixerIdOfCaptureDevice(2, id), mixer_result::badDeviceId);
}

}  // namespace
