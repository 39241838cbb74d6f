/*
 * Drives a playback device whose providers write into its input stream. serviceHeader runs for
 * each completed header and each signal. It reports the played header, then decides from
 * queuedHeaders and the bytes waiting whether to read one more chunk into a reusable header and
 * queue it. afterOpen resets the queue count and underruns_, and flush discards waiting input so a
 * close is short. inputHeardTime turns the stream's playback clock and the bytes accepted into a
 * heard time.
 */
#include "audio/wave/wave_out_device.h"

#include <memory>
#include <vector>

#include "audio/format/format_chooser.h"

using namespace platform;

unaWaveOutDevice::unaWaveOutDevice(int deviceId, bool mapped, bool direct, unsigned overflowLimit)
    : unaWaveSystemDevice(WaveDirection::playback, deviceId, mapped, direct, overflowLimit) {}

unaWaveOutDevice::~unaWaveOutDevice() {
    close(10000);
}

MMRESULT unaWaveOutDevice::chooseFormat(FormatPtr& format, const std::string& title) {
    return chooseFormatFor(format, title, formatEnumOutput);
}

std::string unaWaveOutDevice::getErrorText(MMRESULT code) const {
    const std::string text = waveDriver()->errorText(code);
    // An empty driver text falls back to mmErrorTextWithCode; otherwise the result is the code
    // followed by the text in parentheses.
    if (text.empty()) {
        return mmErrorTextWithCode(code);
    }
    return std::to_string(code) + " (" + text + ")";
}

bool unaWaveOutDevice::inputHeardTime(platform::PlatformClock::time_point& heard) const {
    const WAVEFORMATEX* format = srcFormat();
    WaveStream* s = stream();
    PlaybackClock clock;
    if (!isOpen() || s == nullptr || format == nullptr || format->nBlockAlign == 0 ||
        format->nSamplesPerSec == 0 || !s->playbackClock(clock)) {
        return false;
    }
    // Every frame taken in so far is either at the device (counted in
    // framesAdded) or still on its way there.
    const int64_t accepted = acceptedBytes() / format->nBlockAlign;
    // Example: 176400 bytes accepted with a block of 4 is 44100 frames. With 39690 already added
    // at the device, 4410 frames wait, so the next byte is heard 0.1 s after nextHeard.
    const double waiting = double(accepted - int64_t(clock.framesAdded)) / format->nSamplesPerSec;
    heard = clock.nextHeard + std::chrono::duration_cast<PlatformClock::duration>(
                                  std::chrono::duration<double>(waiting));
    return true;
}

MMRESULT unaWaveOutDevice::doOpen(unsigned flags) {
    if ((caps().support & WAVECAPS_SYNC) != 0) {
        flags |= WAVE_ALLOWSYNC;
    }
    return unaWaveSystemDevice::doOpen(flags);
}

void unaWaveOutDevice::onWorkerEnd() {
    unaWaveSystemDevice::onWorkerEnd();
    haltAndReset(false);
}

MMRESULT unaWaveOutDevice::afterOpen() {
    const MMRESULT result = unaWaveSystemDevice::afterOpen();
    if (result == MMSYSERR_NOERROR) {
        setQueuedHeaders(0);
        underruns_.store(0);
    }
    return result;
}

bool unaWaveOutDevice::flush(bool) {
    if (!isOpen()) {
        return false;
    }
    std::vector<uint8_t> scratch(chunkSize());
    // Discards one chunk at a time while the worker runs and more than one chunk waits; the wait
    // argument is not used.
    while (status() == unaThreadStatus::running && getStreamSize(true) > int(chunkSize()) &&
           readInput(scratch.data(), int(scratch.size())) > 0) {
    }
    return true;
}

unaWaveHeader* unaWaveOutDevice::reusableHeader(unaWaveHeader* given) {
    unaWaveHeader* header =
        given != nullptr ? given : static_cast<unaWaveHeader*>(findDoneHeader(true, false));
    // A header is reused only when its capacity and its length both equal the current chunk size.
    // A header cut short by a short read, or sized for another chunk, is freed and replaced.
    if (header != nullptr && header->capacity() == chunkSize() &&
        header->bufferLength() == chunkSize()) {
        return header;
    }
    if (header != nullptr) {
        headers().remove(header, unaListReleaseMode::freeItem);
    }
    auto created = std::make_unique<unaWaveHeader>(this, nullptr, chunkSize());
    // On failure the unique_ptr frees the new header.
    if (headers().add(created.get()) < 0) {
        return nullptr;
    }
    created->prepare();
    return created.release();  // the header list owns it
}

bool unaWaveOutDevice::serviceHeader(unaWaveHeader* header, bool signalled) {
    if (header != nullptr) {
        if (onChunkPlayed_) {
            onChunkPlayed_(*this, header->data(), int(header->bufferLength()));
        }
        if (queuedHeaders() > 0) {
            addQueuedHeaders(-1);
        }
    }
    if (deviceLost()) {
        // Nothing can be played: the input waits (so whoever feeds it stops)
        // and no underrun is counted for a device that is not there.
        return false;
    }
    int available = getStreamSize(true);
    const int chunk = int(chunkSize());
    const int queued = queuedHeaders();
    // Below kMinQueue, enough must wait for every missing buffer: 0 queued needs two chunks, 1
    // queued needs one. With 2 or 3 queued, one chunk is enough, and at kMaxQueue nothing more is
    // queued.
    const bool write = queued < kMinQueue ? available >= (kMinQueue - queued) * chunk
                                          : queued < kMaxQueue && available >= chunk;
    if (!write || shouldStop()) {
        // An underrun is counted whenever nothing is written while nothing is queued, including a
        // stop while data still waits.
        if (queuedHeaders() == 0) {
            ++underruns_;
        }
        return write;
    }
    unaWaveHeader* target = reusableHeader(header);
    if (target == nullptr) {
        return false;
    }
    target->rearm();
    const int read = readInput(target->data(), chunk);
    available -= read;
    // A short read can only happen while a close drains the input: play what
    // was read, whole frames of it, and let the next reuse test replace it.
    const WAVEFORMATEX* format = srcFormat();
    const int frame = format != nullptr && format->nBlockAlign != 0 ? format->nBlockAlign : 1;
    // Whole frames only: 1763 bytes read with a block of 4 play as 1760.
    target->setBufferLength(uint32_t(read / frame * frame));
    if (target->bufferLength() == 0) {
        withdrawHeader(target);
        return false;
    }
    const bool queuedOk = queueHeader(target) == MMSYSERR_NOERROR;
    if (!queuedOk) {
        withdrawHeader(target);  // what was read into it is lost: one gap
    }
    if (queuedOk) {
        addQueuedHeaders(1);
        if (onChunkQueued_) {
            onChunkQueued_(*this, target->data(), read);
        }
        // Recurses with no header while the queue is at or under kMinQueue and a chunk waits, so
        // one signal can queue several chunks, each through the write test above.
        if (!shouldStop() && queuedHeaders() <= kMinQueue && available >= chunk) {
            serviceHeader(nullptr, signalled);
        }
    }
    return queuedOk;
}
