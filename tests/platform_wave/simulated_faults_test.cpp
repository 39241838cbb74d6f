/*
 * Injects faults into simulated capture and playback streams and checks what the caller sees: open
 * codes, late or missing open notices, buffers coming back out of order, a failing add, an
 * unplugged device and a hung halt. Streams report through NoticeLog callbacks, and buffers go
 * through prepare, then add, then start before any comes back. Most tests use the fixture's driver
 * and clock speed-up; tests that need several devices at index 0 make their own driver.
 */
#include <gtest/gtest.h>

#include "platform/clock/platform_clock.h"
#include "platform/wave/simulated_wave_driver.h"
#include "wave_test_support.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::BufferSet;
using testing::NoticeLog;

// 8000 Hz mono 16-bit is 16000 bytes a second, so a 640-byte chunk holds 40 ms.
class SimulatedFaultTest : public ::testing::Test {
  protected:
    const WaveFormat format_{WAVE_FORMAT_PCM, 1, 8000, 16};
    const std::uint32_t chunkBytes_ = 640;  // 40 ms

    // Adds a new capture device each call, so a test that calls it once gets device 0 with the
    // given faults.
    std::unique_ptr<WaveStream> openCapture(WaveStreamFaults faults, NoticeLog& log) {
        driver_.addDevice(WaveDirection::capture, {.faults = faults});
        std::unique_ptr<WaveStream> stream;
        EXPECT_EQ(driver_.open({WaveDirection::capture, 0, format_, CALLBACK_EVENT, log.callback()},
                               stream),
                  MMSYSERR_NOERROR);
        return stream;
    }
    // Prepares and queues every buffer in index order; returnOrder() later reports indices against
    // this order.
    void prepareAndAdd(WaveStream& stream, BufferSet& buffers) {
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            ASSERT_EQ(stream.prepare(buffers[i]), MMSYSERR_NOERROR);
            ASSERT_EQ(stream.add(buffers[i]), MMSYSERR_NOERROR);
        }
    }

    // Declared before driver_, so the driver and its streams are destroyed while the speed-up is
    // still in force.
    ScopedClockSpeedUp speedUp_{50.0};
    SimulatedWaveDriver driver_;
};

TEST_F(SimulatedFaultTest, OpenFailsWithTheGivenCode) {
    for (const MmResult code : {MMSYSERR_ALLOCATED, MMSYSERR_NODRIVER, MMSYSERR_ERROR}) {
        // A fresh driver per code, since every addDevice on one driver appends another device.
        SimulatedWaveDriver driver;
        driver.addDevice(WaveDirection::playback, {.openResult = code});
        std::unique_ptr<WaveStream> stream;
        EXPECT_EQ(driver.open({WaveDirection::playback, 0, format_}, stream), code);
        EXPECT_EQ(stream, nullptr);
        // Each injected code also has non-empty error text.
        EXPECT_FALSE(driver.errorText(code).empty());
    }
}

TEST_F(SimulatedFaultTest, OpenNoticeComesLate) {
    NoticeLog log;
    const auto opened = PlatformClock::now();
    auto stream = openCapture({.openNoticeDelay = 2s}, log);
    ASSERT_TRUE(log.waitFor(WaveNotice::opened, 1));
    EXPECT_GE(PlatformClock::now() - opened, 2s);
}

TEST_F(SimulatedFaultTest, OpenNoticeNeverComesButBuffersStillDo) {
    NoticeLog log;
    // A nullopt delay means the opened notice never arrives; the stream still records and returns
    // both buffers.
    auto stream = openCapture({.openNoticeDelay = std::nullopt}, log);
    BufferSet buffers(2, chunkBytes_);
    prepareAndAdd(*stream, buffers);
    ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitFor(WaveNotice::bufferDone, 2));
    EXPECT_EQ(log.count(WaveNotice::opened), 0u);
}

TEST_F(SimulatedFaultTest, LateBufferComesBackAfterItsSuccessor) {
    NoticeLog log;
    // lateCompletion names buffer index 0, which returns after its successor: order 1, 0, 2.
    auto stream = openCapture({.lateCompletion = 0}, log);
    BufferSet buffers(3, chunkBytes_);
    prepareAndAdd(*stream, buffers);
    ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitFor(WaveNotice::bufferDone, 3));
    EXPECT_EQ(log.returnOrder(), (std::vector<std::size_t>{1, 0, 2}));
}

TEST_F(SimulatedFaultTest, FailedAddLeavesTheBufferPreparedAndOthersFlow) {
    NoticeLog log;
    // Only the second add fails; the buffer stays merely prepared, never queued, so just buffers 0
    // and 2 come back.
    auto stream = openCapture({.failingAdd = 1}, log);
    BufferSet buffers(3, chunkBytes_);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        ASSERT_EQ(stream->prepare(buffers[i]), MMSYSERR_NOERROR);
        EXPECT_EQ(stream->add(buffers[i]), i == 1 ? MMSYSERR_ERROR : MMSYSERR_NOERROR);
    }
    EXPECT_EQ(buffers[1].flags.load(), WHDR_PREPARED);
    ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitFor(WaveNotice::bufferDone, 2));
    EXPECT_EQ(log.returnOrder(), (std::vector<std::size_t>{0, 2}));
}

