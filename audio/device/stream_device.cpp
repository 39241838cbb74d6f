/*
 * Implements the shared machinery of every audio node: opening and closing under one gate, format
 * bookkeeping that derives chunk size and overflow limits, the chunk path from a producer's
 * deliver() into consumers' input streams and its own output stream, and the numbered device
 * headers. open() calls doOpen, waits on openCloseEvent, then afterOpen and starts the worker.
 * close() sets closing_, stops the worker, returns or parks headers via releaseHeaders, and only
 * then calls doClose. Headers the back end may still write into are moved to a process-wide
 * graveyard instead of being freed.
 */
#include "audio/device/stream_device.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/format/format_text.h"
#include "audio/format/pcm_samples.h"
#include "framework/stream/memory_stream.h"

namespace {

// Buffers the system never returned while it could still write into them.
// Held here for the rest of the process instead of being freed under it.
struct HeaderGraveyard {
    // Guards both vectors; every static accessor below takes it, since headers can be parked from
    // any node's close while counts are read elsewhere.
    std::mutex mutex;
    std::vector<std::unique_ptr<unaObject>> headers;
    std::vector<std::shared_ptr<void>> others;
};

// Allocated with new and never deleted, so the graveyard and every header in it stay alive through
// static destruction at process exit.
HeaderGraveyard& graveyard() {
    static auto* instance = new HeaderGraveyard();
    return *instance;
}

}  // namespace

// Created streams are owned (inOwned_ and outOwned_ start true). chunkSize() is still 0 here, so
// both overflow limits start at 0 bytes until applyFormat recomputes them.
unaMsAcmStreamDevice::unaMsAcmStreamDevice(bool createInputStream, bool createOutputStream,
                                           unsigned inOverflowChunks, unsigned outOverflowChunks,
                                           bool meteringOn)
    : unaThread(false, unaThreadPriority::normal) {
    // Either event also signals deviceOrInputEvent, so a worker can wait on one object for device
    // or input activity.
    deviceEvent.forwardTo(deviceOrInputEvent);
    inputEvent.forwardTo(deviceOrInputEvent);
    if (createInputStream) {
        inputStream_.store(new unaMemoryStream(kStreamGateTimeoutMs));
        inIsMemory_ = true;
    }
    if (createOutputStream) {
        outputStream_.store(new unaMemoryStream(kStreamGateTimeoutMs));
        outIsMemory_ = true;
    }
    // Also sets a memory stream's maxCachedChunks to chunks + 2.
    setInputOverflow(inOverflowChunks);
    setOutputOverflow(outOverflowChunks);
    meteringOn_.store(meteringOn);
}

// close() runs first so the worker is stopped before the link lists it walks in deliver() are
// changed.
unaMsAcmStreamDevice::~unaMsAcmStreamDevice() {
    close(10000);
    // Walked backwards because each unlinkConsumer(this) removes that provider from this node's
    // providers_, shrinking the list under the loop.
    for (unsigned i = providers_.count(); i > 0; --i) {
        static_cast<unaMsAcmStreamDevice*>(providers_.get(i - 1))->unlinkConsumer(this);
    }
    for (unsigned i = 0; i < consumers_.count(); ++i) {
        // Only this node's entry in each consumer is dropped; this node's own consumers_ list is
        // left as is.
        static_cast<unaMsAcmStreamDevice*>(consumers_.get(i))->providers_.remove(this);
    }
    shutdownWorker();
    bool dummy = false;
    // Passing nullptr deletes an owned stream and only detaches a borrowed one.
    replaceStream(inputStream_, inOwned_, nullptr, false, dummy);
    replaceStream(outputStream_, outOwned_, nullptr, false, dummy);
    // With close() done, any headers left here were already taken out or parked by releaseHeaders.
    headers_.clear(unaListReleaseMode::freeItem);
}

// ---- open and close ----

