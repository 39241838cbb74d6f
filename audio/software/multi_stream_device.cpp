/*
 * Keeps the list of streams the mixer reads, and changes that list only inside the thread gate.
 * addStream creates a memory stream when given null, and that stream belongs to the list only once
 * it has been added. removeStream takes a stream out of the list with the freeItem release mode.
 */
#include "audio/software/multi_stream_device.h"

#include <memory>

#include "framework/stream/memory_stream.h"

unaWaveMultiStreamDevice::unaWaveMultiStreamDevice(bool realTime, bool addSilence,
                                                   unsigned overflowLimit)
    : unaWaveSoftwareDevice(realTime, true, overflowLimit), addSilence_(addSilence) {
    setThreadName("mixer");
}

unaWaveMultiStreamDevice::~unaWaveMultiStreamDevice() {
    close(10000);
    shutdownWorker();
}

unaAbstractStream* unaWaveMultiStreamDevice::addStream(unaAbstractStream* stream) {
    std::unique_ptr<unaAbstractStream> created;
    if (stream == nullptr) {
        created = std::make_unique<unaMemoryStream>(kStreamGateTimeoutMs);
        stream = created.get();
    }
    if (!enter(kThreadGateTimeoutMs)) {
        // A stream created here is released by the unique_ptr on this path, so nothing leaks when
        // the gate is busy.
        return nullptr;  // a given stream stays the caller's
    }
    if (streams_.add(stream) < 0) {
        stream = nullptr;
    } else {
        // Ownership passes to the list only after a successful add; a failed add frees the created
        // stream when the function returns.
        created.release();  // the list owns it now
    }
    leave();
    return stream;
}

bool unaWaveMultiStreamDevice::removeStream(unaAbstractStream* stream) {
    if (stream == nullptr || !enter(kThreadGateTimeoutMs)) {
        return false;
    }
    // A stream that is not in the list gives false without calling remove.
    const bool removed =
        streams_.indexOf(stream) >= 0 && streams_.remove(stream, unaListReleaseMode::freeItem);
    leave();
    return removed;
}

unaAbstractStream* unaWaveMultiStreamDevice::getStream(unsigned index) const {
    return static_cast<unaAbstractStream*>(streams_.get(index));
}
