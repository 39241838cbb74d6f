#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The delay line's audio: the newest `capacity` frames of a PCM stream (8-bit
// unsigned or 16-bit signed), addressed by their number in the stream. Reads
// come out as float samples; frames it does not hold read as silence.
//
// The memory is a ring of equal segments. The segments for the first capacity
// are taken at construction; more can be handed in later (grow), up to the
// largest capacity given at construction, so a longer delay never copies what
// is held and a write or read never allocates: the caller allocates a segment
// (makeSegment) outside any real-time path and only its pointer moves in.
// The capacity never shrinks.
//
// Thread rules: none of its own; the delay line serialises the calls.
class PcmRing {
  public:
    using Segment = std::unique_ptr<std::uint8_t[]>;

    // segmentFrames 0: one segment holds the whole first capacity.
    PcmRing(unsigned bitsPerSample, unsigned channels, std::uint64_t capacityFrames,
            std::uint64_t segmentFrames = 0, std::uint64_t largestCapacityFrames = 0);

    unsigned channels() const { return channels_; }
    std::uint64_t capacity() const { return (owned_.size() - 1) * segmentFrames_; }
    // Frame numbers held: [begin(), end()).
    std::uint64_t begin() const;
    std::uint64_t end() const { return end_; }

    // Segments needed to hold `capacityFrames` (never more than the largest).
    std::size_t segmentsFor(std::uint64_t capacityFrames) const;
    std::size_t segments() const { return owned_.size(); }
    // A new, unused segment: allocates, so never call it on a real-time path.
    Segment makeSegment() const;
    // Adds a segment from makeSegment (ignored beyond the largest capacity).
    void grow(Segment segment);

    // Appends whole frames; the oldest go when the ring is full.
    void write(const std::uint8_t* data, std::uint64_t frames);
    // frames x channels floats (full scale 1.0) from frame number `first`.
    void read(std::int64_t first, std::uint32_t frames, float* out) const;

    // Converts floats (clipped) to this ring's PCM format.
    void toPcm(const float* in, std::uint32_t frames, std::uint8_t* out) const;
    void silence(std::uint32_t frames, std::uint8_t* out) const;

  private:
    std::uint8_t* segmentOf(std::uint64_t frame) const {
        return slots_[(frame / segmentFrames_) % slots_.size()];
    }
    // The segment that takes frames from `end_` on (end_ is a segment's start).
    void openSegment();
    void toFloat(const std::uint8_t* bytes, std::size_t samples, float* out) const;

    const unsigned bytesPerSample_;
    const unsigned channels_;
    const unsigned frameBytes_;
    const std::uint64_t segmentFrames_;
    const std::size_t largestSegments_;
    std::vector<Segment> owned_;        // reserved for the largest capacity
    std::vector<std::uint8_t*> spare_;  // owned, not holding frames yet
    std::vector<std::uint8_t*> slots_;  // segment number modulo its size
    std::uint64_t firstSegment_ = 0;    // the oldest segment holding frames
    std::uint64_t end_ = 0;
};
