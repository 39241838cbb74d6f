/*
 * Drives one ALSA PCM for the WavePort interface. open() opens the device non-blocking and
 * configure() fixes the format with a 40 ms period and a ring of about eight periods; the private
 * constructor then takes over the PCM together with an eventfd. The driver thread calls begin()
 * and then transfer() again and again. transfer() waits through waitForDevice() when the device
 * cannot take or give the whole buffer, and eventFor() turns ALSA error codes into none, xrun or
 * lost. After an xrun the caller uses recover(). wake() from another thread cuts a poll short, and
 * lostReason_, lastError_ and quietPolls_ carry state between these calls.
 */
#include "platform/wave/alsa_wave_port.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/wave/alsa_result.h"

namespace platform {
namespace {

// Bounds each poll() in waitForDevice(), so quiet devices are counted and the loop returns to its
// caller at least this often.
constexpr int kPollTimeoutMs = 100;
// This many polls without any data (5 s) while data should flow: the device is gone.
constexpr int kQuietPollsUntilLost = 50;
// Frames per period are the rate divided by this; at 44100 Hz that is 44100 / 25 = 1764 frames.
constexpr unsigned kPeriodsPerChunk = 25;  // one period = one 40 ms chunk
// The ring only sets how long the driver thread may be held up before an xrun;
// latency comes from what is queued, not from the ring's size.
constexpr unsigned kPeriodsInRing = 8;
// SCHED_FIFO priority that begin() asks for.
constexpr int kRealtimePriority = 10;

// Result of configure(). It holds a negative ALSA error with the failing stage in `what`, and
// formatStage is set when the format or hw_params step failed; formatStage is passed on to
// resultFromAlsaError. On success it holds the ring size the device granted.
struct Setup {
    int error = 0;
    bool formatStage = false;
    std::string what;
    snd_pcm_uframes_t ringFrames = 0;
};

// Applies the hardware parameters and then the software parameters, and returns at the first step
// that fails with that step's error. The period and ring sizes are only requests: the _near calls
// may adjust them, so the granted values are read back before they are used.
Setup configure(snd_pcm_t* pcm, WaveDirection direction, const WaveFormat& format) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0) {
        return {err, false, "hw_params_any"};
    }
    // Any depth other than 8 maps to S16_LE; open() has already limited formats through
    // isCarried().
    const auto alsaFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    unsigned rate = format.samplesPerSec;
    // std::max keeps at least one frame for rates below 25 Hz, where the integer division would
    // give 0.
    snd_pcm_uframes_t period = std::max(1u, format.samplesPerSec / kPeriodsPerChunk);
    // At 44100 Hz: 1764 x 8 = 14112 frames, about 320 ms.
    snd_pcm_uframes_t ring = period * kPeriodsInRing;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw, alsaFormat)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0) {
        return {err, true, "format"};
    }
    int dir = 0;
    // The device may pick a nearby size; dir receives the direction it rounded in.
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) {
        return {err, true, "hw_params"};
    }
    // avail_min, the start threshold and ringFrames (used by unplayedFrames()) must use what the
    // device really granted.
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &ring);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // The poll in waitForDevice() reports the device ready only once a whole period can move.
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    // Playback starts as soon as one chunk is in; capture is started explicitly.
    snd_pcm_sw_params_set_start_threshold(pcm, sw,
                                          direction == WaveDirection::playback ? period : ring * 2);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0) {
        return {err, false, "sw_params"};
    }
    // The reason stays empty on success.
    return {0, false, {}, ring};
}

}  // namespace

// port is cleared first, so the caller holds no port after any failure. Every early return after
// snd_pcm_open closes the PCM it opened.
AlsaWavePort::OpenOutcome AlsaWavePort::open(const std::string& pcmName, WaveDirection direction,
                                             const WaveFormat& format, bool queryOnly,
                                             std::unique_ptr<AlsaWavePort>& port) {
    port.reset();
    if (!format.isCarried()) {
        return {WAVERR_BADFORMAT, "only 8- or 16-bit PCM"};
    }
    snd_pcm_t* pcm = nullptr;
    const auto stream =
        direction == WaveDirection::capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    // SND_PCM_NONBLOCK makes readi/writei return -EAGAIN instead of blocking, so all waiting
    // happens in poll().
    int err = snd_pcm_open(&pcm, pcmName.c_str(), stream, SND_PCM_NONBLOCK);
    if (err < 0) {
        return {resultFromAlsaError(err, false), pcmName + ": " + snd_strerror(err)};
    }
    const Setup setup = configure(pcm, direction, format);
    // With queryOnly a working format still closes the device and leaves port empty: the caller
    // only learns that the format is accepted.
    if (setup.error < 0 || queryOnly) {
        snd_pcm_close(pcm);
        if (setup.error < 0) {
            return {resultFromAlsaError(setup.error, setup.formatStage),
                    pcmName + ": " + setup.what + ": " + snd_strerror(setup.error)};
        }
        return {};
    }
    // Non-blocking, so the drain read in waitForDevice() cannot stall.
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        snd_pcm_close(pcm);
        return {MMSYSERR_NOMEM, "eventfd failed"};
    }
    // new rather than make_unique, because the constructor is private.
    port.reset(new AlsaWavePort(pcm, direction, format, wakeFd, setup.ringFrames));
    return {};
}

