/*
 * Converts PCM audio from a source format to a destination format one chunk at a time on the
 * device worker. setFormat records each side's rate, bits and channels. Once both sides are set,
 * sizeBuffers picks chunk lengths so that the source and destination chunks cover the same span of
 * time. Each serviced tick converts one full source chunk from the input stream with
 * resampleBuffer, delivers the result and signals converted_. flush pads the input with silence to
 * a whole chunk and waits on converted_ until the worker has taken it.
 */
#include "audio/resampler/wave_resampler.h"

#include <chrono>
#include <memory>

#include "audio/resampler/resample_buffer.h"
#include "framework/stream/memory_stream.h"

namespace {

// The chunk divisor of a rate: its common divisor with the chunks per second
// (25 unless a short delay asked for more), or a fifth of the rate when they
// share none.
std::uint32_t chunkDivisor(std::uint32_t rate, std::uint32_t chunksPerSecond) {
    // Example with 25 chunks per second: 44100 gives gcd 25, so the divisor is 25. A rate with no
    // factor in common with the chunk count gives gcd 1 and falls back to a fifth of the rate.
    const std::uint32_t a = gcd(rate, chunksPerSecond);
    return a == 1 ? rate / 5 : a;
}

// The product is taken in 64 bits before dividing by 8. For example, 1764 frames of 16-bit stereo
// come to 7056 bytes.
std::uint64_t blockBytes(std::uint64_t frames, std::uint32_t bits, std::uint32_t channels) {
    return frames * bits * channels / 8;
}

}  // namespace

std::uint32_t unaWaveResampler::Buffer::frames() const {
    // The zero guard keeps a side whose format was never set from dividing by zero.
    if (bits == 0 || channels == 0) {
        return 0;
    }
    // Turns the byte count back into frames: 7056 bytes of 16-bit stereo is 7056*8/32 = 1764
    // frames.
    return std::uint32_t(std::uint64_t(size) * 8 / (std::uint64_t(bits) * channels));
}

void unaWaveResampler::Buffer::allocate(std::uint32_t frameCount) {
    // The capacity is exactly one chunk. size goes back to 0 until a read or a conversion fills
    // the buffer.
    capacity = std::uint32_t(blockBytes(frameCount, bits, channels));
    size = 0;
    data.resize(capacity);
}

unaWaveResampler::unaWaveResampler(bool realTime, unsigned overflowLimit)
    : unaWaveSoftwareDevice(realTime, true, overflowLimit) {
    setThreadName("resampler");
    // The device gets an input memory stream and an output memory stream, each built with the
    // stream gate timeout.
    setStream(true, std::make_unique<unaMemoryStream>(kStreamGateTimeoutMs).release(), true);
    setStream(false, std::make_unique<unaMemoryStream>(kStreamGateTimeoutMs).release(), true);
}

unaWaveResampler::~unaWaveResampler() {
    // Closes first, waiting up to 10000 ms, and only then shuts the worker down.
    close(10000);
    shutdownWorker();
}

bool unaWaveResampler::setFormat(bool isSource, const WAVEFORMATEX& format) {
    return setFormat(isSource, format.nSamplesPerSec, format.wBitsPerSample, format.nChannels);
}

bool unaWaveResampler::setFormat(bool isSource, unsigned samplesPerSec, unsigned bitsPerSample,
                                 unsigned channels) {
    // Gives up with false when the gate cannot be entered in time, and changes nothing in that
    // case.
    if (!enter(kThreadGateTimeoutMs)) {
        return false;
    }
    WAVEFORMATEX format{};
    buildPcmFormat(format, samplesPerSec, std::uint16_t(bitsPerSample), std::uint16_t(channels));
    bool sized = false;
    if (applyFormat(isSource, format)) {
        Buffer& side = isSource ? src_ : dst_;
        side.rate = samplesPerSec;
        side.bits = std::uint16_t(bitsPerSample);
        side.channels = std::uint16_t(channels);
        // Stays false until both formats exist, even when applyFormat succeeded for this side,
        // because buffers can only be sized from both rates.
        sized = srcFormat() != nullptr && dstFormat() != nullptr && sizeBuffers();
    }
    leave();
    return sized;
}

