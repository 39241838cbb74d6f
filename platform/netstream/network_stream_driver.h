#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/netstream/stream_feed.h"
#include "platform/netstream/stream_status.h"
#include "platform/wave/wave_driver.h"

namespace platform {

// One recording device, "Internet stream", that plays a URL: to the layers
// above it is a sound card like any other. Opening it connects (within the
// time-out) so that an address that gives no audio is refused at once with
// the reason; drop-outs after that are the stream's own business (see
// NetworkStreamPort) and never halt it.
class NetworkStreamDriver final : public WaveDriver {
  public:
    static constexpr auto kTimeout = std::chrono::milliseconds(10000);

    explicit NetworkStreamDriver(std::string url);
    // With another way to connect (tests).
    NetworkStreamDriver(std::string url, StreamFeedOpener opener);

    std::string name() const override { return "stream"; }
    int deviceCount(WaveDirection direction) override;
    MmResult deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) override;
    MmResult open(const WaveOpenRequest& request, std::unique_ptr<WaveStream>& stream) override;
    std::string errorText(MmResult code) const override;
    std::string deviceName(WaveDirection direction, int deviceId) override;

    const std::string& url() const { return url_; }
    // The stream last opened, or an empty report.
    StreamReport report() const;

  private:
    const std::string url_;
    const StreamFeedOpener opener_;
    mutable std::mutex mutex_;
    std::string lastError_;
    MmResult lastCode_ = MMSYSERR_NOERROR;
    std::shared_ptr<StreamStatus> status_;
};

}  // namespace platform