AlsaWavePort::AlsaWavePort(snd_pcm_t* pcm, WaveDirection direction, const WaveFormat& format,
                           int wakeFd, std::uint64_t ringFrames)
    : pcm_(pcm), direction_(direction), format_(format), wakeFd_(wakeFd), ringFrames_(ringFrames) {}

// Drop stops the stream at once and discards whatever is still queued before the handle is closed.
AlsaWavePort::~AlsaWavePort() {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    ::close(wakeFd_);
}

// Must run on the driver thread before transfers. It raises that thread's priority once, resets
// the quiet-poll count and brings the PCM to PREPARED or RUNNING. Playback starts by itself once a
// period is written, but capture needs snd_pcm_start, because its start threshold lies beyond the
// ring.
WavePort::Event AlsaWavePort::begin() {
    if (!priorityRaised_) {
        // Audio threads run ahead of ordinary work when the system allows it
        // (root or an rtprio limit); otherwise they stay as they are.
        sched_param param{};
        param.sched_priority = kRealtimePriority;
        // The result is not checked. priorityRaised_ is set either way, so the call is made only
        // once.
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        priorityRaised_ = true;
    }
    quietPolls_ = 0;
    const auto state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_DISCONNECTED) {
        lostReason_ = "the device was disconnected";
        return Event::lost;
    }
    int err = 0;
    // Other states, such as SETUP or XRUN, need snd_pcm_prepare before data can move.
    if (state != SND_PCM_STATE_PREPARED && state != SND_PCM_STATE_RUNNING) {
        err = snd_pcm_prepare(pcm_);
    }
    // The state is read again because prepare may have changed it; a capture stream that is
    // already running is left alone.
    if (err >= 0 && direction_ == WaveDirection::capture &&
        snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) {
        err = snd_pcm_start(pcm_);
    }
    return err < 0 ? eventFor(err) : Event::none;
}

// Maps a negative ALSA code to an Event and keeps the code in lastError_, so recover() can hand
// the same code to snd_pcm_recover. EPIPE (xrun) and ESTRPIPE (suspend) are recoverable, EAGAIN
// and EINTR mean try again, and any other code is lost with ALSA's text as the reason.
WavePort::Event AlsaWavePort::eventFor(int error) {
    lastError_ = error;
    if (error == -EPIPE || error == -ESTRPIPE) {
        return Event::xrun;
    }
    if (error == -EAGAIN || error == -EINTR) {
        return Event::none;
    }
    lostReason_ = snd_strerror(error);
    return Event::lost;  // ENODEV, EBADFD, EIO, a dead sound server...
}

// Moves as many whole frames of `bytes` as the device takes or gives now and returns the bytes
// moved; for capture it also returns when the first frame was captured. Example: 16-bit stereo has
// a blockAlign of 4, so 7058 bytes make 1764 frames and the 2 spare bytes are ignored.
WavePort::Transfer AlsaWavePort::transfer(std::uint8_t* data, std::size_t bytes) {
    const std::size_t frameBytes = format_.blockAlign();
    const auto frames = static_cast<snd_pcm_sframes_t>(bytes / frameBytes);
    // Refreshes the hardware position; a negative value means xrun, suspend or a lost device.
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) {
        return {0, eventFor(static_cast<int>(avail))};
    }
    if (avail < frames || waitFirst_) {
        // Not enough room or data for the whole rest of the buffer (or the last
        // try moved nothing): wait for the device, a wake-up, or at most 100 ms.
        waitFirst_ = false;
        const Transfer waited = waitForDevice();
        // Only a failure event returns here. After a timeout or a wake-up the device is asked
        // again, and whatever is available then moves.
        if (waited.event != Event::none || waited.bytes != 0) {
            return waited;
        }
        avail = snd_pcm_avail_update(pcm_);
        if (avail < 0) {
            return {0, eventFor(static_cast<int>(avail))};
        }
    }
    // Nothing to move even after the wait counts as one quiet poll. Fifty in a row, each up to 100
    // ms, make 5 s; any frame moved or any begin() resets the count.
    if (avail == 0) {
        if (++quietPolls_ >= kQuietPollsUntilLost) {
            // Called for its side effect: lastError_ becomes -ENODEV before the reason is
            // replaced.
            eventFor(-ENODEV);
            lostReason_ = "no data for 5 s";
            return {0, Event::lost};
        }
        return {};
    }
    // At most `frames`; when avail is smaller, only the start of the buffer moves and the caller
    // must call again for the rest.
    const auto count = static_cast<snd_pcm_uframes_t>(std::min(avail, frames));
    std::optional<PlatformClock::time_point> firstFrameTime;
    snd_pcm_sframes_t delay = 0;
    // The delay is taken before the read, while these frames still count in it; a failing
    // snd_pcm_delay leaves the time unset. Example: a delay of 960 frames at 48000 Hz dates the
    // first frame 20 ms before now.
    if (direction_ == WaveDirection::capture && snd_pcm_delay(pcm_, &delay) == 0) {
        // The delay counts every frame captured and not read yet: the first
        // of them, which this read returns, entered that long ago.
        firstFrameTime = framesFromNow(-delay);
    }
    const snd_pcm_sframes_t moved = direction_ == WaveDirection::capture
                                        ? snd_pcm_readi(pcm_, data, count)
                                        : snd_pcm_writei(pcm_, data, count);
    // moved may be smaller than count.
    if (moved > 0) {
        quietPolls_ = 0;
        return {static_cast<std::size_t>(moved) * frameBytes, Event::none, firstFrameTime};
    }
    // -EAGAIN and 0 fall through to the waitFirst_ path.
    if (moved < 0 && moved != -EAGAIN) {
        return {0, eventFor(static_cast<int>(moved))};
    }
    waitFirst_ = true;  // never spin on a device that says it is ready but is not
    return {};
}

