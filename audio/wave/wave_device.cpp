/*
 * Implements the worker loop shared by wave devices, and the system device that drives a platform
 * WaveStream. execute waits on deviceOrInputEvent, drains completed headers through serviceHeader
 * in order, and on time-outs with nothing queued calls serviceHeader with no header.
 * unaWaveSystemDevice opens the stream through waveDriver with a callback that wakes the worker,
 * and forwards prepare, unprepare and queue calls to it. streamReset_ records whether the driver
 * may still touch buffers. A stream whose close answers busy is handed to keepForGood.
 */
#include "audio/wave/wave_device.h"

#include <chrono>
#include <thread>

#include "audio/format/format_chooser.h"

using namespace platform;

unaWaveDevice::unaWaveDevice(int deviceId, bool mapped, bool direct, bool isInput,
                             unsigned overflowLimit)
    : unaMsAcmStreamDevice(!isInput, isInput, overflowLimit, overflowLimit, false),
      deviceId(deviceId),
      mapped(mapped),
      direct(direct) {}

bool unaWaveDevice::setFormat(const WAVEFORMATEX& format) {
    return applyFormat(formatIsSource(), format);
}

bool unaWaveDevice::setPcmSampling(unsigned samplesPerSec, unsigned bitsPerSample,
                                   unsigned channels) {
    WAVEFORMATEX format{};
    buildPcmFormat(format, samplesPerSec, uint16_t(bitsPerSample), uint16_t(channels));
    return setFormat(format);
}

bool unaWaveDevice::setPcmSampling(const PcmSampling& sampling) {
    return setPcmSampling(sampling.samplesPerSec, sampling.bitsPerSample, sampling.channels);
}

MMRESULT unaWaveDevice::open(bool query, int timeoutMs, unsigned flags) {
    if (flags == 0) {
        // Flags built here only when the caller passes 0; nonzero flags go through unchanged, so
        // query then adds no query bit.
        flags = CALLBACK_EVENT | (mapped ? WAVE_MAPPED : 0) | (direct ? WAVE_FORMAT_DIRECT : 0) |
                (query ? WAVE_FORMAT_QUERY : 0);
    }
    return unaMsAcmStreamDevice::open(query, timeoutMs, flags);
}

