/*
 * Maps device indices to ALSA PCM names and opens them as queued wave streams. The capture and
 * playback lists are read lazily under mutex_ and rescanned by each deviceCount(), so indices
 * refer to the last count. A failed open keeps its reason, including that call's library messages,
 * per result code for errorText().
 */
#include "platform/wave/alsa_wave_driver.h"

#include "platform/wave/alsa_library_messages.h"
#include "platform/wave/alsa_wave_port.h"
#include "platform/wave/queued_wave_stream.h"

namespace platform {
namespace {

constexpr const char* kDefaultPcm = "default";

// Index into scanned_ and lists_: capture is 0, anything else 1.
std::size_t slot(WaveDirection direction) {
    return direction == WaveDirection::capture ? 0 : 1;
}

}  // namespace

AlsaWaveDriver::AlsaWaveDriver(std::vector<std::string> extraNames)
    : extraNames_(std::move(extraNames)) {
    installAlsaMessageHandler();
}

// The caller holds mutex_; the list is read only while its slot is marked unscanned.
const std::vector<AlsaDeviceEntry>& AlsaWaveDriver::listFor(WaveDirection direction) {
    const auto s = slot(direction);
    if (!scanned_[s]) {
        lists_[s] = listAlsaDevices(direction, extraNames_);
        scanned_[s] = true;
    }
    return lists_[s];
}

int AlsaWaveDriver::deviceCount(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    // Clearing the flag forces a fresh scan, so a card plugged in since the last count shows up.
    scanned_[slot(direction)] = false;
    return static_cast<int>(listFor(direction).size());
}

std::string AlsaWaveDriver::pcmNameFor(WaveDirection direction, int deviceId, bool direct,
                                       MmResult& result) {
    std::lock_guard lock(mutex_);
    result = MMSYSERR_NOERROR;
    // The mapper goes to the "default" PCM even when a direct name is asked for, and no list is
    // read.
    if (deviceId == WAVE_MAPPER) {
        return kDefaultPcm;
    }
    const auto& list = listFor(direction);
    if (deviceId < 0 || deviceId >= static_cast<int>(list.size())) {
        result = MMSYSERR_BADDEVICEID;
        return {};
    }
    return direct ? list[deviceId].directName : list[deviceId].pcmName;
}

std::string AlsaWaveDriver::deviceName(WaveDirection direction, int deviceId) {
    // The mapper has no listed name, so it gives an empty string.
    if (deviceId == WAVE_MAPPER) {
        return {};
    }
    MmResult result = MMSYSERR_NOERROR;
    return pcmNameFor(direction, deviceId, false, result);
}

MmResult AlsaWaveDriver::deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) {
    std::lock_guard lock(mutex_);
    std::string productName;
    if (deviceId == WAVE_MAPPER) {
        productName = "Default device";
    } else {
        const auto& list = listFor(direction);
        if (deviceId < 0 || deviceId >= static_cast<int>(list.size())) {
            return MMSYSERR_BADDEVICEID;
        }
        productName = list[deviceId].productName;
    }
    // Capabilities match for every device: all format bits set and two channels; only the name
    // differs.
    caps = {};
    caps.productName = cutProductName(productName);
    caps.formats = 0xFFFFF;  // the plug layer converts any standard format
    caps.channels = 2;
    return MMSYSERR_NOERROR;
}

MmResult AlsaWaveDriver::open(const WaveOpenRequest& request, std::unique_ptr<WaveStream>& stream) {
    stream.reset();
    MmResult result = MMSYSERR_NOERROR;
    const auto pcmName = pcmNameFor(request.direction, request.deviceId,
                                    (request.flags & WAVE_FORMAT_DIRECT) != 0, result);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    std::unique_ptr<AlsaWavePort> port;
    const bool queryOnly = (request.flags & WAVE_FORMAT_QUERY) != 0;
    // Messages are per thread, so clearing them just before the open and taking them right after
    // keeps only what this open raised.
    takeAlsaLibraryMessages();  // earlier ones belong to another call
    const auto outcome =
        AlsaWavePort::open(pcmName, request.direction, request.format, queryOnly, port);
    const std::string library = takeAlsaLibraryMessages();
    if (outcome.result != MMSYSERR_NOERROR) {
        std::string reason = outcome.reason;
        if (!library.empty()) {
            // The port's reason comes first, then the library's, joined by "; ".
            reason += (reason.empty() ? "" : "; ") + library;
        }
        std::lock_guard lock(mutex_);
        // Only the latest reason per code is kept; a later failure with the same code replaces it.
        reasons_[outcome.result] = std::move(reason);
        return outcome.result;
    }
    // A query only checks that the format opens: no stream is made, and the port is freed when it
    // leaves scope.
    if (!queryOnly) {
        stream = std::make_unique<QueuedWaveStream>(request.direction, request.format,
                                                    request.callback, std::move(port));
    }
    return MMSYSERR_NOERROR;
}

std::string AlsaWaveDriver::errorText(MmResult code) const {
    std::string text = waveResultText(code);
    std::lock_guard lock(mutex_);
    const auto reason = reasons_.find(code);
    // The ALSA reason is added only when the code has standard text.
    if (!text.empty() && reason != reasons_.end()) {
        text += " (ALSA: " + reason->second + ")";
    }
    return text;
}

std::shared_ptr<WaveDriver> makeAlsaWaveDriver() {
    return std::make_shared<AlsaWaveDriver>();
}

}  // namespace platform
