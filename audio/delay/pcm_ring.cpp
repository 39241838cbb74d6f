/*
 * Keeps a stream of PCM frames in a ring of fixed-size segments and hands them back as floats by
 * stream frame number. The constructor sizes the segments and reserves the bookkeeping vectors for
 * the largest capacity, and grow puts each added segment on the spare list. write opens a segment
 * each time end_ reaches a segment boundary, taking a spare one or else recycling the oldest, and
 * begin() then reports the first frame still readable. read pads with silence outside [begin(),
 * end()).
 */
#include "audio/delay/pcm_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PcmRing::PcmRing(unsigned bitsPerSample, unsigned channels, std::uint64_t capacityFrames,
                 std::uint64_t segmentFrames, std::uint64_t largestCapacityFrames)
    : bytesPerSample_(bitsPerSample == 8 ? 1 : 2),
      channels_(std::max(1u, channels)),
      frameBytes_(bytesPerSample_ * channels_),
      segmentFrames_(std::max<std::uint64_t>(
          1, segmentFrames > 0 ? segmentFrames : std::max<std::uint64_t>(1, capacityFrames))),
      largestSegments_(
          std::size_t((std::max(largestCapacityFrames, capacityFrames) + segmentFrames_ - 1) /
                      segmentFrames_) +
          1) {
    // Reserved to the largest segment count, so the push_backs in grow never reallocate.
    owned_.reserve(largestSegments_);
    spare_.reserve(largestSegments_);
    // One slot more than segments: the newest segment never overwrites the
    // slot of the oldest one still held.
    slots_.assign(largestSegments_ + 1, nullptr);
    // Example: capacity 1000 in 256-frame segments takes 4 + 1 = 5 segments, and capacity() then
    // reports 4 x 256 = 1024.
    const std::size_t first = segmentsFor(std::max<std::uint64_t>(1, capacityFrames));
    while (owned_.size() < first) {
        grow(makeSegment());
    }
}

std::uint64_t PcmRing::begin() const {
    const std::uint64_t oldest = firstSegment_ * segmentFrames_;
    // Example with those 5 segments and end_ at 1300: opening the sixth segment at 1280 recycled
    // segment 0, so the oldest start is 256, but only frames from 1300 - 1024 = 276 on count as
    // held.
    return std::max(end_ > capacity() ? end_ - capacity() : 0, std::min(oldest, end_));
}

std::size_t PcmRing::segmentsFor(std::uint64_t capacityFrames) const {
    // The extra segment is the one being filled, so the full capacity stays held behind it.
    const auto needed = std::size_t((capacityFrames + segmentFrames_ - 1) / segmentFrames_) + 1;
    return std::min(needed, largestSegments_);
}

PcmRing::Segment PcmRing::makeSegment() const {
    return std::make_unique<std::uint8_t[]>(segmentFrames_ * frameBytes_);
}

void PcmRing::grow(Segment segment) {
    // Ignoring a segment here frees it when the unique_ptr goes out of scope.
    if (!segment || owned_.size() >= largestSegments_) {
        return;
    }
    spare_.push_back(segment.get());
    owned_.push_back(std::move(segment));
}

void PcmRing::openSegment() {
    const std::uint64_t number = end_ / segmentFrames_;
    std::uint8_t* memory = nullptr;
    if (!spare_.empty()) {
        memory = spare_.back();
        spare_.pop_back();
    } else {
        // The ring is full: the oldest segment takes the new frames.
        std::uint8_t*& oldest = slots_[firstSegment_ % slots_.size()];
        memory = oldest;
        oldest = nullptr;
        ++firstSegment_;
    }
    slots_[number % slots_.size()] = memory;
}

void PcmRing::write(const std::uint8_t* data, std::uint64_t frames) {
    while (frames > 0) {
        const std::uint64_t at = end_ % segmentFrames_;
        // A write at a segment boundary needs a fresh segment, including the very first write at
        // end_ 0.
        if (at == 0) {
            openSegment();
        }
        const std::uint64_t run = std::min(frames, segmentFrames_ - at);
        std::memcpy(segmentOf(end_) + at * frameBytes_, data, run * frameBytes_);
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
    // Silence before what is held, then whole runs up to a segment's end, then silence.
    for (; frame < last && frame < held; ++frame, out += channels_) {
        std::fill(out, out + channels_, 0.0f);
    }
    // Each pass copies at most to the end of one segment, because consecutive segments need not be
    // adjacent in memory.
    while (frame < last && frame < past) {
        const auto at = static_cast<std::uint64_t>(frame) % segmentFrames_;
        const auto run = static_cast<std::int64_t>(std::min<std::uint64_t>(
            std::uint64_t(std::min(last, past) - frame), segmentFrames_ - at));
        const std::size_t samples = std::size_t(run) * channels_;
        toFloat(segmentOf(std::uint64_t(frame)) + at * frameBytes_, samples, out);
        out += samples;
        frame += run;
    }
    std::fill(out, out + std::size_t(last - frame) * channels_, 0.0f);
}

void PcmRing::toFloat(const std::uint8_t* bytes, std::size_t samples, float* out) const {
    if (bytesPerSample_ == 1) {
        for (std::size_t i = 0; i < samples; ++i) {
            // Unsigned 8-bit: 128 is silence, so 0 maps to -1.0 and 255 to just under 1.0.
            out[i] = (float(bytes[i]) - 128.0f) * (1.0f / 128.0f);
        }
    } else {
        for (std::size_t i = 0; i < samples; ++i) {
            // Little-endian 16-bit: the low byte comes first.
            const auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            out[i] = float(value) * (1.0f / 32768.0f);
        }
    }
}

void PcmRing::toPcm(const float* in, std::uint32_t frames, std::uint8_t* out) const {
    const std::uint64_t samples = std::uint64_t(frames) * channels_;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const float value = std::clamp(in[i], -1.0f, 1.0f);
        if (bytesPerSample_ == 1) {
            // Full scale rounds to 256 or 32768, one past the format's top, so the clamps hold it
            // at 255 or 32767.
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
    // Silence is the midpoint 128 for unsigned 8-bit and zero for signed 16-bit.
    std::memset(out, bytesPerSample_ == 1 ? 128 : 0, std::size_t(frames) * frameBytes_);
}
