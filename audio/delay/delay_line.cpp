#include "audio/delay/delay_line.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::PlatformClock;

// One capture time is kept per this many frames written (and per write when
// writes are longer); times in between follow from the rate.
constexpr std::uint64_t kAnchorSpacing = 256;
// Output is made in blocks of at most this many frames.
constexpr std::uint32_t kBlockFrames = 4096;
// Head room over the devices' own delay: the recording arrives in chunks.
constexpr double kShortestMargin = 0.020;
// The devices' own delay is judged over this many recent reads (about ten
// seconds) by their median, plus one write's length (the recording arrives in
// chunks, so the reading saws by that much): a stall of the whole program
// makes some readings huge, and must not set the delay.
constexpr std::size_t kShortestWindow = 250;
constexpr std::size_t kShortestRank = kShortestWindow / 2;
// Seconds per second the shortest delay may come down.
constexpr double kShortestRelease = 0.0005;
// The ring grows by one second at a time.
constexpr double kSegmentSeconds = 1.0;

PlatformClock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<PlatformClock::duration>(
        std::chrono::duration<double>(seconds));
}

double toSeconds(PlatformClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

unaDelayLine::unaDelayLine(Format format, double delaySeconds, CaptureClock capture,
                           PlaybackClock playback)
    : format_(format),
      requested_(std::clamp(delaySeconds, 0.0, kLongestSeconds)),
      delay_(requested_.load()),
      frameBytes_((format.bitsPerSample == 8 ? 1u : 2u) * std::max(1u, format.channels)),
      captureClock_(std::move(capture)),
      playbackClock_(std::move(playback)),
      ring_(format.bitsPerSample, format.channels,
            std::uint64_t(std::ceil((delay_ + kMarginSeconds) * format.samplesPerSec)),
            std::uint64_t(std::ceil(kSegmentSeconds * format.samplesPerSec)),
            std::uint64_t(std::ceil((kLongestSeconds + kMarginSeconds) * format.samplesPerSec))),
      // Anchors for the longest delay: a few bytes per 256 frames.
      anchors_(std::size_t((kLongestSeconds + 2 * kMarginSeconds) * format.samplesPerSec) /
                   kAnchorSpacing +
               64),
      trimmer_(format.channels, format.samplesPerSec, kBlockFrames,
               [this](std::int64_t first, std::uint32_t frames, float* out) {
                   fetch(first, frames, out);
               }),
      gap_(format.samplesPerSec),
      stretcher_(std::max(1u, format.channels), format.samplesPerSec),
      output_(std::size_t(kBlockFrames) * std::max(1u, format.channels)),
      needed_(kShortestWindow),
      ranked_(kShortestWindow) {
    stats_.target = delay_;
}

unaDelayLine::~unaDelayLine() = default;

void unaDelayLine::setDelay(double seconds) {
    seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, kLongestSeconds);
    {
        // Only this function adds segments, so their count can be read before
        // taking the audio threads' lock; the allocation happens outside it.
        std::lock_guard growing(growMutex_);
        const std::size_t wanted = ring_.segmentsFor(
            std::uint64_t(std::ceil((seconds + kMarginSeconds) * format_.samplesPerSec)));
        while (ring_.segments() < wanted) {
            PcmRing::Segment segment = ring_.makeSegment();
            std::lock_guard lock(mutex_);
            ring_.grow(std::move(segment));
        }
    }
    requestedAt_.store(PlatformClock::now().time_since_epoch().count(), std::memory_order_relaxed);
    requested_.store(seconds, std::memory_order_relaxed);
}

unaDelayLine::Statistics unaDelayLine::statistics() const {
    std::lock_guard lock(statsMutex_);
    return stats_;
}

int unaDelayLine::write(const void* data, int size) {
    if (data == nullptr || size <= 0) {
        return 0;
    }
    const std::uint64_t frames = std::uint64_t(size) / frameBytes_;
    // Only this thread moves the end, so it can be read before taking the lock.
    const std::uint64_t first = ring_.end();
    const auto captured = captureClock_ ? captureClock_(double(first)) : std::nullopt;
    std::lock_guard lock(mutex_);
    if (captured) {
        const Anchor* last =
            anchorCount_ > 0 ? &anchors_[(anchorCount_ - 1) % anchors_.size()] : nullptr;
        if (last == nullptr || first - last->frame >= kAnchorSpacing) {
            anchors_[anchorCount_ % anchors_.size()] = {first, *captured};
            ++anchorCount_;
        }
    }
    ring_.write(static_cast<const std::uint8_t*>(data), frames);
    lastWriteFrames_ = frames;
    return int(frames * frameBytes_);
}

int unaDelayLine::getSize() {
    std::lock_guard lock(mutex_);
    const std::uint64_t end = ring_.end();
    std::uint64_t from = ring_.begin();
    if (state_ == State::playing) {
        const auto position = std::int64_t(trimmer_.position());
        from = std::clamp<std::uint64_t>(std::uint64_t(std::max<std::int64_t>(position, 0)), from,
                                         end);
    }
    return int(std::min<std::uint64_t>((end - from) * frameBytes_, 0x7FFFFFFF));
}