// Polls the PCM's descriptors plus wakeFd_ for up to kPollTimeoutMs. A timeout, a wake-up and a
// ready device all give an empty Transfer; only error events become an Event, chosen by the PCM's
// state.
WavePort::Transfer AlsaWavePort::waitForDevice() {
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) {
        lostReason_ = "the device has nothing to wait on";
        return {0, Event::lost};
    }
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
    // The wake fd goes last, at index count, after the PCM's descriptors.
    fds[count] = {wakeFd_, POLLIN, 0};
    if (poll(fds.data(), fds.size(), kPollTimeoutMs) <= 0) {
        return {};
    }
    // Reading the eventfd resets its counter, so several wake() calls collapse into one and the
    // next poll waits again.
    if (fds[count].revents & POLLIN) {
        std::uint64_t drained = 0;
        [[maybe_unused]] auto n = ::read(wakeFd_, &drained, sizeof drained);
        return {0, Event::none};
    }
    unsigned short revents = 0;
    // ALSA translates the raw poll results into the stream's own events.
    snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(count), &revents);
    if (revents & (POLLERR | POLLNVAL | POLLHUP)) {
        const auto state = snd_pcm_state(pcm_);
        if (state == SND_PCM_STATE_XRUN) {
            return {0, eventFor(-EPIPE)};
        }
        if (state == SND_PCM_STATE_SUSPENDED) {
            return {0, eventFor(-ESTRPIPE)};
        }
        // POLLNVAL or POLLHUP in any other state also counts as a lost device; POLLERR alone in
        // another state ends in an empty result.
        if (state == SND_PCM_STATE_DISCONNECTED || (revents & (POLLNVAL | POLLHUP))) {
            return {0, eventFor(-ENODEV)};
        }
    }
    return {};
}

// Stops the stream and discards queued frames; begin() prepares it again.
void AlsaWavePort::halt() {
    snd_pcm_drop(pcm_);
}

bool AlsaWavePort::recover() {
    // With no recorded error it recovers as from an xrun, and the last argument 1 keeps
    // snd_pcm_recover silent. lastError_ is cleared so that the next recovery starts fresh.
    const int err = snd_pcm_recover(pcm_, lastError_ == 0 ? -EPIPE : lastError_, 1);
    lastError_ = 0;
    if (err < 0) {
        lostReason_ = std::string("recovery after an xrun failed: ") + snd_strerror(err);
        return false;
    }
    // Capture needs an explicit start again because of its high start threshold; playback restarts
    // as soon as data is written.
    if (direction_ == WaveDirection::capture) {
        snd_pcm_start(pcm_);
    }
    return true;
}

bool AlsaWavePort::alive() {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_DISCONNECTED) {
        lostReason_ = "the device was disconnected";
        return false;
    }
    return true;
}

std::uint64_t AlsaWavePort::unplayedFrames() {
    // What still waits in the ring. Not the full delay: behind a sound server
    // that would include the server's own buffering, which can be seconds.
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0 || static_cast<std::uint64_t>(avail) >= ringFrames_) {
        return 0;  // an underrun or a drop: nothing is waiting
    }
    // Example: a ring of 14112 frames with avail 10000 leaves 4112 frames queued.
    return ringFrames_ - static_cast<std::uint64_t>(avail);
}

// Gives when the next frame written will be heard, from snd_pcm_delay, only while the stream is
// prepared or running. A negative delay counts as now.
std::optional<PlatformClock::time_point> AlsaWavePort::nextFrameHeardTime() {
    const auto state = snd_pcm_state(pcm_);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) {
        return std::nullopt;
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0) {
        return std::nullopt;
    }
    return framesFromNow(std::max<snd_pcm_sframes_t>(delay, 0));
}

// Example: 4800 frames at 48000 Hz is 0.1 s ahead; a negative count gives a time in the past.
PlatformClock::time_point AlsaWavePort::framesFromNow(long frames) const {
    return PlatformClock::now() +
           std::chrono::duration_cast<PlatformClock::duration>(
               std::chrono::duration<double>(double(frames) / format_.samplesPerSec));
}

// Callable from any thread: adding 1 to the eventfd makes a poll in waitForDevice() return at
// once.
void AlsaWavePort::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace platform
