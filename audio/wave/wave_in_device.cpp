/*
 * Drives a capture device. afterOpen queues headers at the driver and starts the stream.
 * serviceHeader runs for each completed header: it passes the recorded data on and queues the same
 * header again. passOn keeps timeline_ and deliveredEnd_ in step with what consumers receive.
 * After a resuming reopen, afterOpen only marks a gap, and silence from deliveredEnd_ up to the
 * next nonempty buffer's first frame time goes out before that buffer; fillOutage does the same
 * while the device is closed.
 */
#include "audio/wave/wave_in_device.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "audio/format/format_chooser.h"

using namespace platform;

unaWaveInDevice::unaWaveInDevice(int deviceId, bool mapped, bool direct, unsigned overflowLimit)
    : unaWaveSystemDevice(WaveDirection::capture, deviceId, mapped, direct, overflowLimit) {}

unaWaveInDevice::~unaWaveInDevice() {
    // Closed here so the stream stops before this class's members, such as silence_ and timeline_,
    // are destroyed.
    close(10000);
}

MMRESULT unaWaveInDevice::chooseFormat(FormatPtr& format, const std::string& title) {
    return chooseFormatFor(format, title, formatEnumInput);
}

void unaWaveInDevice::onWorkerEnd() {
    unaWaveSystemDevice::onWorkerEnd();
    haltAndReset(true);
}

MMRESULT unaWaveInDevice::afterOpen() {
    MMRESULT result = unaWaveSystemDevice::afterOpen();
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    setQueuedHeaders(0);
    const WAVEFORMATEX* format = mainFormat();
    // Resuming after something was delivered keeps the time line and leaves the silence to passOn,
    // which knows the first new buffer's time. Any other open starts a new time line at the
    // format's rate (0 with no format) and clears the gap state.
    if (resuming() && deliveredEnd_) {
        gapPending_ = true;
    } else {
        timeline_.reset(format != nullptr ? format->nSamplesPerSec : 0);
        deliveredEnd_.reset();
        gapPending_ = false;
        gapFrames_.store(0);
    }
    // Made here, not on the worker: a chunk of silence for the gap.
    silence_.assign(chunkSize(), format != nullptr && format->wBitsPerSample == 8 ? 0x80 : 0);
    addHeaders(nullptr);
    return stream() != nullptr ? stream()->start() : MMSYSERR_INVALHANDLE;
}

// Stops at a stop request, a lost device, a full queue or any failure. The result only says
// whether the first pass queued a header, so a later failure still returns true.
bool unaWaveInDevice::addHeaders(unaWaveHeader* header) {
    bool first = true;
    bool queuedFirst = false;
    while (true) {
        if (shouldStop() || queuedHeaders() >= kQueuedBuffers || deviceLost()) {
            return queuedFirst;
        }
        if (header == nullptr) {
            auto created = std::make_unique<unaWaveHeader>(this, nullptr, chunkSize());
            header = created.get();
            if (headers().add(created.get()) < 0) {
                return queuedFirst;
            }
            created.release();  // the header list owns it
            header->prepare();
        }
        header->rearm();
        if (queueHeader(header) != MMSYSERR_NOERROR) {
            withdrawHeader(header);  // stays prepared in the list, idle
            return queuedFirst;
        }
        addQueuedHeaders(1);
        queuedFirst = queuedFirst || first;
        first = false;
        header = nullptr;  // top the queue up with new headers
    }
}

bool unaWaveInDevice::serviceHeader(unaWaveHeader* header, bool signalled) {
    if (header != nullptr) {
        passOn(*header);
        if (queuedHeaders() > 0) {
            addQueuedHeaders(-1);
        }
    }
    // Only a signalled completion gives the header back to the driver; otherwise it is not queued
    // again here.
    if (signalled) {
        addHeaders(header);
    }
    return true;
}

void unaWaveInDevice::passOn(unaWaveHeader& header) {
    const WAVEFORMATEX* format = mainFormat();
    // With no format or a zero block size the buffer counts as zero frames and is dropped, so
    // format is non-null below.
    const uint32_t frames = format != nullptr && format->nBlockAlign != 0
                                ? header.bytesRecorded() / format->nBlockAlign
                                : 0;
    if (frames == 0) {
        return;
    }
    const auto first = header.buffer().firstFrameTime;
    if (gapPending_) {
        gapPending_ = false;
        fillGap(first, *format);
    }
    // Before the chunk goes on: whoever gets it may ask when it was captured.
    // (A fill that reached past this buffer's start leaves its time as it is.)
    timeline_.add(frames, first);
    // The end is the start plus frames over the rate: 441 frames at 44100 Hz end 10 ms after
    // firstFrameTime.
    deliveredEnd_ =
        first + std::chrono::duration_cast<PlatformClock::duration>(
                    std::chrono::duration<double>(double(frames) / format->nSamplesPerSec));
    deliver(header.data(), int(header.bytesRecorded()));
}

void unaWaveInDevice::fillGap(PlatformClock::time_point until, const WAVEFORMATEX& format) {
    // A span that ends before deliveredEnd_ gives no frames and inserts nothing; long outages are
    // capped at kMaxGapSeconds.
    const double seconds = std::min<double>(
        std::chrono::duration<double>(until - *deliveredEnd_).count(), kMaxGapSeconds);
    // Rounded to the nearest frame: 2.5 s at 44100 Hz is 110250 frames.
    auto frames = int64_t(seconds * format.nSamplesPerSec + 0.5);
    const int64_t chunkFrames = int64_t(silence_.size() / format.nBlockAlign);
    auto time = *deliveredEnd_;
    // Goes out in pieces of at most one silence_ chunk. With 1764-frame chunks, 110250 frames are
    // 62 full chunks and one of 882. Each piece gets its own timeline entry and moves
    // deliveredEnd_, so a stop part way leaves the end where the silence stopped.
    while (frames > 0 && chunkFrames > 0 && !shouldStop()) {
        const int64_t n = std::min(frames, chunkFrames);
        timeline_.add(uint32_t(n), time);
        deliver(silence_.data(), int(n * format.nBlockAlign));
        gapFrames_ += uint64_t(n);
        frames -= n;
        time += std::chrono::duration_cast<PlatformClock::duration>(
            std::chrono::duration<double>(double(n) / format.nSamplesPerSec));
        deliveredEnd_ = time;
    }
}

void unaWaveInDevice::fillOutage(PlatformClock::time_point until) {
    const WAVEFORMATEX* format = mainFormat();
    // Only for a closed device that has delivered before and whose format can size frames.
    if (isOpen() || !deliveredEnd_ || format == nullptr || format->nBlockAlign == 0 ||
        format->nSamplesPerSec == 0) {
        return;
    }
    fillGap(until, *format);
}