void unaDelayLine::clear() {
    std::lock_guard lock(mutex_);
    state_ = State::waiting;
    gap_.reset();
    skipping_ = wasChanging_ = false;
    gliding_ = switchPending_ = stretched_ = false;
}

int unaDelayLine::read(void* buffer, int size, bool remove) {
    if (buffer == nullptr || size <= 0 || !remove) {
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto frames = std::uint32_t(std::uint64_t(size) / frameBytes_);
    const auto heard = playbackClock_ ? playbackClock_() : std::nullopt;
    std::lock_guard lock(mutex_);
    if (state_ == State::waiting) {
        delay_ = requested_.load(std::memory_order_relaxed);  // nothing to change yet
    }
    if (!heard || (state_ == State::waiting && !startPlaying(*heard, frames))) {
        ring_.silence(frames, out);
        return int(frames * frameBytes_);
    }
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t block = std::min(frames - done, kBlockFrames);
        produce(out + std::size_t(done) * frameBytes_, block, *heard + toDuration(seconds(done)));
        done += block;
    }
    return int(frames * frameBytes_);
}

bool unaDelayLine::startPlaying(TimePoint heard, std::uint32_t frames) {
    if (anchorCount_ == 0) {
        return false;
    }
    const double target = effectiveDelay(heard, frames);
    const auto start = frameCapturedAt(heard - toDuration(target));
    if (!start) {
        return false;
    }
    // A start before the first frame written plays silence until it: the
    // oldest frame is then heard exactly one delay after it was captured.
    trimmer_.restartAt(std::llround(*start));
    controller_.reset();
    state_ = State::playing;
    std::lock_guard statsLock(statsMutex_);
    stats_.playing = true;
    return true;
}

double unaDelayLine::effectiveDelay(TimePoint heard, std::uint32_t frames) {
    // The newest frame at hand was captured this long before the block is
    // heard; the block and the resampler's reach must be at hand too.
    const auto newest = captureTime(double(ring_.end()));
    if (newest) {
        const double needed = toSeconds(heard - *newest) +
                              seconds(std::int64_t(frames) + trimmer_.lookahead()) +
                              kShortestMargin;
        needed_[neededCount_ % needed_.size()] = needed;
        ++neededCount_;
        const std::size_t n = std::min<std::size_t>(neededCount_, needed_.size());
        ranked_.assign(needed_.begin(), needed_.begin() + std::ptrdiff_t(n));
        const std::size_t rank = n * kShortestRank / kShortestWindow;
        std::nth_element(ranked_.begin(), ranked_.begin() + std::ptrdiff_t(rank), ranked_.end());
        const double shortest = std::min(ranked_[rank] + seconds(std::int64_t(lastWriteFrames_)),
                                         delay_ + kMarginSeconds / 2);
        // Up at once, down slowly enough for the speed trim to follow.
        shortest_ =
            std::max(shortest, shortest_ - kShortestRelease * seconds(std::int64_t(frames)));
    }
    return std::max(delay_, shortest_);
}

void unaDelayLine::followRequest(TimePoint heard) {
    const double requested = requested_.load(std::memory_order_relaxed);
    if (requested == delay_) {
        return;
    }
    // What changes is the delay played: neither end below the shortest.
    const std::int64_t frames = std::llround(
        (std::max(requested, shortest_) - std::max(delay_, shortest_)) * format_.samplesPerSec);
    if (frames == 0) {
        delay_ = requested;
    } else if (gliding_ && glide_.load(std::memory_order_relaxed)) {
        delay_ = requested;  // the glide heads for the new delay from here
    } else if (gliding_) {
        // Jumps asked for: the glide stops where it is, and a jump follows.
        gliding_ = false;
        if (switchPending_) {
            switchPending_ = false;  // the dip into the stretcher is under way: stay straight
        } else {
            gap_.dip();
            switchPending_ = true;
        }
        if (const auto captured = captureTime(heardPosition())) {
            delay_ = std::max(0.0, toSeconds(heard - *captured));
        }
    } else if (!changing()) {
        ++changes_;
        const TimePoint asked{
            PlatformClock::duration(requestedAt_.load(std::memory_order_relaxed))};
        changeHeardAfter_ = toSeconds(heard - asked);
        if (glide_.load(std::memory_order_relaxed)) {
            gliding_ = true;
            tempo_ = 1.0;
            if (!stretched_) {
                gap_.dip();
                switchPending_ = true;
            }
        } else if (frames > 0) {
            gap_.start(frames);
        } else {
            trimmer_.jump(-frames);
            skipping_ = true;
        }
        controller_.settle();
        delay_ = requested;
    } else if (gap_.adjustable()) {
        const std::int64_t taken = gap_.adjust(frames);
        delay_ = taken == frames ? requested : std::max(delay_, shortest_) + seconds(taken);
    }
    // Otherwise a fade is under way: the request waits for its end.
}

