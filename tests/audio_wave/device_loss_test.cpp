/*
 * Runs the wave capture and playback devices against a simulated driver that can refuse a buffer,
 * lose a device and restore it, or stop answering. The fixture installs a fresh
 * SimulatedWaveDriver for each test and adds capture devices that play a ramp. Delivered collects
 * the samples on the capture worker and sets an event once a wanted count has arrived, so the
 * tests can check them sample by sample. A halted stream raises no event, so waitForLoss polls the
 * device's stream status. Each test configures sampling and callbacks, opens the device, then
 * triggers the fault and checks counts, timing and kept memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "audio/format/pcm_samples.h"
#include "audio/wave/wave_in_device.h"
#include "audio/wave/wave_out_device.h"
#include "platform/wave/simulated_wave_driver.h"

using namespace platform;

namespace {

// Upper bound in milliseconds for every wait. waitForLoss divides it into 10 ms polls, which gives
// at most 2000 of them.
constexpr int kWaitMs = 20000;

// Sample value = frame number (mod 30000), so a gap, repeat or reordering shows.
class RampSignal : public CaptureSignal {
  public:
    // The channel and the third argument are ignored. Frame 30001 yields 1, so the ramp drops back
    // to 0 after 29999.
    std::int16_t sample(std::uint64_t frame, unsigned, std::uint32_t) const override {
        return std::int16_t(frame % 30000);
    }
};

// What a capture node delivers, on its worker; `enough` once `wanted` samples came.
struct Delivered {
    // Guards samples and wanted. The worker's callback writes them, and the test thread reads
    // them.
    std::mutex mutex;
    std::vector<int16_t> samples;
    size_t wanted = 0;
    // The callback sets it only while wanted is non-zero, and expect sets or clears it.
    unaEvent enough;

    void attach(unaMsAcmStreamDevice& node) {
        // size counts bytes, so size / 2 samples of 16 bits are read, and an odd trailing byte is
        // ignored.
        node.setOnChunkReady([this](unaMsAcmStreamDevice&, const void* data, int size) {
            std::lock_guard lock(mutex);
            const auto* p = static_cast<const uint8_t*>(data);
            for (int i = 0; i < size / 2; ++i) {
                samples.push_back(int16_t(readSample(16, p)));
            }
            if (wanted != 0 && samples.size() >= wanted) {
                enough.setState(true);
            }
        });
    }
    // Raising the target clears the event if fewer samples have come, so a later waitFor really
    // waits. For example, with 3200 held, expect(6400) clears it, while expect(3200) sets it at
    // once.
    void expect(size_t count) {
        std::lock_guard lock(mutex);
        wanted = count;
        enough.setState(samples.size() >= wanted);
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// Waits for the stream behind a device to halt (the halt has no event of its own).
bool waitForLoss(const unaWaveSystemDevice& device) {
    // Nobody sets this event, so waitFor serves only as a 10 ms sleep.
    unaEvent never;
    // Stops as soon as the status turns non-zero, or after kWaitMs / 10 = 2000 polls, which is
    // about 20 s.
    for (int i = 0; i < kWaitMs / 10 && device.streamStatus() == 0; ++i) {
        never.waitFor(10);
    }
    return device.streamStatus() != 0;
}

class DeviceLoss : public ::testing::Test {
  protected:
    // Each call adds another capture device to the shared driver and returns the id the device
    // classes take. Faults and hang default to none.
    int addCapture(WaveStreamFaults faults = {}, std::shared_ptr<SimulatedHang> hang = {}) {
        SimulatedDeviceConfig mic;
        mic.signal = std::make_shared<RampSignal>();
        mic.faults = faults;
        mic.hang = std::move(hang);
        return driver->addDevice(WaveDirection::capture, mic);
    }
    int addPlayback(WaveStreamFaults faults = {}) {
        SimulatedDeviceConfig speakers;
        speakers.faults = faults;
        return driver->addDevice(WaveDirection::playback, speakers);
    }

    // scoped is built from driver, so it must stay declared after it. Members are destroyed in
    // reverse order, so scoped goes first.
    std::shared_ptr<SimulatedWaveDriver> driver = std::make_shared<SimulatedWaveDriver>();
    ScopedWaveDriver scoped{driver};
};

// A buffer the driver refuses must neither leave a hole in the completion
// order (everything after it would wait for good) nor come back a second time.
TEST_F(DeviceLoss, RefusedBufferLeavesNoHoleAndNeverCompletesTwice) {
    // Runs both halves once for each count at which the driver refuses an add.
    for (const std::uint64_t failingAdd : {2u, 4u, 7u}) {
        SCOPED_TRACE(failingAdd);
        WaveStreamFaults faults;
        faults.failingAdd = failingAdd;
        {
            unaWaveInDevice capture(addCapture(faults));
            capture.setPcmSampling(8000, 16, 1);
            capture.setStream(false, nullptr, false);
            Delivered delivered;
            delivered.attach(capture);
            // 6400 samples, which is 0.8 s at 8000 Hz mono.
            delivered.expect(20 * 320);
            ASSERT_EQ(capture.open(), 0u);
            EXPECT_TRUE(delivered.enough.waitFor(kWaitMs)) << "capture stalled";
            capture.close();
            std::lock_guard lock(delivered.mutex);
            // The ramp goes on across the refused buffer: nothing repeated,
            // nothing lost.
            for (size_t i = 1; i < delivered.samples.size(); ++i) {
                // Adding 30000 keeps the step positive across the wrap: 29999 followed by 0 gives
                // (0 − 29999 + 30000) % 30000 = 1.
                const int step = (delivered.samples[i] - delivered.samples[i - 1] + 30000) % 30000;
                ASSERT_TRUE(step == 1) << "sample " << i << " steps by " << step;
            }
        }
        {
            unaWaveOutDevice out(addPlayback(faults));
            out.setPcmSampling(8000, 16, 1);
            ASSERT_EQ(out.open(), 0u);
            std::atomic<int> played{0};
            // Highest queuedHeaders value seen in any queued callback, checked against kMaxQueue
            // below.
            std::atomic<int> mostQueued{0};
            unaEvent playedEnough;
            out.setOnChunkQueued([&](unaWaveOutDevice& sender, const void*, int) {
                mostQueued = std::max(mostQueued.load(), sender.queuedHeaders());
            });
            out.setOnChunkPlayed([&](unaWaveOutDevice&, const void*, int) {
                // The 20th completion sets the event, and the feeding loop also reads played
                // directly.
                if (++played == 20) {
                    playedEnough.setState(true);
                }
            });
            std::vector<uint8_t> chunk(out.chunkSize(), 0);
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (played < 20 && std::chrono::steady_clock::now() < deadline) {
                // Adds a chunk only while at most four chunks wait in the input stream. Otherwise
                // it waits up to 10 ms on the stream's data event, so the loop neither floods the
                // stream nor spins.
                if (out.getStreamSize(true) <= 4 * int(chunk.size())) {
                    out.acceptChunk(chunk.data(), int(chunk.size()));
                } else {
                    out.inputStream()->dataEvent().waitFor(10);
                }
            }
            // If the loop ended on its deadline, the event gets one more full wait before the test
            // fails.
            EXPECT_TRUE(played >= 20 || playedEnough.waitFor(kWaitMs))
                << "playback stalled after " << played << " buffers, " << out.queuedHeaders()
                << " queued, " << out.headerCount() << " buffers";
            EXPECT_LE(mostQueued.load(), unaWaveOutDevice::kMaxQueue);
            out.close();
            const auto buffers = driver->played(out.deviceId);
            // driver->played lists the buffers the simulated device finished. More completions
            // than that means one was reported twice.
            EXPECT_LE(played.load(), int(buffers.size())) << "a buffer completed twice";
        }
    }
}

TEST_F(DeviceLoss, CaptureWaitsWhileGoneAndResumesWithTheOutageAsSilence) {
    const int id = addCapture();
    unaWaveInDevice capture(id);
    capture.setPcmSampling(8000, 16, 1);
    capture.setStream(false, nullptr, false);
    Delivered delivered;
    delivered.attach(capture);
    // Ten chunks first, to show that capture is running before the device is pulled.
    delivered.expect(10 * 320);
    ASSERT_EQ(capture.open(), 0u);
    ASSERT_TRUE(delivered.enough.waitFor(kWaitMs));

    driver->removeDevice(WaveDirection::capture, id);
    ASSERT_TRUE(waitForLoss(capture));
    EXPECT_EQ(capture.lossReason(), "the device was unplugged");
    // While the device is absent, reopen fails with MMSYSERR_NODRIVER and the device stays closed.
    EXPECT_EQ(capture.reopen(), MMSYSERR_NODRIVER) << "still gone";
    EXPECT_FALSE(capture.isOpen());
    const size_t beforeReturn = delivered.size();
    const uint64_t timelineBefore = capture.timeline().frames();
    // The format is mono, so timeline frames and delivered samples must match one for one.
    EXPECT_EQ(timelineBefore, beforeReturn);
    // Losing the device must not leave more headers than kQueuedBuffers.
    EXPECT_LE(capture.headerCount(), unsigned(unaWaveInDevice::kQueuedBuffers));

    driver->restoreDevice(WaveDirection::capture, id);
    ASSERT_EQ(capture.reopen(), 0u);
    // Counts on from the samples already held, so the wait covers the inserted silence plus new
    // device data.
    delivered.expect(beforeReturn + 10 * 320);
    ASSERT_TRUE(delivered.enough.waitFor(kWaitMs)) << "capture resumed";
    capture.close();
    // The time line went on: silence for the outage, then the device again.
    EXPECT_GT(capture.gapFrames(), 0u);
    EXPECT_EQ(capture.timeline().frames(), delivered.size());
    std::lock_guard lock(delivered.mutex);
    // The gapFrames samples right after beforeReturn are the silence that stands for the outage.
    for (size_t i = beforeReturn; i < beforeReturn + capture.gapFrames(); ++i) {
        ASSERT_EQ(delivered.samples[i], 0) << "gap sample " << i - beforeReturn;
    }
}

TEST_F(DeviceLoss, PlaybackKeepsItsInputWhileGoneAndPlaysAgainWhenBack) {
    const int id = addPlayback();
    unaWaveOutDevice out(id);
    out.setPcmSampling(8000, 16, 1);
    ASSERT_EQ(out.open(), 0u);
    std::vector<uint8_t> chunk(out.chunkSize(), 0);
    for (int i = 0; i < 3; ++i) {
        // acceptChunk returns a positive value once the device has accepted the chunk.
        ASSERT_GT(out.acceptChunk(chunk.data(), int(chunk.size())), 0);
    }
    driver->removeDevice(WaveDirection::playback, id);
    ASSERT_TRUE(waitForLoss(out));
    for (int i = 0; i < 3; ++i) {
        out.acceptChunk(chunk.data(), int(chunk.size()));
    }
    // Bytes waiting in the input stream after the loss, including the three chunks added while the
    // device was gone.
    const int waiting = out.getStreamSize(true);
    const uint64_t underruns = out.underrunCount();
    unaEvent settle;
    settle.waitFor(500);  // the worker's lost-state passes must leave both alone
    EXPECT_EQ(out.getStreamSize(true), waiting) << "a lost device reads nothing";
    EXPECT_EQ(out.underrunCount(), underruns) << "and counts no underruns";

    driver->restoreDevice(WaveDirection::playback, id);
    // The played callback is installed only after reopen, so only completions on the restored
    // device set playedOne.
    ASSERT_EQ(out.reopen(), 0u);
    unaEvent playedOne;
    out.setOnChunkPlayed([&](unaWaveOutDevice&, const void*, int) { playedOne.setState(true); });
    for (int i = 0; i < 3; ++i) {
        out.acceptChunk(chunk.data(), int(chunk.size()));
    }
    EXPECT_TRUE(playedOne.waitFor(kWaitMs)) << "plays again";
    out.close();
}

// A driver that stops answering: close() returns within its bound and keeps
// alive every buffer the driver may still write into (AddressSanitizer shows
// any that were freed under it).
TEST_F(DeviceLoss, HungDriverCloseReturnsInTimeAndFreesNothingUnderIt) {
    auto hang = std::make_shared<SimulatedHang>();
    unaWaveInDevice capture(addCapture({}, hang));
    capture.setPcmSampling(8000, 16, 1);
    capture.setStream(false, nullptr, false);
    Delivered delivered;
    delivered.attach(capture);
    delivered.expect(5 * 320);
    ASSERT_EQ(capture.open(), 0u);
    ASSERT_TRUE(delivered.enough.waitFor(kWaitMs));
    // Process-wide counters of buffer headers and stream objects kept instead of freed. They are
    // read as a baseline because earlier work may have raised them.
    const unsigned keptHeaders = unaMsAcmStreamDevice::leakedHeaders();
    const unsigned keptObjects = unaMsAcmStreamDevice::keptObjects();

    // From here on, the simulated device stops answering.
    hang->hold();
    const auto start = std::chrono::steady_clock::now();
    capture.close();
    const auto took = std::chrono::steady_clock::now() - start;
    // Its stop waits 5 s, the stream's end 1 s more; the rest is slack for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_FALSE(capture.isOpen());
    EXPECT_GT(unaMsAcmStreamDevice::leakedHeaders(), keptHeaders) << "queued buffers kept";
    // Exactly one more object is kept, namely this device's stream.
    EXPECT_EQ(unaMsAcmStreamDevice::keptObjects(), keptObjects + 1) << "the stream kept";
    hang->release();  // the stuck thread finishes into what was kept
}

}  // namespace
