/*
 * Tests reading and writing session settings through an INI store: the defaults when there is no
 * file, how stored text forms are read, device names kept beside indexes, the order and forms of
 * what is written, and the list of recent streams. Each test gets its own temporary file, removed
 * before and after it runs. Where a test writes and then reads, the writing store lives in an
 * inner block that ends before the file is read or opened again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/session/session_settings.h"
#include "framework/ini/ini_file.h"

namespace {

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name go into the file name, so parallel runs and separate
        // tests never share a file.
        path = std::filesystem::temp_directory_path() /
               ("qv-session-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        // Removing a file left by an earlier run keeps the defaults test honest; removing a
        // missing file is not an error.
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    void write(const std::string& text) { std::ofstream(path) << text; }
    std::string contents() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path path;
};

TEST_F(SettingsFile, NoFileGivesTheFirstStartDefaults) {
    unaIniFile store(path.string());
    const SessionSettings s = readSessionSettings(store);
    EXPECT_EQ(s.playbackDeviceId, -1);
    EXPECT_EQ(s.captureSampling, (PcmSampling{44100, 16, 2}));
    EXPECT_EQ(s.delayMs, 4);
    EXPECT_EQ(s.left, 4);
    EXPECT_FALSE(s.saveToFile);
}

// 4294967295 is -1 held as an unsigned 32-bit value, AC44h is hexadecimal with a trailing h
// (0xAC44 = 44100), any nonzero saveToFile reads as true, the file name loses its blanks, and
// delaysec holds milliseconds as read here.
TEST_F(SettingsFile, StoredFormsReadAsTheProgramMeansThem) {
    write(
        "[waveOut]\ndeviceId=4294967295\npcmSamplesPerSecond=AC44h\n"
        "[waveIn]\ndeviceId=7\nsaveToFile=2\nfileName=  rec.wav  \n"
        "[delay]\ndelaysec=2300\n[form]\nwidth=500\nheight=600\n");
    unaIniFile store(path.string());
    const SessionSettings s = readSessionSettings(store);
    EXPECT_EQ(s.playbackDeviceId, -1);
    EXPECT_EQ(s.playbackSampling.samplesPerSec, 44100);
    EXPECT_EQ(s.captureDeviceId, 7);
    EXPECT_TRUE(s.saveToFile);
    EXPECT_EQ(s.captureFileName, "rec.wav");
    EXPECT_EQ(s.delayMs, 2300);
    EXPECT_EQ(s.width, 500);
}

TEST_F(SettingsFile, DeviceNamesAreKeptBesideTheIndexes) {
    // A file of an older version has indexes only: they still hold.
    write("[waveOut]\ndeviceId=2\n[waveIn]\ndeviceId=3\n");
    {
        unaIniFile store(path.string());
        const SessionSettings old = readSessionSettings(store);
        EXPECT_EQ(old.playbackDeviceId, 2);
        EXPECT_EQ(old.playbackDeviceName, "");
        EXPECT_EQ(old.captureDeviceId, 3);
        EXPECT_EQ(old.captureDeviceName, "");
    }
    SessionSettings s;
    s.playbackDeviceId = 1;
    s.playbackDeviceName = "alsa_output.usb-Focusrite_Scarlett_2i2-00.analog-stereo";
    s.captureDeviceId = 4;
    s.captureDeviceName = "radio.monitor";
    {
        unaIniFile store(path.string());
        // The third argument, 2.35, is what appears as delaysec=2350 in the next test, not
        // s.delayMs.
        writeSessionSettings(store, s, 2.35);
    }
    const std::string text = contents();
    EXPECT_NE(text.find("[waveOut]\ndeviceId=1\ndeviceName=alsa_output.usb-Focusrite"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[waveIn]\ndeviceId=4\ndeviceName=radio.monitor\n"), std::string::npos)
        << text;
    unaIniFile store(path.string());
    const SessionSettings back = readSessionSettings(store);
    EXPECT_EQ(back.playbackDeviceId, 1);
    EXPECT_EQ(back.playbackDeviceName, s.playbackDeviceName);
    EXPECT_EQ(back.captureDeviceId, 4);
    EXPECT_EQ(back.captureDeviceName, "radio.monitor");
}

// Defaults go out in stored forms: -1 as 4294967295, true as -1, and the delay from the third
// argument times 1000.
TEST_F(SettingsFile, WrittenInTheProgramsOrderAndForms) {
    unaIniFile store(path.string());
    SessionSettings s;
    s.saveToFile = true;
    writeSessionSettings(store, s, 2.35);
    const std::string text = contents();
    const char* inOrder[] = {"[waveOut]",        "deviceId=4294967295",
                             "pcmNumChannels=2", "fileName=",
                             "[waveIn]",         "saveToFile=-1",
                             "[delay]",          "delaysec=2350",
                             "[form]",           "language=",
                             "width=3",          "top=4",
                             "[skin]",           "skin="};
    size_t at = 0;
    // Each piece is searched for from where the previous one was found, so a piece written out of
    // order is not found and fails the assertion.
    for (const char* piece : inOrder) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in\n" << text;
        at = found;
    }
    // initialSaveDir is never written.
    EXPECT_EQ(text.find("initialSaveDir"), std::string::npos);
}

// The stream in use and the last five, latest first, each once; a file
// without them (a sound card only) gets no [stream] section at all.
TEST_F(SettingsFile, StreamsAreKeptLatestFirst) {
    SessionSettings s;
    {
        unaIniFile store(path.string());
        writeSessionSettings(store, s, 2.35);
    }
    // With no URLs at all, no [stream] section is written.
    EXPECT_EQ(contents().find("[stream]"), std::string::npos);
    // A repeated URL moves to the front instead of being added again, and the oldest entry falls
    // off past five. Trace: a; b a; a b; c a b; d c a b; e d c a b; f e d c a, so b is dropped.
    for (const char* url : {"http://a/1", "http://b/2", "http://a/1", "http://c/3", "http://d/4",
                            "http://e/5", "http://f/6"}) {
        rememberUrl(s.recentUrls, url);
    }
    // An empty URL leaves the list as it was.
    rememberUrl(s.recentUrls, "");
    EXPECT_EQ(s.recentUrls, (std::vector<std::string>{"http://f/6", "http://e/5", "http://d/4",
                                                      "http://c/3", "http://a/1"}));
    s.captureUrl = "http://f/6";
    {
        unaIniFile store(path.string());
        writeSessionSettings(store, s, 2.35);
    }
    unaIniFile store(path.string());
    const SessionSettings back = readSessionSettings(store);
    EXPECT_EQ(back.captureUrl, "http://f/6");
    EXPECT_EQ(back.recentUrls, s.recentUrls);
}

}  // namespace