MMRESULT unaMsAcmStreamDevice::open(bool query, int timeoutMs, unsigned flags) {
    // Serialises open and close; if the gate is not taken within 1100 ms the call reports 12
    // without touching the device.
    unaGateLock gate(openCloseGate_, kOpenCloseGateTimeoutMs);
    if (!gate.ok()) {
        return mmresult::handleBusy;
    }
    if (isOpen()) {
        return mmresult::noError;
    }
    // Cleared before doOpen so the wait below only sees a signal from this open; the base doOpen
    // sets it at once, and back ends signal it when the system device reports open.
    openCloseEvent.setState(false);
    MMRESULT result = doOpen(flags);
    if (result != mmresult::noError) {
        // A failed back end may have stored a handle; clearing it keeps isOpen() false.
        setHandle(0);
        return result;
    }
    // A query open returns straight after doOpen, with no wait, no afterOpen and no worker.
    if (query) {
        return mmresult::noError;
    }
    if (openCloseEvent.waitFor(timeoutMs)) {
        // Headers from an earlier session are freed before the worker can start queuing new ones.
        headers_.clear(unaListReleaseMode::freeItem);
        result = afterOpen();
        if (result == mmresult::noError) {
            start(10000);
        }
    } else {
        // The back end never confirmed the open, so it is closed again and the caller gets 12 even
        // though doOpen succeeded.
        close(10000);
        result = mmresult::handleBusy;
    }
    return result;
}

MMRESULT unaMsAcmStreamDevice::close(int timeoutMs) {
    unaGateLock gate(openCloseGate_, kOpenCloseGateTimeoutMs);
    if (!gate.ok()) {
        return mmresult::handleBusy;
    }
    if (!isOpen()) {
        return mmresult::noError;
    }
    // Set before flushing so acceptChunk refuses new chunks from providers unless a flush is in
    // progress.
    closing_.store(true);
    flush(false);
    stop(timeoutMs);
    if (status() != unaThreadStatus::stopped) {
        // The worker is still inside a driver call: nothing it may use is
        // touched. The device stays open; a later close() (or the destructor,
        // which waits for the worker) finishes the job.
        closing_.store(false);
        return mmresult::handleBusy;
    }
    // Buffers go back or are parked before doClose, so the back end is never closed while the list
    // still holds headers.
    releaseHeaders();
    openCloseEvent.setState(false);
    MMRESULT result = doClose(timeoutMs);
    if (result == mmresult::noError) {
        // The back end signals openCloseEvent when the system reports the close; a timeout turns
        // success into 12, but the handle is cleared either way.
        result = openCloseEvent.waitFor(timeoutMs) ? mmresult::noError : mmresult::handleBusy;
        setHandle(0);
    }
    afterClose(result);
    // Cleared on every path past the worker check, so a later open sees a node that is not
    // closing.
    closing_.store(false);
    return result;
}

MMRESULT unaMsAcmStreamDevice::doOpen(unsigned) {
    // Numbering restarts at 0, so the first re-armed header takes 1 and isNextInOrder(1) matches
    // lastDoneHeader_ 0.
    headerCounter_.store(0);
    lastDoneHeader_.store(0);
    inOverflowBytes_.store(0);
    acceptedBytes_.store(0);
    if (auto* in = inputStream()) {
        in->clear();
    }
    if (auto* out = outputStream()) {
        out->clear();
    }
    openCloseEvent.setState(true);
    return mmresult::noError;
}

MMRESULT unaMsAcmStreamDevice::doClose(int) {
    openCloseEvent.setState(true);
    return mmresult::noError;
}

MMRESULT unaMsAcmStreamDevice::afterOpen() {
    inBytes_.store(0);
    outBytes_.store(0);
    return mmresult::noError;
}

void unaMsAcmStreamDevice::afterClose(MMRESULT) {
    for (auto& level : levels_) {
        level.store(0);
    }
}

void unaMsAcmStreamDevice::onWorkerStart() {
    unaThread::onWorkerStart();
    // Drops signals left over from before the worker ran, so it does not wake for data that was
    // consumed or cleared.
    inputEvent.setState(false);
    outputEvent.setState(false);
}

std::string unaMsAcmStreamDevice::getErrorText(MMRESULT code) const {
    return mmErrorText(code);
}

