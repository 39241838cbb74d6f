/*
 * Produces the samples a simulated capture device returns. Each CaptureSignal subclass computes
 * sample(frame, channel, rate) from the frame index alone, with no stored position, so frames can
 * be asked for in any order and repeated calls agree. The make* factories hide the concrete types
 * behind shared pointers. Every signal except WavSignal ignores the channel and gives all channels
 * the same value.
 */
#include "platform/wave/capture_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

// Zero on every frame and channel.
class Silence final : public CaptureSignal {
  public:
    std::int16_t sample(std::uint64_t, unsigned, std::uint32_t) const override { return 0; }
};

class Sine final : public CaptureSignal {
  public:
    Sine(double frequency, std::int16_t amplitude) : frequency_(frequency), amplitude_(amplitude) {}
    // The phase comes from the frame's time rather than from an accumulated angle, so it cannot
    // drift. Example: 1000 Hz at 48000 Hz puts frame 12 at a quarter turn, which gives the full
    // amplitude.
    std::int16_t sample(std::uint64_t frame, unsigned, std::uint32_t rate) const override {
        const double phase = 2.0 * std::numbers::pi * frequency_ *
                             (static_cast<double>(frame) / static_cast<double>(rate));
        return static_cast<std::int16_t>(std::lround(amplitude_ * std::sin(phase)));
    }

  private:
    double frequency_;
    std::int16_t amplitude_;
};

class ClickTrain final : public CaptureSignal {
  public:
    ClickTrain(std::vector<PlatformClock::duration> at, std::int16_t amplitude, unsigned length)
        : at_(std::move(at)), amplitude_(amplitude), length_(length) {
        // Sorted so that upper_bound in sample() can find the latest click.
        std::sort(at_.begin(), at_.end());
    }
    // Example: a click at 10 ms at 48000 Hz starts at frame ceil(0.01 x 48000) = 480 and, with a
    // length of 8, covers frames 480 to 487. Only the latest click start is checked, so a click
    // that begins inside an earlier one cuts the earlier one short.
    std::int16_t sample(std::uint64_t frame, unsigned, std::uint32_t rate) const override {
        // The last click that starts at or before this frame.
        const auto t = std::chrono::nanoseconds(
            static_cast<std::int64_t>(static_cast<double>(frame) * 1e9 / rate));
        // The frame's time is truncated to nanoseconds and the click start is rounded up, so a
        // click begins at the first frame at or after its offset.
        auto it = std::upper_bound(at_.begin(), at_.end(), t);
        if (it == at_.begin()) {
            return 0;
        }
        const auto start = static_cast<std::uint64_t>(
            std::ceil(std::chrono::duration<double>(*std::prev(it)).count() * rate));
        return frame >= start && frame < start + length_ ? amplitude_ : 0;
    }

  private:
    std::vector<PlatformClock::duration> at_;
    std::int16_t amplitude_;
    unsigned length_;
};

// Frames before periodFrames stay silent, so the first burst starts at frame periodFrames.
// Example: a period of 1 s at 48000 Hz gives bursts at frames 48000, 96000 and so on, each 48000 x
// 5 / 1000 = 240 frames long.
class BurstTrain final : public CaptureSignal {
  public:
    explicit BurstTrain(double period) : period_(period) {}
    std::int16_t sample(std::uint64_t frame, unsigned, std::uint32_t rate) const override {
        const auto periodFrames = static_cast<std::uint64_t>(std::llround(period_ * rate));
        // A period that rounds to zero frames gives silence throughout, and this check comes
        // before the modulo below.
        if (periodFrames == 0 || frame < periodFrames) {
            return 0;
        }
        const std::uint64_t into = frame % periodFrames;
        if (into >= rate * kBurstMs / 1000) {
            return 0;
        }
        // Each burst restarts its sine at phase zero.
        const double t = static_cast<double>(into) / rate;
        return static_cast<std::int16_t>(
            std::lround(kHalfScale * std::sin(2.0 * std::numbers::pi * kBurstHz * t)));
    }

  private:
    static constexpr std::uint64_t kBurstMs = 5;
    static constexpr double kBurstHz = 1000.0;
    static constexpr double kHalfScale = 16384.0;
    double period_;
};

class WavSignal final : public CaptureSignal {
  public:
    explicit WavSignal(WavContents contents) : contents_(std::move(contents)) {}
    // Samples are interleaved frame by frame. A channel beyond the file's count reads the file's
    // last channel, so a mono file feeds every channel, and a count of 0 is treated as 1. Past the
    // end of the file the result is 0.
    std::int16_t sample(std::uint64_t frame, unsigned channel, std::uint32_t) const override {
        const unsigned channels = std::max<unsigned>(1, contents_.format.channels);
        const std::uint64_t index = frame * channels + std::min(channel, channels - 1);
        return index < contents_.samples.size() ? contents_.samples[index] : 0;
    }

  private:
    WavContents contents_;
};

}  // namespace

std::shared_ptr<CaptureSignal> makeSilence() {
    return std::make_shared<Silence>();
}

std::shared_ptr<CaptureSignal> makeSine(double frequencyHz, std::int16_t amplitude) {
    return std::make_shared<Sine>(frequencyHz, amplitude);
}

std::shared_ptr<CaptureSignal> makeClickTrain(std::vector<PlatformClock::duration> at,
                                              std::int16_t amplitude, unsigned clickFrames) {
    return std::make_shared<ClickTrain>(std::move(at), amplitude, clickFrames);
}

std::shared_ptr<CaptureSignal> makeBurstTrain(double periodSeconds) {
    return std::make_shared<BurstTrain>(periodSeconds);
}

std::shared_ptr<CaptureSignal> makeWavSignal(WavContents contents) {
    return std::make_shared<WavSignal>(std::move(contents));
}

}  // namespace platform
