#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VResampler;

// Reads a stream of frames at a speed that may differ from 1 by a little
// (input frames per output frame), through zita-resampler's variable-ratio
// resampler, and moves its read position with a short crossfade. It asks its
// source for input frames by number, so it can be put anywhere in the stream.
//
// Thread rules: one thread at a time.
class RateTrimmer {
  public:
    // Fills frames x channels floats from input frame number `first` on.
    using Source = std::function<void(std::int64_t first, std::uint32_t frames, float* out)>;

    static constexpr double kCrossfadeSeconds = 0.010;

    RateTrimmer(unsigned channels, std::uint32_t samplesPerSec, std::uint32_t blockFrames,
                Source source);
    ~RateTrimmer();
    RateTrimmer(const RateTrimmer&) = delete;
    RateTrimmer& operator=(const RateTrimmer&) = delete;

    // The next output frame will be input frame `position`.
    void restartAt(std::int64_t position);
    // Input frame number (fractional) of the next output frame.
    double position() const;
    // The first input frame not yet handed to the resampler.
    std::int64_t nextInputFrame() const { return feed_; }
    // Frames the resampler reads ahead of the position.
    std::uint32_t lookahead() const;

    // Moves the read position by `frames`, crossfading old and new material.
    void jump(std::int64_t frames);
    // True until a jump's crossfade is over.
    bool crossfading() const { return crossfading_; }
    // Produces `frames` output frames (interleaved) at `speed` input frames
    // per output frame.
    void produce(std::uint32_t frames, double speed, float* out);

  private:
    void fetch(std::uint32_t frames);
    void endCrossfadeIfDone();

    const unsigned channels_;
    const std::uint32_t blockFrames_;
    const std::uint32_t crossfadeFrames_;
    Source source_;
    std::unique_ptr<VResampler> resampler_;
    std::vector<float> input_, other_;
    std::int64_t feed_ = 0;
    bool crossfading_ = false;
    std::int64_t crossfadeStart_ = 0;
    std::int64_t crossfadeShift_ = 0;
};