int64_t unaMsAcmStreamDevice::getPosition() const {
    const WAVEFORMATEX* dst = dstFormat();
    // Returns 0 for sub-byte sample sizes and zero channels, which would otherwise divide by zero.
    if (dst == nullptr || dst->wBitsPerSample < 8 || dst->nChannels == 0) {
        return 0;
    }
    const int64_t bytes = formatIsSource() ? inBytes() : outBytes();
    // Example: 176400 bytes of 16-bit stereo give 176400 / 2 / 2 = 44100 samples per channel.
    return bytes / (dst->wBitsPerSample / 8) / dst->nChannels;
}

// ---- formats ----

unsigned unaMsAcmStreamDevice::chunkRateFor(unsigned& bytesPerSecond, unsigned preferred) {
    unsigned rate = std::clamp(preferred, 5u, 1000u);
    // Example: 44100 Hz stereo 16-bit is 176400 bytes per second; 176400 % 25 == 0, so a preferred
    // 25 is kept unchanged.
    if (bytesPerSecond % rate == 0) {
        return rate;
    }
    rate = std::max(rate, 5u);
    if (bytesPerSecond % 5 != 0) {
        // Rounds the byte rate up to a multiple of 5 so that the loop always ends on a divisor;
        // the caller's value changes in place.
        bytesPerSecond += 5 - bytesPerSecond % 5;
    }
    // Example: 8000 bytes per second with preferred 30; 30 down to 26 fail, 25 divides both 8000
    // and 1000, so 25 is returned.
    while (rate > 5 && (bytesPerSecond % rate != 0 || 1000 % rate != 0)) {
        --rate;
    }
    return rate;
}

bool unaMsAcmStreamDevice::applyFormat(bool isSource, const WAVEFORMATEX& format) {
    // The copy, text and chunk sizes change under the thread gate so the worker never sees half a
    // format; 1000 ms busy returns false with nothing changed.
    if (!enter(kThreadGateTimeoutMs)) {
        return false;
    }
    FormatPtr copy = duplicateFormat(&format);
    (isSource ? srcFormatText_ : dstFormatText_) = formatToText(format);
    (isSource ? srcFormat_ : dstFormat_) = std::move(copy);

    const bool isPcm = format.wFormatTag == WAVE_FORMAT_PCM;
    unsigned bytesPerSecond;
    // Compressed formats use their declared average byte rate; PCM, or a zero average, is
    // recomputed from rate, channels and bits, each floored (1000 Hz, 1 channel, 8 bits).
    if (!isPcm && format.nAvgBytesPerSec != 0) {
        bytesPerSecond = format.nAvgBytesPerSec;
    } else {
        bytesPerSecond = std::max(1000u, unsigned(format.nSamplesPerSec)) *
                         std::max(1u, unsigned(format.nChannels)) *
                         std::max(8u, unsigned(format.wBitsPerSample)) / 8;
    }
    // The main format is the source when formatIsSource() is true; only it sets chunksPerSecond_
    // and chunkSize_, and only a main PCM format searches for a rate.
    const bool isMain = isSource == formatIsSource();
    unsigned rate = kDefaultChunksPerSecond;
    if (isMain && isPcm) {
        rate = chunkRateFor(bytesPerSecond, preferredChunksPerSecond_.load());
    }
    if (isMain) {
        chunksPerSecond_.store(rate);
    }
    // The chunk size is rounded up to whole blocks, or to 512 bytes when the format gives no block
    // size. Example: 176400 / 25 = 7056, already a multiple of 4.
    const unsigned align = format.nBlockAlign != 0 ? format.nBlockAlign : 512;
    unsigned size = bytesPerSecond / rate;
    size = (size + align - 1) / align * align;
    (isMain ? chunkSize_ : otherChunkSize_).store(size);
    if (isSource) {
        // Each overflow limit follows the size computed for its own direction, so it is re-derived
        // whenever either format is set.
        inLimitBytes_.store(inOverflowChunks_.load() * size);
    } else {
        outLimitBytes_.store(outOverflowChunks_.load() * size);
    }
    leave();
    return true;
}