TEST_F(SimulatedFaultTest, RemovedDeviceHaltsTheStreamAndReturnsItsBuffers) {
    for (const bool busy : {true, false}) {
        SimulatedWaveDriver driver;
        driver.addDevice(WaveDirection::capture, {});
        NoticeLog log;
        std::unique_ptr<WaveStream> stream;
        ASSERT_EQ(driver.open({WaveDirection::capture, 0, format_, CALLBACK_EVENT, log.callback()},
                              stream),
                  MMSYSERR_NOERROR);
        // Busy: 30-second buffers with the stream started, so the unplug lands mid-buffer. Idle:
        // short buffers queued but never started. Both must halt and return all four.
        BufferSet buffers(4, busy ? format_.bytesPerSecond() * 30 : chunkBytes_);
        prepareAndAdd(*stream, buffers);
        if (busy) {
            ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);  // unplugged mid-buffer
        }
        driver.removeDevice(WaveDirection::capture, 0);

        ASSERT_TRUE(log.waitFor(WaveNotice::halted, 1)) << "busy " << busy;
        ASSERT_TRUE(log.waitFor(WaveNotice::bufferDone, 4));
        EXPECT_EQ(stream->status(), MMSYSERR_NODRIVER);
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            EXPECT_TRUE(buffers[i].hasFlag(WHDR_DONE));
        }
        EXPECT_EQ(stream->haltReason(), "the device was unplugged");
        // A halted stream refuses new buffers yet still closes cleanly.
        EXPECT_EQ(stream->add(buffers[0]), MMSYSERR_NODRIVER);
        EXPECT_EQ(stream->close(), MMSYSERR_NOERROR);

        std::unique_ptr<WaveStream> again;
        // The unplugged index cannot be reopened until restoreDevice; the old stream is destroyed
        // first.
        EXPECT_EQ(driver.open({WaveDirection::capture, 0, format_}, again), MMSYSERR_NODRIVER);
        // Plugged in again: it opens and records as before.
        stream.reset();
        driver.restoreDevice(WaveDirection::capture, 0);
        NoticeLog newLog;
        ASSERT_EQ(
            driver.open({WaveDirection::capture, 0, format_, CALLBACK_EVENT, newLog.callback()},
                        again),
            MMSYSERR_NOERROR);
        BufferSet fresh(2, chunkBytes_);
        prepareAndAdd(*again, fresh);
        ASSERT_EQ(again->start(), MMSYSERR_NOERROR);
        ASSERT_TRUE(newLog.waitFor(WaveNotice::bufferDone, 2));
        EXPECT_EQ(again->status(), MMSYSERR_NOERROR);
        EXPECT_EQ(again->close(), MMSYSERR_NOERROR);
    }
}

// A driver whose halt never answers: every call returns within its bound,
// and close() leaves the buffers the driver thread holds in its hands.
TEST_F(SimulatedFaultTest, HungHaltBoundsEveryWaitAndReturnsNoBufferUnderIt) {
    auto hang = std::make_shared<SimulatedHang>();
    driver_.addDevice(WaveDirection::capture, {.hang = hang});
    NoticeLog log;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(
        driver_.open({WaveDirection::capture, 0, format_, CALLBACK_EVENT, log.callback()}, stream),
        MMSYSERR_NOERROR);
    // Each buffer is 32000 bytes, two seconds of audio, so one is still being filled when the halt
    // hangs.
    BufferSet buffers(3, chunkBytes_ * 50);  // long buffers: one is in the port when it hangs
    prepareAndAdd(*stream, buffers);
    ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
    hang->hold();
    const auto start = std::chrono::steady_clock::now();
    // stop gives up after its bound and reports HANDLEBUSY; close then fails fast on a stream
    // already known to be stuck.
    EXPECT_EQ(stream->stop(), MMSYSERR_HANDLEBUSY);
    EXPECT_EQ(stream->close(), MMSYSERR_HANDLEBUSY);
    // 5 s for the stop, 1 s for the close of a stream already known stuck.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
    // No buffer is marked done, since the stuck driver thread may still be writing into it.
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_FALSE(buffers[i].hasFlag(WHDR_DONE)) << "buffer " << i << " still the driver's";
    }
    // After the failed close the handle counts as invalid for new buffers.
    EXPECT_EQ(stream->add(buffers[0]), MMSYSERR_INVALHANDLE);
    hang->release();
    // Releasing the hang first lets the reset join the left-behind thread without blocking.
    stream.reset();  // waits for the thread the close left behind
    EXPECT_EQ(log.count(WaveNotice::closed), 0u) << "an abandoned stream sends nothing more";
}

TEST_F(SimulatedFaultTest, CallbackCannotReenterTheStream) {
    driver_.addDevice(WaveDirection::capture, {});
    std::unique_ptr<WaveStream> stream;
    std::mutex mutex;
    std::condition_variable seen;
    std::optional<MmResult> fromCallback;
    WaveBuffer* again = nullptr;
    // Only the first bufferDone calls add from inside the callback; the mutex guards fromCallback
    // against the waiting test thread.
    auto callback = [&](WaveNotice notice, std::uintptr_t) {
        if (notice != WaveNotice::bufferDone) {
            return;
        }
        std::lock_guard lock(mutex);
        if (!fromCallback) {
            fromCallback = stream->add(*again);
            seen.notify_all();
        }
    };
    ASSERT_EQ(driver_.open({WaveDirection::capture, 0, format_, CALLBACK_EVENT, callback}, stream),
              MMSYSERR_NOERROR);
    BufferSet buffers(1, chunkBytes_);
    // Set before any buffer is added, so the callback never sees a null pointer.
    again = &buffers[0];
    prepareAndAdd(*stream, buffers);
    ASSERT_EQ(stream->start(), MMSYSERR_NOERROR);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(seen.wait_for(lock, 10s, [&] { return fromCallback.has_value(); }));
    // A call into the stream from its own callback is turned away with HANDLEBUSY instead of
    // running.
    EXPECT_EQ(*fromCallback, MMSYSERR_HANDLEBUSY);
}

}  // namespace
}  // namespace platform
