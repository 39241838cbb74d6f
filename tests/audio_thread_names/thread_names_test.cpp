/*
 * Checks that opening each audio node leaves threads with the expected names, read from
 * /proc/self/task on Linux. A simulated wave driver gets one capture and one playback device;
 * capture, playback, mixer, resampler and WAV writer are opened on CD-quality stereo. The thread
 * names are then polled every 10 ms for up to ten seconds until all expected names are present,
 * and each must appear exactly once, so a duplicated thread also fails. The nodes are closed in
 * the reverse order of opening.
 */
#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <typeinfo>

#include "audio/format/wave_format.h"
#include "audio/resampler/wave_resampler.h"
#include "audio/riff/riff_stream.h"
#include "audio/software/mixer_device.h"
#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"
#include "platform/wave/simulated_wave_driver.h"

namespace {

// The names of this process's threads, as top -H shows them.
std::multiset<std::string> threadNames() {
    std::multiset<std::string> names;
    // Each thread of the process has its own task directory, whose comm file holds that thread's
    // name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) {
            names.insert(name);
        }
    }
    return names;
}

WAVEFORMATEX cdStereo() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // Block align is 2 channels * 2 bytes = 4, so 44100 frames per second are 176400 bytes.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    return format;
}

TEST(ThreadNames, EveryOpenNodeNamesItsThreads) {
    auto driver = std::make_shared<platform::SimulatedWaveDriver>();
    platform::ScopedWaveDriver scoped(driver);
    const int captureId = driver->addDevice(platform::WaveDirection::capture, {});
    const int playbackId = driver->addDevice(platform::WaveDirection::playback, {});
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "radio.wav";

    unaWaveInDevice capture(captureId);
    unaWaveOutDevice playback(playbackId);
    unaWaveMixerDevice mixer(true, true, 0);
    mixer.addStream();
    unaWaveResampler resampler(false, 0);
    resampler.setFormat(true, cdStereo());
    resampler.setFormat(false, cdStereo());
    unaRiffStream writer(file, cdStereo(), WAVE_FORMAT_PCM);
    for (unaWaveDevice* node :
         {static_cast<unaWaveDevice*>(&capture), static_cast<unaWaveDevice*>(&playback),
          static_cast<unaWaveDevice*>(&mixer)}) {
        // Only the three wave devices take their sampling here; the resampler and writer got their
        // format through setFormat and the constructor.
        node->setPcmSampling(44100, 16, 2);
    }
    for (unaMsAcmStreamDevice* node : std::initializer_list<unaMsAcmStreamDevice*>{
             &capture, &playback, &mixer, &resampler, &writer}) {
        // The dynamic type name in the message shows which node failed to open.
        ASSERT_EQ(node->open(false, 10000), 0u) << typeid(*node).name();
    }

    // Some threads name themselves once they run (the timer's): give them time.
    const std::initializer_list<const char*> expected{
        "capture", "playback", "mixer", "resampler", "wav-writer", "wave-in", "wave-out", "timer"};
    std::multiset<std::string> names = threadNames();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto allNamed = [&] {
        return std::all_of(expected.begin(), expected.end(),
                           [&](const char* name) { return names.count(name) > 0; });
    };
    while (!allNamed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = threadNames();
    }
    for (const char* name : expected) {
        // The exact count of 1 catches a name started twice, which the polling loop's presence
        // check would let pass.
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    for (unaMsAcmStreamDevice* node : std::initializer_list<unaMsAcmStreamDevice*>{
             &writer, &resampler, &mixer, &playback, &capture}) {
        node->close(10000);
    }
}

}  // namespace
