/*
 * Presents one Internet stream as a wave driver with a single capture device, device 0, named by
 * the stream's address. open connects through the feed opener and wraps the feed in a
 * NetworkStreamPort behind a QueuedWaveStream. The port shares a fresh StreamStatus with report.
 * On failure the reason is kept for errorText.
 */
#include "platform/netstream/network_stream_driver.h"

#include <utility>

#include "platform/netstream/network_stream_port.h"
#include "platform/wave/queued_wave_stream.h"

namespace platform {
namespace {

constexpr const char* kProductName = "Internet stream";

}  // namespace

NetworkStreamDriver::NetworkStreamDriver(std::string url)
    : NetworkStreamDriver(url, ffmpegFeedOpener(url, kTimeout)) {}

NetworkStreamDriver::NetworkStreamDriver(std::string url, StreamFeedOpener opener)
    : url_(std::move(url)), opener_(std::move(opener)) {}

int NetworkStreamDriver::deviceCount(WaveDirection direction) {
    return direction == WaveDirection::capture ? 1 : 0;
}

MmResult NetworkStreamDriver::deviceCaps(WaveDirection direction, int deviceId,
                                         WaveDeviceCaps& caps) {
    // WAVE_MAPPER is accepted as another name for device 0.
    if (direction != WaveDirection::capture || (deviceId != 0 && deviceId != WAVE_MAPPER)) {
        return MMSYSERR_BADDEVICEID;
    }
    caps = {};
    caps.productName = kProductName;
    caps.formats = 0xFFFFFFFFu;  // any rate: the stream is converted
    caps.channels = 2;
    return MMSYSERR_NOERROR;
}

std::string NetworkStreamDriver::deviceName(WaveDirection direction, int deviceId) {
    return direction == WaveDirection::capture && deviceId == 0 ? url_ : std::string();
}

MmResult NetworkStreamDriver::open(const WaveOpenRequest& request,
                                   std::unique_ptr<WaveStream>& stream) {
    if (request.direction != WaveDirection::capture ||
        (request.deviceId != 0 && request.deviceId != WAVE_MAPPER)) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!request.format.isCarried()) {
        return WAVERR_BADFORMAT;
    }
    // A format query returns here, before any connection is made.
    if ((request.flags & WAVE_FORMAT_QUERY) != 0) {
        return MMSYSERR_NOERROR;
    }
    std::string error;
    auto feed = opener_(
        request.format, [] { return false; }, error);
    // The lock is taken only after the connect, so errorText and report are not held up by a slow
    // server.
    std::lock_guard lock(mutex_);
    if (!feed) {
        lastError_ = error;
        lastCode_ = MMSYSERR_NODRIVER;
        return MMSYSERR_NODRIVER;
    }
    lastError_.clear();
    status_ = std::make_shared<StreamStatus>();
    auto port =
        std::make_unique<NetworkStreamPort>(request.format, std::move(feed), opener_, status_);
    stream = std::make_unique<QueuedWaveStream>(WaveDirection::capture, request.format,
                                                request.callback, std::move(port));
    return MMSYSERR_NOERROR;
}

std::string NetworkStreamDriver::errorText(MmResult code) const {
    std::lock_guard lock(mutex_);
    // The stored reason is used only for the code it came with, and it is prefixed by the address.
    if (code == lastCode_ && !lastError_.empty()) {
        return url_ + ": " + lastError_;
    }
    return waveResultText(code);
}

StreamReport NetworkStreamDriver::report() const {
    std::lock_guard lock(mutex_);
    return status_ ? status_->report() : StreamReport{};
}

}  // namespace platform