// ---- links and streams ----

int unaMsAcmStreamDevice::linkConsumer(unaMsAcmStreamDevice* node, bool dropOutputStream) {
    if (!enter(kThreadGateTimeoutMs)) {
        return -1;
    }
    int index = -1;
    // A node that is already a consumer is not added again and gives -1; the output stream is
    // still dropped when asked.
    if (node != nullptr && consumers_.indexOf(node) < 0) {
        node->providers_.add(this);
        index = consumers_.add(node);
    }
    if (dropOutputStream) {
        setStream(false, nullptr, false);
    }
    leave();
    return index;
}

bool unaMsAcmStreamDevice::unlinkConsumer(unaMsAcmStreamDevice* node) {
    if (!enter(kThreadGateTimeoutMs)) {
        return false;
    }
    if (node != nullptr) {
        node->providers_.remove(this);
    }
    // keepItem: the list holds nodes it does not own, so removal must not free them.
    const bool was = consumers_.remove(node, unaListReleaseMode::keepItem);
    leave();
    return was;
}

void unaMsAcmStreamDevice::replaceStream(std::atomic<unaAbstractStream*>& slot, bool& owned,
                                         unaAbstractStream* stream, bool takeOwnership,
                                         bool& isMemory) {
    // The swap is atomic, so the data path reads either the old or the new stream, never a torn
    // pointer; the old one dies here only if this node owned it.
    std::unique_ptr<unaAbstractStream> old(slot.exchange(stream));
    if (!owned) {
        old.release();  // someone else's stream
    }
    owned = takeOwnership;
    // Caches whether the new stream is a memory stream; nullptr gives false.
    isMemory = dynamic_cast<unaMemoryStream*>(stream) != nullptr;
}

unaAbstractStream* unaMsAcmStreamDevice::setStream(bool isInput, unaAbstractStream* stream,
                                                   bool owned) {
    if (!enter(kThreadGateTimeoutMs)) {
        return nullptr;
    }
    if (isInput) {
        replaceStream(inputStream_, inOwned_, stream, owned, inIsMemory_);
    } else {
        replaceStream(outputStream_, outOwned_, stream, owned, outIsMemory_);
    }
    leave();
    return stream;
}

int unaMsAcmStreamDevice::getStreamSize(bool isInput) const {
    unaAbstractStream* stream = isInput ? inputStream() : outputStream();
    return stream != nullptr ? stream->getAvailableSize() : 0;
}

void unaMsAcmStreamDevice::setInputOverflow(unsigned chunks) {
    inOverflowChunks_.store(chunks);
    inLimitBytes_.store(chunks * chunkSize());
    // Keeps two chunks of headroom above the overflow limit in a memory stream's cache.
    if (auto* memory = dynamic_cast<unaMemoryStream*>(inputStream())) {
        memory->maxCachedChunks = chunks + 2;
    }
}

void unaMsAcmStreamDevice::setOutputOverflow(unsigned chunks) {
    outOverflowChunks_.store(chunks);
    outLimitBytes_.store(chunks * chunkSize());
    if (auto* memory = dynamic_cast<unaMemoryStream*>(outputStream())) {
        memory->maxCachedChunks = chunks + 2;
    }
}

// ---- the data path ----

bool unaMsAcmStreamDevice::analyzeChunk(const void* data, int size) {
    const WAVEFORMATEX* format = mainFormat();
    // Metering is skipped, and the chunk still passes, when it is off, the chunk is empty, or the
    // main format is missing, not PCM, or has no channels or bits.
    if (!meteringOn_.load() || size <= 0 || format == nullptr ||
        format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 ||
        format->wBitsPerSample == 0) {
        return true;
    }
    const unsigned channels = std::min<unsigned>(format->nChannels, kMaxChannels);
    const unsigned bits = format->wBitsPerSample;
    // Example: 7056 bytes of 16-bit stereo give 7056 * 8 / (2 * 16) = 1764 samples per channel.
    // The 64-bit product cannot overflow for any int size.
    const auto samplesPerChannel = uint32_t(uint64_t(size) * 8 / (format->nChannels * bits));
    // Only the first 256 channels are metered, but the interleave stride still uses the real
    // channel count.
    for (unsigned c = 0; c < channels; ++c) {
        levels_[c].store(channelLevel(data, samplesPerChannel, bits, format->nChannels, c));
    }
    return true;
}

