#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/clock/platform_clock.h"
#include "platform/netstream/stream_feed.h"

namespace platform::testing {

// A stand-in for a stream's sender and network on the platform clock: pieces
// of `pieceFrames` frames made by a sender whose clock runs `ppm` fast, each
// arriving `latency` plus up to `jitter` after it was made. Sample value
// `level` throughout, except 8-frame clicks of 30000 at the stream times
// `clicks` (seconds of the sender's own clock). After `frames` frames it ends
// with `outcome`.
struct PacedFeedScript {
    std::uint64_t frames = ~std::uint64_t(0);
    std::uint64_t pieceFrames = 1152;
    double ppm = 0.0;
    std::chrono::milliseconds latency{50};
    std::chrono::milliseconds jitter{0};
    std::int16_t level = 1000;
    std::vector<double> clicks;
    StreamFeed::Outcome outcome = StreamFeed::Outcome::failed;
    std::string error = "connection reset";
    StreamTags tags{"Fake Radio", "Fake Song"};
};

class PacedFeed final : public StreamFeed {
  public:
    PacedFeed(const WaveFormat& format, PacedFeedScript script)
        : format_(format), script_(std::move(script)), start_(PlatformClock::now()) {}

    Outcome read(std::vector<std::uint8_t>& pcm, std::string& error) override {
        if (made_ >= script_.frames) {
            error = script_.error;
            return script_.outcome;
        }
        const std::uint64_t frames = std::min(script_.pieceFrames, script_.frames - made_);
        const double madeAt =
            double(made_ + frames) / (format_.samplesPerSec * (1.0 + script_.ppm * 1e-6));
        std::uniform_int_distribution<int> late(0, int(script_.jitter.count()));
        PlatformClock::sleepUntil(start_ + seconds(madeAt) + script_.latency +
                                  std::chrono::milliseconds(late(random_)));
        const std::size_t at = pcm.size();
        pcm.resize(at + frames * format_.blockAlign());
        for (std::uint64_t f = 0; f < frames; ++f) {
            const std::int16_t value = sampleAt(made_ + f);
            for (unsigned c = 0; c < format_.channels; ++c) {
                std::memcpy(pcm.data() + at + (f * format_.channels + c) * 2, &value, 2);
            }
        }
        made_ += frames;
        return Outcome::audio;
    }
    StreamTags tags() const override { return script_.tags; }
    // When the sender's first frame arrived, had the network been at its quickest.
    PlatformClock::time_point origin() const { return start_ + script_.latency; }

  private:
    static PlatformClock::duration seconds(double s) {
        return std::chrono::duration_cast<PlatformClock::duration>(
            std::chrono::duration<double>(s));
    }
    std::int16_t sampleAt(std::uint64_t frame) {
        while (nextClick_ < script_.clicks.size() &&
               std::uint64_t(script_.clicks[nextClick_] * format_.samplesPerSec) + 8 <= frame) {
            ++nextClick_;
        }
        if (nextClick_ < script_.clicks.size()) {
            const auto click = std::uint64_t(script_.clicks[nextClick_] * format_.samplesPerSec);
            if (frame >= click && frame < click + 8) {
                return 30000;
            }
        }
        return script_.level;
    }

    const WaveFormat format_;
    const PacedFeedScript script_;
    const PlatformClock::time_point start_;
    std::uint64_t made_ = 0;
    std::size_t nextClick_ = 0;
    std::mt19937 random_{11};
};

}  // namespace platform::testing
