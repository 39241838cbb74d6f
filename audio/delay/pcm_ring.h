#pragma once

#include <cstdint>
#include <vector>

// The delay line's audio: the newest `capacity` frames of a PCM stream (8-bit
// unsigned or 16-bit signed), addressed by their number in the stream. Reads
// come out as float samples; frames it does not hold read as silence. Memory
// is taken once, at construction: a write or read never allocates, and its
// cost does not depend on how much is held.
//
// Thread rules: none of its own; the delay line serialises the calls.
class PcmRing {
  public:
    PcmRing(unsigned bitsPerSample, unsigned channels, std::uint64_t capacityFrames);

    unsigned channels() const { return channels_; }
    std::uint64_t capacity() const { return capacity_; }
    // Frame numbers held: [begin(), end()).
    std::uint64_t begin() const { return end_ > capacity_ ? end_ - capacity_ : 0; }
    std::uint64_t end() const { return end_; }

    // Appends whole frames; the oldest go when the ring is full.
    void write(const std::uint8_t* data, std::uint64_t frames);
    // frames x channels floats (full scale 1.0) from frame number `first`.
    void read(std::int64_t first, std::uint32_t frames, float* out) const;

    // Converts floats (clipped) to this ring's PCM format.
    void toPcm(const float* in, std::uint32_t frames, std::uint8_t* out) const;
    void silence(std::uint32_t frames, std::uint8_t* out) const;

  private:
    const unsigned bytesPerSample_;
    const unsigned channels_;
    const unsigned frameBytes_;
    const std::uint64_t capacity_;
    std::vector<std::uint8_t> data_;
    std::uint64_t end_ = 0;
};