void unaDelayLine::produce(std::uint8_t* out, std::uint32_t frames, TimePoint heard) {
    effectiveDelay(heard, frames);
    followRequest(heard);
    const double target = std::max(delay_, shortest_);
    skipping_ = skipping_ && trimmer_.crossfading();
    if (gliding_) {
        tempo_ = glideTempo(heard, target);
    }
    const bool busy = changing();
    if (wasChanging_ && !busy) {
        controller_.settle();  // the change is heard: hold the new delay from here
        std::lock_guard statsLock(statsMutex_);
        sum_ = 0.0;
        samples_ = 0;
    }
    wasChanging_ = busy;
    const auto captured = captureTime(heardPosition());
    double speed = 1.0 + controller_.trim();
    if (captured && !busy) {
        const double heardDelay = toSeconds(heard - *captured);
        const auto decision = controller_.step(heardDelay - target, seconds(frames));
        if (decision.jump != 0.0) {
            trimmer_.jump(std::llround(decision.jump * format_.samplesPerSec));
        }
        speed = 1.0 + decision.trim;
        record(heardDelay);
    }
    gap_.run(frames, ring_.channels(), output_.data(),
             [this, speed](std::uint32_t n, float* at) { play(n, speed, at); });
    ring_.toPcm(output_.data(), frames, out);
    std::lock_guard statsLock(statsMutex_);
    stats_.corrections = controller_.jumps();
    stats_.trimPpm = controller_.trim() * 1e6;
    stats_.shortestPossible = shortest_;
    stats_.belowShortest = stats_.belowShortest || shortest_ > delay_;
    stats_.target = delay_;
    stats_.changing = busy;
    stats_.changes = changes_;
    stats_.changeHeardAfter = changeHeardAfter_;
}

double unaDelayLine::heardPosition() const {
    return stretched_ ? trimmer_.position() - stretcher_.held() : trimmer_.position();
}

double unaDelayLine::glideTempo(TimePoint heard, double target) {
    constexpr double kApproachSeconds = 0.25;  // slows down over the last 20 ms of a glide
    constexpr double kArrived = 0.002;
    const auto captured = captureTime(heardPosition());
    if (!captured || switchPending_) {
        return 1.0;
    }
    const double error = toSeconds(heard - *captured) - target;
    if (std::abs(error) < kArrived) {
        gliding_ = false;  // there: straight again, at the bottom of a dip
        gap_.dip();
        switchPending_ = true;
        return 1.0;
    }
    // Too long a delay: faster, the input is used up sooner.
    return 1.0 + std::clamp(error / kApproachSeconds, -TempoStretcher::kMaxChange,
                            TempoStretcher::kMaxChange);
}

void unaDelayLine::play(std::uint32_t frames, double speed, float* out) {
    if (switchPending_ && !gap_.fadingOut()) {
        switchPending_ = false;
        if (stretched_) {
            // Straight on from the frame the stretcher would have played next.
            trimmer_.restartAt(std::llround(heardPosition()));
            stretched_ = false;
        } else {
            stretcher_.reset();  // it starts with the next frame the trimmer gives
            stretched_ = true;
        }
    }
    if (!stretched_) {
        trimmer_.produce(frames, speed, out);
        return;
    }
    stretcher_.produce(frames, tempo_, out, [this, speed](std::uint32_t n, float* in) {
        trimmer_.produce(n, speed, in);
    });
}

void unaDelayLine::record(double heardDelay) {
    std::lock_guard statsLock(statsMutex_);
    stats_.heard = heardDelay;
    if (samples_ == 0) {
        stats_.smallest = stats_.largest = heardDelay;
    }
    stats_.smallest = std::min(stats_.smallest, heardDelay);
    stats_.largest = std::max(stats_.largest, heardDelay);
    sum_ += heardDelay;
    ++samples_;
    stats_.mean = sum_ / double(samples_);
}

void unaDelayLine::fetch(std::int64_t first, std::uint32_t frames, float* out) const {
    ring_.read(first, frames, out);
}

const unaDelayLine::Anchor& unaDelayLine::lastAnchorWhere(
    const std::function<bool(const Anchor&)>& atOrBefore) const {
    // Anchors are kept in order; the oldest one kept answers for earlier points.
    const std::uint64_t kept = std::min<std::uint64_t>(anchorCount_, anchors_.size());
    std::uint64_t lo = anchorCount_ - kept, hi = anchorCount_;
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (atOrBefore(anchors_[mid % anchors_.size()])) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return anchors_[lo % anchors_.size()];
}

std::optional<unaDelayLine::TimePoint> unaDelayLine::captureTime(double frame) const {
    if (anchorCount_ == 0) {
        return std::nullopt;
    }
    const Anchor& anchor =
        lastAnchorWhere([frame](const Anchor& a) { return double(a.frame) <= frame; });
    return anchor.time + toDuration((frame - double(anchor.frame)) / format_.samplesPerSec);
}

std::optional<double> unaDelayLine::frameCapturedAt(TimePoint time) const {
    if (anchorCount_ == 0) {
        return std::nullopt;
    }
    const Anchor& anchor = lastAnchorWhere([time](const Anchor& a) { return a.time <= time; });
    return double(anchor.frame) + toSeconds(time - anchor.time) * format_.samplesPerSec;
}
