#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// How the delay line makes its delay longer at once: the sound fades out,
// silence holds for the difference, the sound fades in again. The read
// position does not move during the silence, so the delay grows by exactly
// its length. Raised-cosine fades: their slope starts and ends at zero, so a
// steady tone never steps more than it does on its own. Pure frame counting:
// no clock, no threads.
class GapEnvelope {
  public:
    static constexpr double kFadeSeconds = 0.010;

    explicit GapEnvelope(std::uint32_t samplesPerSec)
        : fadeFrames_(std::max<std::int64_t>(1, std::llround(kFadeSeconds * samplesPerSec))) {}

    bool idle() const { return phase_ == Phase::open; }
    // True while a new length can still be given to the silence.
    bool adjustable() const { return phase_ == Phase::fadingOut || phase_ == Phase::silent; }

    void reset() {
        phase_ = Phase::open;
        done_ = silence_ = 0;
    }
    // Starts a gap of `frames` of silence (from idle).
    void start(std::int64_t frames) {
        if (frames <= 0) {
            return;
        }
        phase_ = Phase::fadingOut;
        done_ = 0;
        silence_ = frames;
    }
    // Fades out and in again with no silence between (from idle): a quiet
    // moment to change what is played.
    void dip() {
        phase_ = Phase::fadingOut;
        done_ = 0;
        silence_ = 0;
    }
    bool fadingOut() const { return phase_ == Phase::fadingOut; }
    // Lengthens (or, negative, shortens) the silence still to come; answers
    // how much of `frames` it took (the silence never goes below zero).
    std::int64_t adjust(std::int64_t frames) {
        if (!adjustable()) {
            return 0;
        }
        const std::int64_t taken = std::max(frames, -silence_);
        silence_ += taken;
        return taken;
    }

    // Fills `frames` frames of `channels` at out: `play(n, out)` makes n
    // frames of the sound, this shapes or replaces them.
    template <class Play>
    void run(std::uint32_t frames, unsigned channels, float* out, Play&& play) {
        while (frames > 0) {
            std::uint32_t n = frames;
            switch (phase_) {
                case Phase::open:
                    play(n, out);
                    break;
                case Phase::fadingOut:
                case Phase::fadingIn:
                    n = std::uint32_t(std::min<std::int64_t>(n, fadeFrames_ - done_));
                    play(n, out);
                    shape(n, channels, out);
                    break;
                case Phase::silent:
                    n = std::uint32_t(std::min<std::int64_t>(n, silence_));
                    std::fill(out, out + std::size_t(n) * channels, 0.0f);
                    silence_ -= n;
                    break;
            }
            advance(n);
            out += std::size_t(n) * channels;
            frames -= n;
        }
    }

  private:
    enum class Phase { open, fadingOut, silent, fadingIn };

    void shape(std::uint32_t n, unsigned channels, float* out) const {
        for (std::uint32_t f = 0; f < n; ++f) {
            const double into = (double(done_ + f) + 0.5) / double(fadeFrames_);
            double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * into);
            if (phase_ == Phase::fadingOut) {
                gain = 1.0 - gain;
            }
            for (unsigned c = 0; c < channels; ++c) {
                out[std::size_t(f) * channels + c] *= float(gain);
            }
        }
    }

    void advance(std::uint32_t n) {
        if (phase_ == Phase::fadingOut || phase_ == Phase::fadingIn) {
            done_ += n;
            if (done_ >= fadeFrames_) {
                done_ = 0;
                phase_ = phase_ == Phase::fadingOut ? Phase::silent : Phase::open;
            }
        }
        if (phase_ == Phase::silent && silence_ <= 0) {
            phase_ = Phase::fadingIn;
        }
    }

    const std::int64_t fadeFrames_;
    Phase phase_ = Phase::open;
    std::int64_t done_ = 0;
    std::int64_t silence_ = 0;
};