int unaMsAcmStreamDevice::deliver(const void* data, int size) {
    if (size <= 0) {
        return 0;
    }
    if (!analyzeChunk(data, size)) {
        rejectedBytes_ += size;
        return 0;
    }
    // Counted before fan-out, so dropped output chunks still count as delivered.
    outBytes_ += size;
    int result = 0;
    if (onChunkReady_) {
        onChunkReady_(*this, data, size);
        result = size;
    }
    // Each consumer's return overwrites the previous one; with an output stream present, its write
    // result is returned instead.
    for (unsigned i = 0; i < consumers_.count(); ++i) {
        if (auto* consumer = static_cast<unaMsAcmStreamDevice*>(consumers_.get(i))) {
            result = consumer->acceptChunk(data, size);
        }
    }
    if (unaAbstractStream* out = outputStream()) {
        const unsigned limit = outOverflowChunks_.load();
        // A limit of 0 chunks turns the check off; otherwise a stream already holding more than
        // the limit drops the whole chunk and counts it in outOverflowBytes_.
        if (limit != 0 && unsigned(out->getAvailableSize()) > outLimitBytes_.load()) {
            outOverflowBytes_ += size;
            outputEvent.setState(true);
            return 0;
        }
        result = out->write(data, size);
    }
    // Signalled on every path past the overflow check, so a reader also wakes after an overflow
    // drop.
    outputEvent.setState(true);
    return result;
}

int unaMsAcmStreamDevice::acceptChunk(const void* data, int size) {
    unaAbstractStream* in = inputStream();
    // While closing, chunks are refused unless a flush is draining them, so a closing node takes
    // no new data.
    if (!isOpen() || (closing_.load() && !flushing_.load()) || in == nullptr) {
        return 0;
    }
    // Waits at most one chunk interval for the stream, so a busy consumer drops the chunk rather
    // than stalling the producer's worker.
    if (!in->lock(chunkInterval())) {
        return 0;
    }
    int result = 0;
    // Same rule as the output side: 0 disables it, and a full stream drops the chunk into
    // inOverflowBytes_ without signalling inputEvent.
    if (inOverflowChunks_.load() != 0 && unsigned(in->getAvailableSize()) > inLimitBytes_.load()) {
        inOverflowBytes_ += size;
    } else {
        result = in->write(data, size);
        acceptedBytes_ += result;
        inputEvent.setState(true);
    }
    in->unlock();
    return result;
}

int unaMsAcmStreamDevice::readInput(void* buffer, int size) {
    unaAbstractStream* in = inputStream();
    if (size <= 0 || in == nullptr) {
        return 0;
    }
    const int n = in->read(buffer, size, true);
    if (n == 0) {
        return 0;
    }
    // Bytes already read are gone from the stream; a chunk the meter rejects is counted and
    // reported as 0.
    if (analyzeChunk(buffer, n)) {
        inBytes_ += n;
        return n;
    }
    rejectedBytes_ += n;
    return 0;
}

int unaMsAcmStreamDevice::readOutput(void* buffer, int size) {
    unaAbstractStream* out = outputStream();
    if (out == nullptr) {
        return 0;
    }
    if (size == 0) {
        auto* memory = dynamic_cast<unaMemoryStream*>(out);
        if (memory == nullptr) {
            return 0;
        }
        // Reads exactly the first queued chunk, so a caller with no size takes chunks whole.
        size = memory->firstChunkSize();
    }
    return out->read(buffer, size, true);
}

// ---- headers ----

