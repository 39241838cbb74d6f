#include "platform/netstream/arrival_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

ArrivalClock::ArrivalClock(std::uint32_t sampleRate) : rate_(sampleRate) {}

void ArrivalClock::arrived(std::uint64_t endFrame, PlatformClock::time_point at) {
    const double seconds = std::chrono::duration<double>(at.time_since_epoch()).count();
    const double offset = seconds - double(endFrame) / rate_;
    while (!lows_.empty() && lows_.back().offset >= offset) {
        lows_.pop_back();
    }
    lows_.push_back({endFrame, offset});
    const auto window = std::uint64_t(kWindowSeconds * rate_);
    while (lows_.size() > 1 && lows_.front().frame + window < endFrame) {
        lows_.pop_front();
    }
    const double edge = lows_.front().offset;
    if (!offset_) {
        offset_ = edge;
        settledAt_ = endFrame + window;
    } else if (endFrame < settledAt_ || std::abs(edge - *offset_) > kJumpSeconds) {
        // Settling after a (re)connect (a server's burst is older audio), or
        // a move no jitter makes: taken at once.
        offset_ = edge;
    } else {
        // Followed at a bounded pace: the frames since the last reading allow this much.
        const double allowed =
            kFollowRate * double(endFrame - std::min(endFrame, lastFrame_)) / rate_;
        *offset_ += std::clamp(edge - *offset_, -allowed, allowed);
    }
    lastFrame_ = endFrame;
}

std::optional<PlatformClock::time_point> ArrivalClock::frameTime(std::uint64_t frame) const {
    if (!offset_) {
        return std::nullopt;
    }
    const double seconds = *offset_ + double(frame) / rate_;
    return PlatformClock::time_point(std::chrono::duration_cast<PlatformClock::duration>(
        std::chrono::duration<double>(seconds)));
}

void ArrivalClock::restart() {
    lows_.clear();
    offset_.reset();
}

}  // namespace platform
