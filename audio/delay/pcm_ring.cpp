#include "audio/delay/pcm_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PcmRing::PcmRing(unsigned bitsPerSample, unsigned channels, std::uint64_t capacityFrames)
    : bytesPerSample_(bitsPerSample == 8 ? 1 : 2),
      channels_(std::max(1u, channels)),
      frameBytes_(bytesPerSample_ * channels_),
      capacity_(std::max<std::uint64_t>(1, capacityFrames)),
      data_(capacity_ * frameBytes_) {}

void PcmRing::write(const std::uint8_t* data, std::uint64_t frames) {
    if (frames > capacity_) {
        data += (frames - capacity_) * frameBytes_;
        end_ += frames - capacity_;
        frames = capacity_;
    }
    while (frames > 0) {
        const std::uint64_t at = end_ % capacity_;
        const std::uint64_t run = std::min(frames, capacity_ - at);
        std::memcpy(data_.data() + at * frameBytes_, data, run * frameBytes_);
        data += run * frameBytes_;
        end_ += run;
        frames -= run;
    }
}

void PcmRing::read(std::int64_t first, std::uint32_t frames, float* out) const {
    const auto held = static_cast<std::int64_t>(begin());
    const auto past = static_cast<std::int64_t>(end_);
    std::int64_t frame = first;
    const std::int64_t last = first + frames;
    // Silence before what is held, then whole runs up to the ring's wrap, then silence.
    for (; frame < last && frame < held; ++frame, out += channels_) {
        std::fill(out, out + channels_, 0.0f);
    }
    while (frame < last && frame < past) {
        const std::uint64_t at = static_cast<std::uint64_t>(frame) % capacity_;
        const auto run = static_cast<std::int64_t>(
            std::min<std::uint64_t>(std::uint64_t(std::min(last, past) - frame), capacity_ - at));
        const std::uint8_t* bytes = data_.data() + at * frameBytes_;
        const std::size_t samples = std::size_t(run) * channels_;
        if (bytesPerSample_ == 1) {
            for (std::size_t i = 0; i < samples; ++i) {
                out[i] = (float(bytes[i]) - 128.0f) * (1.0f / 128.0f);
            }
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                const auto value =
                    static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                out[i] = float(value) * (1.0f / 32768.0f);
            }
        }
        out += samples;
        frame += run;
    }
    std::fill(out, out + std::size_t(last - frame) * channels_, 0.0f);
}

void PcmRing::toPcm(const float* in, std::uint32_t frames, std::uint8_t* out) const {
    const std::uint64_t samples = std::uint64_t(frames) * channels_;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const float value = std::clamp(in[i], -1.0f, 1.0f);
        if (bytesPerSample_ == 1) {
            out[i] =
                static_cast<std::uint8_t>(std::clamp(std::lround(value * 128.0f) + 128, 0L, 255L));
        } else {
            const auto sample = static_cast<std::int16_t>(
                std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
            out[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
    }
}

void PcmRing::silence(std::uint32_t frames, std::uint8_t* out) const {
    std::memset(out, bytesPerSample_ == 1 ? 128 : 0, std::size_t(frames) * frameBytes_);
}