int unaWaveDevice::execute(unsigned) {
    const unsigned rate = chunksPerSecond();
    // Example: 25 chunks per second gives a 40 ms wait; a rate of 0 also falls back to 40 ms.
    const int interval = rate != 0 ? int(1000 / rate) : 40;
    setChunkInterval(interval);
    // A lost device sends nothing more: a slow look now and then is enough.
    constexpr int kLostInterval = 200;
    while (!shouldStop()) {
        bool came = deviceOrInputEvent.waitFor(deviceLost() ? kLostInterval : interval);
        bool fromDevice = false;
        if (came) {
            // Polls both events without blocking, to tell a device wake-up from an input one.
            fromDevice = deviceEvent.waitFor(0);
            const bool fromInput = inputEvent.waitFor(0);
            came = fromDevice || fromInput;  // a stale wake-up counts as a time-out
        }
        try {
            // While closing and not flushing, no header is serviced, so close can complete.
            const bool winding = isClosing() && !flushing();
            if (winding || !came) {
                if (!winding && queuedHeaders() == 0 && !deviceLost()) {
                    // A quiet tick with nothing queued and a live device still reaches
                    // serviceHeader with no header, so subclasses can act on time alone.
                    serviceHeader(nullptr, false);
                }
            } else {
                unaMsAcmDeviceHeader* header;
                // serviceHeader also runs once with the null header that ends the drain. The loop
                // stops then, or on a stop request, or when winding starts.
                do {
                    header = findDoneHeader(false, false);
                    if (header != nullptr) {
                        header->setHandled(true);
                    }
                    serviceHeader(static_cast<unaWaveHeader*>(header), fromDevice);
                } while (!shouldStop() && header != nullptr && !(isClosing() && !flushing()));
            }
            if (isClosing() && !flushing()) {
                // Each winding pass also sleeps 1 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (...) {
            // one bad pass must not end the device's worker
        }
    }
    return 0;
}

// ---- devices backed by the platform layer ----

unaWaveSystemDevice::unaWaveSystemDevice(WaveDirection direction, int deviceId, bool mapped,
                                         bool direct, unsigned overflowLimit)
    : unaWaveDevice(deviceId, mapped, direct, direction == WaveDirection::capture, overflowLimit),
      direction_(direction) {
    setThreadName(direction == WaveDirection::capture ? "capture" : "playback");
    queryDeviceCaps(direction, deviceId, caps_);
}

unaWaveSystemDevice::~unaWaveSystemDevice() {
    close(10000);
    shutdownWorker();  // waits for a worker that close() could not wait for
    if (stream_) {
        // Buffers not yet reset may still be written by the driver, so releaseHeaders runs before
        // the stream is closed.
        const bool driverHoldsBuffers = !streamReset_.load();
        if (driverHoldsBuffers) {
            releaseHeaders();  // keeps, for good, what the driver may still write into
        }
        if (stream_->close() == MMSYSERR_HANDLEBUSY || driverHoldsBuffers) {
            keepForGood(std::shared_ptr<WaveStream>(std::move(stream_)));
        }
    }
    // Frees the header objects after the stream is closed or kept.
    headers().clear(unaListReleaseMode::freeItem);
}

int unaWaveSystemDevice::getDeviceCount(WaveDirection direction) {
    return waveDriver()->deviceCount(direction);
}

bool unaWaveSystemDevice::queryDeviceCaps(WaveDirection direction, int deviceId,
                                          WaveDeviceCaps& caps) {
    return waveDriver()->deviceCaps(direction, deviceId, caps) == MMSYSERR_NOERROR;
}

MMRESULT unaWaveSystemDevice::doOpen(unsigned flags) {
    // The base doOpen result is ignored; only the main format and the driver open decide the
    // outcome.
    unaMsAcmStreamDevice::doOpen(flags);
    const WAVEFORMATEX* main = mainFormat();
    if (main == nullptr) {
        return WAVERR_BADFORMAT;
    }
    WaveOpenRequest request;
    request.direction = direction_;
    request.deviceId = deviceId;
    request.format.formatTag = main->wFormatTag;
    request.format.channels = main->nChannels;
    request.format.samplesPerSec = main->nSamplesPerSec;
    request.format.bitsPerSample = main->wBitsPerSample;
    request.flags = flags;
    request.latencyAllowance = latencyAllowance_;
    request.callback = [this](WaveNotice notice, std::uintptr_t) {
        if (notice == WaveNotice::opened || notice == WaveNotice::closed) {
            // Open and close notices also set openCloseEvent, and every notice sets deviceEvent to
            // wake the worker.
            openCloseEvent.setState(true);
        }
        deviceEvent.setState(true);
    };
    std::unique_ptr<WaveStream> opened;
    const MMRESULT result = waveDriver()->open(request, opened);
    // A query open, or a failed one, keeps no stream and sets no handle.
    if (result != MMSYSERR_NOERROR || (flags & WAVE_FORMAT_QUERY) != 0) {
        return result;
    }
    stream_ = std::move(opened);
    // From here on the driver may touch queued headers.
    streamReset_.store(false);
    setHandle(reinterpret_cast<uintptr_t>(stream_.get()));
    return MMSYSERR_NOERROR;
}

MMRESULT unaWaveSystemDevice::doClose(int timeoutMs) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (stream_) {
        result = stream_->close();
        if (result == MMSYSERR_HANDLEBUSY) {
            // Its thread hangs in the driver: the stream stays alive for good
            // (the buffers it held were kept by releaseHeaders).
            keepForGood(std::shared_ptr<WaveStream>(std::move(stream_)));
            result = MMSYSERR_NOERROR;  // the device is closed all the same
        }
        // Set on both paths, so the destructor does not keep the headers for a stream that is
        // already closed.
        streamReset_.store(true);
        stream_.reset();
    }
    unaMsAcmStreamDevice::doClose(timeoutMs);
    return result;
}

