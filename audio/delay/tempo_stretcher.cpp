#include "audio/delay/tempo_stretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>

TempoStretcher::TempoStretcher(unsigned channels, std::uint32_t samplesPerSec)
    : channels_(std::max(1u, channels)),
      stretch_(std::make_unique<soundtouch::SoundTouch>()),
      input_(std::size_t(kPullFrames) * channels_) {
    stretch_->setChannels(channels_);
    stretch_->setSampleRate(samplesPerSec);
    // Speech: short sequences follow its pitch; the quick seek is plenty.
    stretch_->setSetting(SETTING_USE_QUICKSEEK, 1);
    stretch_->setSetting(SETTING_USE_AA_FILTER, 0);
    overlapFrames_ = stretch_->getSetting(SETTING_OVERLAP_MS) * 0.001 * samplesPerSec;
    // Grow every buffer once, at both ends of the speed range: a second of
    // silence each, then forget it.
    std::vector<float> out(std::size_t(kPullFrames) * channels_);
    for (const double tempo : {1.0 - kMaxChange, 1.0 + kMaxChange}) {
        for (std::uint32_t made = 0; made < samplesPerSec; made += kPullFrames) {
            produce(kPullFrames, tempo, out.data(), [this](std::uint32_t n, float* in) {
                std::fill(in, in + std::size_t(n) * channels_, 0.0f);
            });
        }
    }
    reset();
}

TempoStretcher::~TempoStretcher() = default;

void TempoStretcher::reset() {
    stretch_->clear();
    tempo_ = 0.0;
    setTempo(1.0);
}

void TempoStretcher::setTempo(double tempo) {
    tempo = std::clamp(tempo, 1.0 - kMaxChange, 1.0 + kMaxChange);
    if (tempo != tempo_) {
        tempo_ = tempo;
        stretch_->setTempo(tempo);
    }
}

std::uint32_t TempoStretcher::receive(std::uint32_t frames, float* out) {
    return stretch_->receiveSamples(out, frames);
}

void TempoStretcher::put(std::uint32_t frames) {
    stretch_->putSamples(input_.data(), frames);
}

double TempoStretcher::held() const {
    // Of the frames waiting inside, the overlap's worth has already been heard.
    return double(stretch_->numUnprocessedSamples()) + double(stretch_->numSamples()) * tempo_ -
           overlapFrames_;
}