bool unaMsAcmStreamDevice::isNextInOrder(uint32_t n) {
    // The compare-exchange completes n only when the last completed is n - 1, and does so at most
    // once. Example: last 4, n 5 moves it to 5; a second call with 5 fails.
    uint32_t expected = n - 1;
    return lastDoneHeader_.compare_exchange_strong(expected, n);
}

unaMsAcmDeviceHeader* unaMsAcmStreamDevice::findDoneHeader(bool anyOrder, bool includeIdle) {
    for (unsigned i = 0; i < headers_.count(); ++i) {
        auto* header = static_cast<unaMsAcmDeviceHeader*>(headers_.get(i));
        // Skips empty slots and headers with no owner, which cannot prepare, unprepare or report
        // through a node.
        if (header == nullptr || header->owner() == nullptr) {
            continue;
        }
        try {
            // An idle header (not with the system) matches first, whatever its number.
            if (includeIdle && !header->isQueued()) {
                return header;
            }
            if (header->isDone() &&
                (anyOrder ? header->handled() : isNextInOrder(header->sequenceNumber()))) {
                return header;
            }
        } catch (...) {
            // a header that cannot answer does not match
        }
    }
    return nullptr;
}

void unaMsAcmStreamDevice::withdrawHeader(unaMsAcmDeviceHeader* header) {
    // Numbers are taken and given back on one thread, so the withdrawn number
    // is the last one handed out.
    uint32_t number = header->sequenceNumber();
    if (number != 0) {
        // Example: counter 7 and header 7 withdrawn: the counter drops to 6 and the next re-arm
        // takes 7 again. A counter that moved on stays as it is.
        headerCounter_.compare_exchange_strong(number, number - 1);
    }
    header->withdraw();
}

void unaMsAcmStreamDevice::releaseHeaders() {
    // A back end that still holds buffers after its reset is stuck: they will
    // not come back, so there is nothing to wait for.
    const auto wait = backendMayTouchHeaders() ? std::chrono::milliseconds(0)
                                               : std::chrono::milliseconds(kHeaderReturnTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (headers_.count() > 0) {
        // A list lock that cannot be taken is retried until the deadline; each try waits up to 100
        // ms.
        if (!headers_.lock(100)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return;  // someone holds the list: its headers stay in it, alive
            }
            continue;
        }
        // In-order completions go first; then any handled or idle header, so one that finished out
        // of order is not left behind.
        unaMsAcmDeviceHeader* found = findDoneHeader(false, false);
        if (found == nullptr) {
            found = findDoneHeader(true, true);
        }
        if (found != nullptr) {
            // Unlocks right after each free and rescans from the start, because the removal shifts
            // the list.
            headers_.remove(found, unaListReleaseMode::freeItem);
            headers_.unlock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The system kept these buffers. Free them only when it can no
            // longer write into them; otherwise keep them alive for good.
            const bool keep = backendMayTouchHeaders();
            while (headers_.count() > 0) {
                // Taken from the end so each removeAt leaves the earlier indices unchanged.
                void* header = headers_.get(headers_.count() - 1);
                headers_.removeAt(headers_.count() - 1, unaListReleaseMode::keepItem);
                // Wrapped at once, so a header not parked is deleted when this iteration ends.
                std::unique_ptr<unaObject> owned(static_cast<unaObject*>(header));
                if (keep) {
                    std::lock_guard lock(graveyard().mutex);
                    graveyard().headers.push_back(std::move(owned));
                }
            }
            headers_.unlock();
            return;
        }
        headers_.unlock();
        // Polls every 10 ms with the list unlocked, so the back end's completion path can update
        // it in the meantime.
        sleep(10);
    }
}

unsigned unaMsAcmStreamDevice::leakedHeaders() {
    std::lock_guard lock(graveyard().mutex);
    return unsigned(graveyard().headers.size());
}

void unaMsAcmStreamDevice::keepForGood(std::shared_ptr<void> object) {
    std::lock_guard lock(graveyard().mutex);
    graveyard().others.push_back(std::move(object));
}

unsigned unaMsAcmStreamDevice::keptObjects() {
    std::lock_guard lock(graveyard().mutex);
    return unsigned(graveyard().others.size());
}
