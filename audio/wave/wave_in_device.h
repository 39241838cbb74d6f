#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "audio/wave/capture_timeline.h"
#include "audio/wave/wave_device.h"

// Records from a sound-card input and hands every filled buffer, as one
// chunk, to its consumers and its onChunkReady handler. Five buffers of one
// chunk each stay queued at the driver.
//
// A lost device queues nothing more. While it is closed, fillOutage() hands
// the consumers silence as time goes by; opened again with reopen(), the first
// buffer is preceded by silence for the rest of the outage (each fill at most
// kMaxGapSeconds), so consumers (the WAV file, the delay) keep a true time line.
class unaWaveInDevice : public unaWaveSystemDevice {
  public:
    static constexpr int kQueuedBuffers = 5;
    static constexpr int kMaxGapSeconds = 600;

    explicit unaWaveInDevice(int deviceId = platform::WAVE_MAPPER, bool mapped = false,
                             bool direct = false, unsigned overflowLimit = 0);
    ~unaWaveInDevice() override;

    static int getDeviceCount() {
        return unaWaveSystemDevice::getDeviceCount(platform::WaveDirection::capture);
    }
    static bool queryDeviceCaps(int deviceId, platform::WaveDeviceCaps& caps) {
        return unaWaveSystemDevice::queryDeviceCaps(platform::WaveDirection::capture, deviceId,
                                                    caps);
    }
    // Lets the user pick a recording format; on success it becomes this device's.
    MMRESULT chooseFormat(FormatPtr& format, const std::string& title = {});

    bool formatIsSource() const override { return false; }
    // When each delivered frame was captured, since the last open (reopen()
    // goes on with it).
    const CaptureTimeline& timeline() const { return timeline_; }
    // Frames of silence put in for outages since the first open.
    uint64_t gapFrames() const { return gapFrames_.load(); }
    // While the device is closed after a loss (its worker is not running):
    // silence up to `until` for the consumers, so their time goes on.
    void fillOutage(platform::PlatformClock::time_point until);

  protected:
    void onWorkerEnd() override;
    MMRESULT afterOpen() override;
    bool serviceHeader(unaWaveHeader* header, bool signalled) override;

  private:
    // Re-arms and queues the header (a new one when none is given) and tops
    // the queue up to five. True when this header was queued.
    bool addHeaders(unaWaveHeader* header);
    // Passes the buffer on, with the outage's silence before it after a reopen.
    void passOn(unaWaveHeader& header);
    void fillGap(platform::PlatformClock::time_point until, const WAVEFORMATEX& format);

    CaptureTimeline timeline_;
    // Where the last buffer passed on ended; unset before the first.
    std::optional<platform::PlatformClock::time_point> deliveredEnd_;
    bool gapPending_ = false;
    std::vector<uint8_t> silence_;
    std::atomic<uint64_t> gapFrames_{0};
};