void unaWaveSystemDevice::onWorkerStart() {
    unaMsAcmStreamDevice::onWorkerStart();
    setPriority(unaThreadPriority::timeCritical);
}

bool unaWaveSystemDevice::backendMayTouchHeaders() const {
    return !streamReset_.load();
}

bool unaWaveSystemDevice::deviceLost() const {
    return stream_ && stream_->status() != MMSYSERR_NOERROR;
}

void unaWaveSystemDevice::haltAndReset(bool capture) {
    WaveStream* s = stream();
    if (s == nullptr) {
        return;
    }
    // A stop that answered busy means a hung driver: a reset would only wait
    // as long again. The buffers then stay the driver's (kept, never freed).
    const MMRESULT halted = capture ? s->stop() : s->pause();
    if (halted == MMSYSERR_HANDLEBUSY || s->reset() != MMSYSERR_NOERROR) {
        return;
    }
    // Reached only when the reset answered with no error.
    streamReset_.store(true);  // every queued buffer has come back done
}

std::string unaWaveSystemDevice::lossReason() const {
    if (!stream_ || stream_->status() == MMSYSERR_NOERROR) {
        return {};
    }
    const std::string reason = stream_->haltReason();
    return reason.empty() ? getErrorText(stream_->status()) : reason;
}

MMRESULT unaWaveSystemDevice::reopen(int timeoutMs) {
    resuming_ = true;
    close(timeoutMs);
    // If close left the device open, this returns handleBusy without trying to open again.
    // resuming_ stays true across both calls.
    const MMRESULT result = isOpen() ? MMRESULT(mmresult::handleBusy) : open(false, timeoutMs);
    resuming_ = false;
    return result;
}

std::string unaWaveSystemDevice::getErrorText(MMRESULT code) const {
    const std::string text = waveDriver()->errorText(code);
    // Falls back to a generic text with the code when the driver gives none.
    return text.empty() ? mmErrorTextWithCode(code) : text;
}

int64_t unaWaveSystemDevice::getPosition() const {
    uint64_t samples = 0;
    // Gives 0 while closed, without a stream, or when the position query fails.
    if (!isOpen() || !stream_ || stream_->position(samples) != MMSYSERR_NOERROR) {
        return 0;
    }
    return int64_t(samples);
}

MMRESULT unaWaveSystemDevice::prepareHeader(unaMsAcmDeviceHeader* header) {
    auto* wave = static_cast<unaWaveHeader*>(header);
    // Flags are cleared before the driver prepares the buffer.
    wave->buffer().flags.store(0);
    return stream_ ? stream_->prepare(wave->buffer()) : MMSYSERR_INVALHANDLE;
}

MMRESULT unaWaveSystemDevice::unprepareHeader(unaMsAcmDeviceHeader* header) {
    auto* wave = static_cast<unaWaveHeader*>(header);
    return stream_ ? stream_->unprepare(wave->buffer()) : MMSYSERR_INVALHANDLE;
}

MMRESULT unaWaveSystemDevice::queueHeader(unaWaveHeader* header) {
    return stream_ ? stream_->add(header->buffer()) : MMSYSERR_INVALHANDLE;
}

MMRESULT unaWaveSystemDevice::streamStatus() const {
    return stream_ ? stream_->status() : MMSYSERR_NOERROR;
}

uint64_t unaWaveSystemDevice::xrunCount() const {
    return stream_ ? stream_->xrunCount() : 0;
}

MMRESULT unaWaveSystemDevice::chooseFormatFor(FormatPtr& format, const std::string& title,
                                              uint32_t enumFlags) {
    FormatChoiceOptions options;
    options.title = title;
    options.style = formatChooseInitFromRecord;
    // Hardware formats are always added to the caller's enumeration flags.
    options.enumFlags = enumFlags | formatEnumHardware;
    const MMRESULT result = chooseFormatDialog(format, options);
    // The format is applied only on success and only when one was chosen.
    if (result == mmresult::noError && format) {
        setFormat(*format);
    }
    return result;
}
