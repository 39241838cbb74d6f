/*
 * Mixes one chunk from every stream of the multi-stream device and delivers the sum. serviceHeader
 * asks the pacer, or assumes one, for how many chunks this tick needs. For each chunk it takes the
 * gate, calls mixOneChunk, leaves the gate and then delivers. mixOneChunk reads the first stream
 * straight into accumulator_ and each later stream into scratch_, then adds scratch_ into
 * accumulator_ with mixBuffers.
 */
#include "audio/software/mixer_device.h"

#include <algorithm>

#include "audio/software/mix_buffers.h"

unaWaveMixerDevice::~unaWaveMixerDevice() {
    close(10000);
    shutdownWorker();
}

bool unaWaveMixerDevice::serviceHeader(unaWaveHeader* header, bool signalled) {
    if (!unaWaveMultiStreamDevice::serviceHeader(header, signalled)) {
        return false;
    }
    // The pacer's answer is clamped: 7 becomes 4 (kMaxChunksPerTick) and -1 becomes 0, in which
    // case nothing is mixed and the result is false.
    const int chunks = pacer_ ? std::clamp(pacer_(), 0, kMaxChunksPerTick) : 1;
    bool delivered = false;
    for (int i = 0; i < chunks; ++i) {
        // The list and the format may only change between chunks: a stream
        // removed while it is being read would be freed under the worker.
        if (!enter(chunkInterval())) {
            // A gate that stays busy for a whole chunk interval ends the tick. The result tells
            // whether an earlier chunk went out.
            return delivered;
        }
        const unsigned mixed = mixOneChunk();
        leave();
        // The blocks belong to this worker alone: deliver without holding the gate.
        delivered = mixed != 0 && deliver(accumulator_.data(), int(mixed)) > 0;
        // The first empty mix or failed delivery ends the tick; the remaining chunks wait for the
        // next one.
        if (!delivered) {
            break;
        }
    }
    return delivered;
}

unsigned unaWaveMixerDevice::mixOneChunk() {
    const WAVEFORMATEX* format = srcFormat();
    if (format == nullptr || getStreamCount() == 0) {
        return 0;
    }
    const unsigned bits = format->wBitsPerSample;
    const unsigned channels = format->nChannels;
    const unsigned chunk = chunkSize();
    if (chunk == 0 || bits == 0 || channels == 0) {
        return 0;
    }
    if (accumulator_.size() < chunk) {
        accumulator_.resize(chunk);
    }
    if (scratch_.size() < chunk) {
        scratch_.resize(chunk);
    }
    const std::uint8_t silence = bits == 8 ? 128 : 0;
    // Example: a 7056-byte chunk of 16-bit stereo is 1764 samples per channel.
    const auto samplesPerChannel = unsigned(std::uint64_t(chunk) * 8 / (channels * bits));

    for (unsigned i = 0; i < getStreamCount(); ++i) {
        // Stream 0 overwrites the accumulator, so the accumulator needs no clearing between
        // chunks.
        std::uint8_t* block = i == 0 ? accumulator_.data() : scratch_.data();
        unaAbstractStream* stream = getStream(i);
        const int read = stream != nullptr ? stream->read(block, int(chunk), true) : 0;
        if (unsigned(read) < chunk) {
            // Without addSilence one short stream drops the whole chunk. With it, the tail after
            // the bytes read is filled with silence, and a negative read counts as 0.
            if (!addSilence()) {
                return 0;
            }
            std::fill(block + std::max(read, 0), block + chunk, silence);
        }
        if (i > 0) {
            mixBuffers(scratch_.data(), accumulator_.data(), accumulator_.data(), samplesPerChannel,
                       bits, bits, bits, true, channels);
        }
        addInBytes(chunk);
    }
    return chunk;
}
