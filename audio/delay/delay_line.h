#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/delay/delay_controller.h"
#include "audio/delay/gap_envelope.h"
#include "audio/delay/pcm_ring.h"
#include "audio/delay/rate_trimmer.h"
#include "audio/delay/tempo_stretcher.h"
#include "framework/stream/abstract_stream.h"
#include "platform/clock/platform_clock.h"

// The delay stream: converted recording in, the same audio exactly one delay
// later out. It goes by the audio's own times, not by a timer: every frame
// written carries the moment it was captured (asked from the capture clock),
// and every read is told when its first frame will be heard (asked from the
// playback clock). The frame heard at time t is the one captured at t - delay.
//
// Before playback starts, reads give silence until the oldest frame, played
// next, would be heard one delay after it was captured; then the audio
// starts at the frame that keeps the delay exact. From then on a controller
// holds heard - set at 0: small errors by trimming the speed (at most
// 1000 ppm), large ones by moving the read position with a 10 ms crossfade.
// A delay shorter than the devices allow plays at the shortest they allow.
//
// The delay can be changed while it plays (setDelay): the next block read
// heads for it. A longer delay fades the sound out, holds silence for the
// difference and fades it in again; a shorter one skips ahead with a
// crossfade. A new delay asked for during a change adjusts the silence still
// to come, or waits for the fade under way (10 ms) to end.
//
// Thread rules: one writer thread and one reader thread; setDelay and the
// statistics from any thread. Memory for the delay set (plus a margin) is
// taken at construction and grows in setDelay, on the caller's thread, when
// a longer delay needs it: the audio threads only take the new memory's
// pointers. It does not shrink until the line is freed. Writes and reads
// never allocate.
class unaDelayLine : public unaAbstractStream {
  public:
    using TimePoint = platform::PlatformClock::time_point;
    // When frame number `frame` of the stream written here was captured.
    using CaptureClock = std::function<std::optional<TimePoint>(double frame)>;
    // When the first frame of the block being read will be heard.
    using PlaybackClock = std::function<std::optional<TimePoint>()>;

    struct Format {
        std::uint32_t samplesPerSec = 44100;
        unsigned bitsPerSample = 16;
        unsigned channels = 2;
    };
    struct Statistics {
        bool playing = false;
        double heard = 0.0;  // the last heard delay, seconds
        double smallest = 0.0, largest = 0.0, mean = 0.0;
        std::uint64_t corrections = 0;  // jumps of the read position
        double trimPpm = 0.0;
        double shortestPossible = 0.0;  // the devices' own delay, seconds
        bool belowShortest = false;     // the set delay cannot be played
        double target = 0.0;            // the delay the line heads for, seconds
        bool changing = false;          // a change of delay is under way
        std::uint64_t changes = 0;      // changes of delay begun
        // From the last setDelay to when the first frame of its change is heard
        // (a shorter delay is heard from then; a longer one fades out then).
        double changeHeardAfter = 0.0;
    };

    static constexpr double kMarginSeconds = 2.0;
    static constexpr double kLongestSeconds = 600.0;

    unaDelayLine(Format format, double delaySeconds, CaptureClock capture, PlaybackClock playback);
    ~unaDelayLine() override;

    // The delay last set (0 to kLongestSeconds).
    double delay() const { return requested_.load(std::memory_order_relaxed); }
    // Any thread: the line heads for `seconds` from its next read on.
    void setDelay(double seconds);
    // Any thread: the next changes glide (play faster or slower, pitch kept)
    // instead of jumping.
    void setGlide(bool glide) { glide_.store(glide, std::memory_order_relaxed); }
    Statistics statistics() const;

    int write(const void* data, int size) override;
    int read(void* buffer, int size, bool remove = true) override;
    int getSize() override;
    void clear() override;

  private:
    struct Anchor {
        std::uint64_t frame = 0;
        TimePoint time{};
    };
    enum class State { waiting, playing };

    void fetch(std::int64_t first, std::uint32_t frames, float* out) const;
    // The newest anchor for which atOrBefore holds (anchors must be kept).
    const Anchor& lastAnchorWhere(const std::function<bool(const Anchor&)>& atOrBefore) const;
    std::optional<TimePoint> captureTime(double frame) const;
    std::optional<double> frameCapturedAt(TimePoint time) const;
    void produce(std::uint8_t* out, std::uint32_t frames, TimePoint heard);
    // Begins or adjusts a change towards the delay set last, when it differs.
    void followRequest(TimePoint heard);
    bool changing() const { return !gap_.idle() || skipping_ || gliding_; }
    // The input frame (fractional) heard next, whichever way it is played.
    double heardPosition() const;
    // Plays `frames` at `speed` through the way chosen (switching at a dip).
    void play(std::uint32_t frames, double speed, float* out);
    double glideTempo(TimePoint heard, double target);
    bool startPlaying(TimePoint heard, std::uint32_t frames);
    double effectiveDelay(TimePoint heard, std::uint32_t frames);
    void record(double heardDelay);
    double seconds(std::int64_t frames) const { return double(frames) / format_.samplesPerSec; }

    const Format format_;
    std::atomic<double> requested_;
    std::atomic<bool> glide_{false};
    std::atomic<platform::PlatformClock::rep> requestedAt_{0};  // platform clock ticks
    std::mutex growMutex_;                                      // one growth at a time
    double delay_;  // the delay the reader heads for (reader's own)
    const std::uint32_t frameBytes_;
    const CaptureClock captureClock_;
    const PlaybackClock playbackClock_;

    mutable std::mutex mutex_;
    PcmRing ring_;
    std::vector<Anchor> anchors_;
    std::uint64_t anchorCount_ = 0;
    RateTrimmer trimmer_;
    DelayController controller_;
    GapEnvelope gap_;
    // Gliding: the sound goes through the stretcher, faster or slower, until
    // the heard delay is the target; then straight again. Each switch happens
    // in a dip of the sound.
    TempoStretcher stretcher_;
    bool stretched_ = false;      // the sound goes through the stretcher
    bool switchPending_ = false;  // switch ways at the bottom of the dip
    bool gliding_ = false;
    double tempo_ = 1.0;
    bool skipping_ = false;  // a skip ahead's crossfade is under way
    bool wasChanging_ = false;
    std::uint64_t changes_ = 0;
    double changeHeardAfter_ = 0.0;
    std::vector<float> output_;
    State state_ = State::waiting;
    // What the devices needed on the last reads, and the shortest delay they allow.
    std::vector<double> needed_, ranked_;
    std::uint64_t neededCount_ = 0;
    double shortest_ = 0.0;
    std::uint64_t lastWriteFrames_ = 0;

    mutable std::mutex statsMutex_;
    Statistics stats_;
    double sum_ = 0.0;
    std::uint64_t samples_ = 0;
};