bool unaWaveResampler::sizeBuffers() {
    const std::uint32_t perSecond = preferredChunksPerSecond();
    // Worked example with 25 per second: source 44100 and destination 8000 give divisors 25 and
    // 25, so g is 25. That makes 1764 and 320 frames, 40 ms on each side.
    const std::uint32_t g =
        gcd(chunkDivisor(src_.rate, perSecond), chunkDivisor(dst_.rate, perSecond));
    const std::uint32_t srcFrames = src_.rate / g;
    const std::uint32_t dstFrames = dst_.rate / g;
    if (blockBytes(srcFrames, src_.bits, src_.channels) > kMaxBufferBytes ||
        blockBytes(dstFrames, dst_.bits, dst_.channels) > kMaxBufferBytes) {
        // Zeroed chunk sizes make flush return false until a later setFormat sizes the buffers.
        srcChunkBytes_.store(0);
        dstChunkBytes_.store(0);
        return false;
    }
    src_.allocate(srcFrames);
    dst_.allocate(dstFrames);
    srcChunkBytes_.store(src_.capacity);
    dstChunkBytes_.store(dst_.capacity);
    return true;
}

bool unaWaveResampler::serviceHeader(unaWaveHeader* header, bool signalled) {
    const bool stepped = unaWaveSoftwareDevice::serviceHeader(header, signalled);
    // When the base step fails, or the gate is busy for more than 10 ms, the base result is
    // returned and this tick converts nothing.
    if (!stepped || !enter(10)) {
        return stepped;
    }
    bool delivered = false;
    unaAbstractStream* in = inputStream();
    // Converts only when a whole source chunk is waiting; a partial chunk stays in the stream
    // until more input arrives.
    if (src_.capacity > 0 && in != nullptr &&
        std::uint32_t(in->getAvailableSize()) >= src_.capacity) {
        src_.size = std::uint32_t(readInput(src_.data.data(), int(src_.capacity)));
        // The frame count comes from the bytes actually read. The destination capacity bounds what
        // resampleBuffer may write.
        dst_.size = resampleBuffer(src_.data.data(), dst_.data.data(), src_.frames(), src_.channels,
                                   dst_.channels, src_.bits, dst_.bits, src_.rate, dst_.rate,
                                   dst_.capacity);
        if (dst_.size > 0) {
            delivered = deliver(dst_.data.data(), int(dst_.size)) > 0;
        }
        // Signalled after every conversion, even a failed delivery, so waitUntilInputConverted
        // rechecks the input level.
        converted_.setState(true);
    }
    leave();
    return delivered;
}

bool unaWaveResampler::flush(bool) {
    const WAVEFORMATEX* source = srcFormat();
    const std::uint32_t chunk = srcChunkBytes_.load();
    unaAbstractStream* in = inputStream();
    if (!isOpen() || source == nullptr || chunk == 0 || in == nullptr) {
        return false;
    }
    // Example: chunk 7056 with 3000 bytes waiting gives pad 4056, which completes one chunk. An
    // exact multiple gives pad == chunk, and that case is skipped by the next test.
    const std::uint32_t pad = chunk - std::uint32_t(in->getAvailableSize()) % chunk;
    if (pad > 0 && pad < chunk) {
        // 8-bit PCM is unsigned, so its silence is 128; wider samples use 0.
        const std::vector<std::uint8_t> silence(pad, source->wBitsPerSample == 8 ? 128 : 0);
        setFlushing(true);
        acceptChunk(silence.data(), int(pad));
        waitUntilInputConverted();
        setFlushing(false);
    }
    return true;
}

void unaWaveResampler::waitUntilInputConverted() {
    // The worker keeps converting while the flushing flag is set; without this
    // wait the padded chunk would be cut off by the closing worker.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushTimeoutMs);
    unaAbstractStream* in = inputStream();
    // Waits while at least one full chunk is still unconverted. Each wait lasts at most one chunk
    // interval, so the level is rechecked even without a signal, until kFlushTimeoutMs passes.
    while (std::uint32_t(in->getAvailableSize()) >= srcChunkBytes_.load() &&
           std::chrono::steady_clock::now() < deadline) {
        converted_.waitFor(chunkInterval());
    }
}
