#include "audio/delay/rate_trimmer.h"

#include <zita-resampler/vresampler.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Half the filter length: 32 keeps the pass band flat to 20 kHz at 44.1 kHz.
constexpr unsigned kHalfLength = 16;
// A speed outside this range is a caller's mistake, not a trim.
constexpr double kMaxSpeedChange = 0.05;

}  // namespace

RateTrimmer::RateTrimmer(unsigned channels, std::uint32_t samplesPerSec, std::uint32_t blockFrames,
                         Source source)
    : channels_(std::max(1u, channels)),
      blockFrames_(std::max<std::uint32_t>(blockFrames, 64)),
      crossfadeFrames_(std::max<std::uint32_t>(
          1, std::uint32_t(std::lround(kCrossfadeSeconds * samplesPerSec)))),
      source_(std::move(source)),
      resampler_(std::make_unique<VResampler>()) {
    resampler_->setup(1.0, channels_, kHalfLength);
    // Room for one block at the fastest speed plus the filter's reach.
    const std::size_t frames =
        std::size_t(std::ceil(blockFrames_ * (1.0 + kMaxSpeedChange))) + 4 * kHalfLength;
    input_.resize(frames * channels_);
    other_.resize(frames * channels_);
    restartAt(0);
}

RateTrimmer::~RateTrimmer() = default;

std::uint32_t RateTrimmer::lookahead() const {
    return kHalfLength;
}

void RateTrimmer::restartAt(std::int64_t position) {
    resampler_->reset();
    resampler_->set_rratio(1.0);
    crossfading_ = false;
    // After a reset the resampler's next output is the (kHalfLength - 1)th
    // frame fed to it.
    feed_ = position - std::int64_t(kHalfLength - 1);
}

double RateTrimmer::position() const {
    return double(feed_) - resampler_->inpdist();
}

void RateTrimmer::jump(std::int64_t frames) {
    if (crossfading_) {
        feed_ += crossfadeShift_;  // a jump during a jump: the first one is done
    }
    crossfading_ = frames != 0;
    crossfadeStart_ = feed_;
    crossfadeShift_ = frames;
}

void RateTrimmer::produce(std::uint32_t frames, double speed, float* out) {
    speed = std::clamp(speed, 1.0 - kMaxSpeedChange, 1.0 + kMaxSpeedChange);
    resampler_->set_rratio(1.0 / speed);
    while (frames > 0) {
        const std::uint32_t wanted = std::min(frames, blockFrames_);
        const auto available = std::uint32_t(input_.size() / channels_);
        const std::uint32_t feed = std::min<std::uint32_t>(
            available, std::uint32_t(std::ceil(wanted * speed)) + 2 * kHalfLength);
        fetch(feed);
        resampler_->inp_count = feed;
        resampler_->inp_data = input_.data();
        resampler_->out_count = wanted;
        resampler_->out_data = out;
        resampler_->process();
        const std::uint32_t consumed = feed - resampler_->inp_count;
        const std::uint32_t produced = wanted - resampler_->out_count;
        feed_ += consumed;
        endCrossfadeIfDone();
        out += std::size_t(produced) * channels_;
        frames -= produced;
        if (produced == 0 && consumed == 0) {
            std::fill(out, out + std::size_t(frames) * channels_, 0.0f);  // cannot happen
            return;
        }
    }
}

void RateTrimmer::fetch(std::uint32_t frames) {
    source_(feed_, frames, input_.data());
    if (!crossfading_) {
        return;
    }
    source_(feed_ + crossfadeShift_, frames, other_.data());
    for (std::uint32_t f = 0; f < frames; ++f) {
        // Raised cosine: no corner at either end, where a straight blend steps.
        const double into = double(feed_ + f - crossfadeStart_) / crossfadeFrames_;
        const auto weight =
            float(0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(into, 0.0, 1.0)));
        for (unsigned c = 0; c < channels_; ++c) {
            float& sample = input_[std::size_t(f) * channels_ + c];
            sample += weight * (other_[std::size_t(f) * channels_ + c] - sample);
        }
    }
}

void RateTrimmer::endCrossfadeIfDone() {
    if (crossfading_ && feed_ >= crossfadeStart_ + crossfadeFrames_) {
        feed_ += crossfadeShift_;
        crossfading_ = false;
    }
}
