#include "platform/wave/pulse_wave_port.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(2);
constexpr auto kStreamTimeout = std::chrono::seconds(5);
constexpr auto kOperationTimeout = std::chrono::seconds(1);
constexpr auto kTransferWait = std::chrono::milliseconds(100);
constexpr auto kTimingInterval = std::chrono::milliseconds(100);
constexpr double kReportAgreement = 10'000.0;  // µs
// Small server buffers keep the latency low; the server's latency reports, not
// these sizes, say when audio is heard.
constexpr pa_usec_t kRecordFragment = 10'000;
constexpr pa_usec_t kPlaybackTarget = 100'000;

pa_sample_spec sampleFormatFor(const WaveFormat& format) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = format.samplesPerSec;
    sampleFormat.channels = static_cast<std::uint8_t>(format.channels);
    return sampleFormat;
}

MmResult resultFor(int error) {
    switch (error) {
        case PA_ERR_NOENTITY:
            return MMSYSERR_BADDEVICEID;
        case PA_ERR_BUSY:
            return MMSYSERR_ALLOCATED;
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID:
            return WAVERR_BADFORMAT;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
            return MMSYSERR_NODRIVER;
        default:
            return MMSYSERR_ERROR;
    }
}

void notify(void* user) {
    static_cast<PulseSignal*>(user)->notify();
}

// A recording that can bear `allowance` of latency gets it in packets that
// long: the server sends it, and this side wakes, once per allowance instead
// of every 10 ms (the latency reports still date each frame). Playback keeps
// its sizes: a longer server queue (a second, or half of it as the request
// size) threw the heard delay off at the start and made PulseAudio flood the
// recording from the monitor with tiny packets.
void widenForAllowance(pa_buffer_attr& attr, std::chrono::milliseconds allowance,
                       const pa_sample_spec& sampleFormat, bool capture) {
    if (!capture || allowance <= std::chrono::milliseconds::zero()) {
        return;
    }
    const auto usec = pa_usec_t(std::chrono::microseconds(allowance).count());
    attr.fragsize =
        std::max(attr.fragsize, static_cast<std::uint32_t>(pa_usec_to_bytes(usec, &sampleFormat)));
}

}  // namespace

PulseWavePort::OpenOutcome PulseWavePort::open(const std::string& device, WaveDirection direction,
                                               const WaveFormat& format,
                                               std::shared_ptr<PulseReasons> reasons,
                                               std::unique_ptr<PulseWavePort>& port,
                                               std::chrono::milliseconds latencyAllowance) {
    port.reset();
    if (!format.isCarried()) {
        return {WAVERR_BADFORMAT, "only 8- or 16-bit PCM"};
    }
    const pa_sample_spec sampleFormat = sampleFormatFor(format);
    if (!pa_sample_spec_valid(&sampleFormat)) {
        return {WAVERR_BADFORMAT, "the sound server does not take this format"};
    }
    const bool capture = direction == WaveDirection::capture;
    std::string reason;
    auto connection = PulseConnection::connect(
        capture ? "quillanvero capture" : "quillanvero playback", kConnectTimeout, reason);
    if (!connection) {
        return {MMSYSERR_NODRIVER, reason};
    }
    std::unique_ptr<PulseWavePort> opened(
        new PulseWavePort(std::move(connection), direction, format, std::move(reasons)));
    PulseConnection& c = *opened->connection_;
    std::lock_guard lock(c);
    opened->stream_ =
        pa_stream_new(c.context(), capture ? "radio in" : "delayed out", &sampleFormat, nullptr);
    if (opened->stream_ == nullptr) {
        return {resultFor(pa_context_errno(c.context())), c.lastError()};
    }
    pa_stream* stream = opened->stream_;
    auto* signal = &c.signal();
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* user) { notify(user); }, signal);
    pa_stream_set_read_callback(
        stream, [](pa_stream*, std::size_t, void* user) { notify(user); }, signal);
    pa_stream_set_write_callback(
        stream, [](pa_stream*, std::size_t, void* user) { notify(user); }, signal);
    const auto onXrun = [](pa_stream*, void* user) {
        static_cast<PulseWavePort*>(user)->noteXrun();
    };
    pa_stream_set_underflow_callback(stream, onXrun, opened.get());
    pa_stream_set_overflow_callback(stream, onXrun, opened.get());

    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
        (capture ? PA_STREAM_START_CORKED : 0));
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength =
        capture ? static_cast<std::uint32_t>(-1)
                : static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackTarget, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize =
        capture ? static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragment, &sampleFormat))
                : static_cast<std::uint32_t>(-1);
    widenForAllowance(attr, latencyAllowance, sampleFormat, capture);
    opened->timingInterval_ =
        std::max<std::chrono::steady_clock::duration>(kTimingInterval, latencyAllowance);
    const char* name = device.empty() ? nullptr : device.c_str();
    const int connected =
        capture ? pa_stream_connect_record(stream, name, &attr, flags)
                : pa_stream_connect_playback(stream, name, &attr, flags, nullptr, nullptr);
    if (connected < 0) {
        return {resultFor(pa_context_errno(c.context())), c.lastError()};
    }
    const auto deadline = std::chrono::steady_clock::now() + kStreamTimeout;
    c.waitUntil(deadline, [&] {
        return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) ||
               pa_stream_get_state(stream) == PA_STREAM_READY;
    });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        const bool late = PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
        const std::string what = device.empty() ? "the default device" : device;
        return {late ? MMSYSERR_ERROR : resultFor(pa_context_errno(c.context())),
                what + ": " + (late ? "the sound server did not open it in time" : c.lastError())};
    }
    // A server that is just starting may not have the device yet, and PipeWire
    // then puts the stream on another one instead of refusing it: a device
    // asked for by name (here or through PULSE_SINK / PULSE_SOURCE) must be
    // the one the stream got, else it counts as missing (and is tried again).
    const char* fromEnvironment = std::getenv(capture ? "PULSE_SOURCE" : "PULSE_SINK");
    const std::string wanted =
        !device.empty() ? device : (fromEnvironment != nullptr ? fromEnvironment : "");
    const char* got = pa_stream_get_device_name(stream);
    if (!wanted.empty() && got != nullptr && wanted != got) {
        return {MMSYSERR_BADDEVICEID,
                wanted + ": not there (the sound server offered " + std::string(got) + ")"};
    }
    port = std::move(opened);
    return {};
}

PulseWavePort::PulseWavePort(std::unique_ptr<PulseConnection> connection, WaveDirection direction,
                             const WaveFormat& format, std::shared_ptr<PulseReasons> reasons)
    : connection_(std::move(connection)),
      direction_(direction),
      format_(format),
      reasons_(std::move(reasons)),
      timingInterval_(kTimingInterval) {}

PulseWavePort::~PulseWavePort() {
    if (stream_ == nullptr) {
        return;
    }
    std::lock_guard lock(*connection_);
    for (auto setter : {pa_stream_set_state_callback, pa_stream_set_underflow_callback,
                        pa_stream_set_overflow_callback}) {
        setter(stream_, nullptr, nullptr);
    }
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
}

bool PulseWavePort::streamGood() {
    return connection_->good() && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

WavePort::Event PulseWavePort::lost() {
    lostReason_ = (connection_->good() ? "the sound server ended the stream: "
                                       : "the sound server connection was lost: ") +
                  connection_->lastError();
    reasons_->set(lostResult(), lostReason_);
    return Event::lost;
}

void PulseWavePort::finish(pa_operation* operation) {
    if (operation == nullptr) {
        return;
    }
    connection_->waitUntil(std::chrono::steady_clock::now() + kOperationTimeout, [&] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !streamGood();
    });
    pa_operation_unref(operation);
}

WavePort::Event PulseWavePort::begin() {
    std::lock_guard lock(*connection_);
    if (!streamGood()) {
        return lost();
    }
    xrunsSeen_ = xruns_;
    xrunsAtBegin_ = xruns_;
    if (pa_stream_is_corked(stream_) == 1) {
        auto* signal = &connection_->signal();
        finish(pa_stream_cork(
            stream_, 0, [](pa_stream*, int, void* user) { notify(user); }, signal));
    }
    // A fresh report, so the first times read after a pause are not stale.
    if (pa_operation* update = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
        pa_operation_unref(update);
    }
    return streamGood() ? Event::none : lost();
}

WavePort::Transfer PulseWavePort::transfer(std::uint8_t* data, std::size_t bytes) {
    std::lock_guard lock(*connection_);
    const auto deadline = std::chrono::steady_clock::now() + kTransferWait;
    Transfer moved;
    refreshTiming();
    connection_->waitUntil(deadline, [&] {
        if (woken_.exchange(false)) {
            return true;
        }
        if (!streamGood()) {
            moved = {0, lost()};
            return true;
        }
        moved = direction_ == WaveDirection::capture ? read(data, bytes) : write(data, bytes);
        return moved.bytes > 0 || moved.event != Event::none;
    });
    if (moved.event == Event::none && xruns_ != xrunsSeen_) {
        xrunsSeen_ = xruns_;
        moved.event = Event::xrun;
    }
    return moved;
}

WavePort::Transfer PulseWavePort::read(std::uint8_t* data, std::size_t bytes) {
    if (fragmentLength_ == 0) {
        const std::size_t readable = pa_stream_readable_size(stream_);
        if (readable == 0 || readable == static_cast<std::size_t>(-1)) {
            return {};
        }
        const void* peeked = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream_, &peeked, &length) < 0) {
            return {0, lost()};
        }
        if (length == 0) {
            return {};
        }
        fragment_ = static_cast<const std::uint8_t*>(peeked);
        fragmentLength_ = length;
        fragmentTaken_ = 0;
        // The latency counts back to the first frame not yet dropped: this one.
        const auto age = latency();
        fragmentTime_.reset();
        if (age) {
            fragmentTime_ = PlatformClock::now() - *age;
        }
    }
    const std::size_t frame = format_.blockAlign();
    std::size_t count = std::min(bytes, fragmentLength_ - fragmentTaken_);
    count -= count % frame;
    if (count == 0) {
        return {};
    }
    if (fragment_ != nullptr) {
        std::memcpy(data, fragment_ + fragmentTaken_, count);
    } else {  // a hole in the recording: silence keeps the time line
        std::memset(data, format_.bitsPerSample == 8 ? 0x80 : 0, count);
    }
    std::optional<PlatformClock::time_point> first;
    if (fragmentTime_) {
        first = *fragmentTime_ +
                std::chrono::duration_cast<PlatformClock::duration>(std::chrono::duration<double>(
                    double(fragmentTaken_ / frame) / format_.samplesPerSec));
    }
    fragmentTaken_ += count;
    if (fragmentTaken_ >= fragmentLength_) {
        dropFragment();
    }
    return {count, Event::none, first};
}

void PulseWavePort::dropFragment() {
    if (fragmentLength_ != 0) {
        pa_stream_drop(stream_);
    }
    fragment_ = nullptr;
    fragmentLength_ = 0;
    fragmentTaken_ = 0;
    fragmentTime_.reset();
}

WavePort::Transfer PulseWavePort::write(const std::uint8_t* data, std::size_t bytes) {
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<std::size_t>(-1)) {
        return {0, lost()};
    }
    const std::size_t frame = format_.blockAlign();
    std::size_t count = std::min(bytes, writable);
    count -= count % frame;
    if (count == 0) {
        return {};
    }
    // The server's own memory block: no copy of ours, no allocation.
    void* block = nullptr;
    std::size_t room = count;
    if (pa_stream_begin_write(stream_, &block, &room) < 0 || block == nullptr) {
        return {0, lost()};
    }
    count = std::min(count, room);
    count -= count % frame;
    if (count == 0) {
        pa_stream_cancel_write(stream_);
        return {};
    }
    std::memcpy(block, data, count);
    if (pa_stream_write(stream_, block, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return {0, lost()};
    }
    return {count, Event::none};
}

void PulseWavePort::halt() {
    std::lock_guard lock(*connection_);
    if (!streamGood()) {
        return;
    }
    dropFragment();
    auto* signal = &connection_->signal();
    const auto done = [](pa_stream*, int, void* user) { notify(user); };
    finish(pa_stream_cork(stream_, 1, done, signal));
    finish(pa_stream_flush(stream_, done, signal));
    // What arrived before the server stopped the stream goes too.
    while (direction_ == WaveDirection::capture && streamGood()) {
        const std::size_t readable = pa_stream_readable_size(stream_);
        const void* peeked = nullptr;
        std::size_t length = 0;
        if (readable == 0 || readable == static_cast<std::size_t>(-1) ||
            pa_stream_peek(stream_, &peeked, &length) < 0 || length == 0) {
            break;
        }
        pa_stream_drop(stream_);
    }
}

bool PulseWavePort::recover() {
    // The server restarts a stream that ran dry by itself.
    std::lock_guard lock(*connection_);
    return streamGood();
}

bool PulseWavePort::alive() {
    std::lock_guard lock(*connection_);
    if (!streamGood()) {
        lost();
        return false;
    }
    // Playback that stopped short of the server's start level would wait for
    // more forever: the last bit of a recording is played out all the same.
    if (direction_ == WaveDirection::playback && pa_stream_is_corked(stream_) == 0) {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (timing != nullptr && timing->playing == 0 && timing->write_index > timing->read_index) {
            if (pa_operation* trigger = pa_stream_trigger(stream_, nullptr, nullptr)) {
                pa_operation_unref(trigger);
            }
        }
    }
    return true;
}

void PulseWavePort::refreshTiming() {
    // libpulse spaces its own reports out to 1.5 s, and its interpolation
    // drifts by a few ms in that time; a report every 100 ms keeps it in step.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTimingRequest_ < timingInterval_) {
        return;
    }
    lastTimingRequest_ = now;
    if (pa_operation* update = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
        pa_operation_unref(update);
    }
}

void PulseWavePort::wake() {
    woken_.store(true);
    connection_->signal().notify();
}

std::optional<PlatformClock::duration> PulseWavePort::latency() {
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0) {
        return std::nullopt;
    }
    const double smoothed = negative != 0 ? -double(usec) : double(usec);
    // libpulse's interpolation wanders by a few ms between reports (tens of ms
    // while a sink changes its latency); the last report itself, carried
    // forward from the server's own timestamp, follows the device to a few µs.
    // The interpolation stays as the check against a report taken across a
    // change (a start, an underrun).
    double latest = smoothed;
    const pa_timing_info* t = pa_stream_get_timing_info(stream_);
    if (t != nullptr && t->write_index_corrupt == 0 && t->read_index_corrupt == 0) {
        timeval now{};
        pa_gettimeofday(&now);
        const double sinceReport = pa_timeval_cmp(&now, &t->timestamp) >= 0
                                       ? double(pa_timeval_diff(&now, &t->timestamp))
                                       : -double(pa_timeval_diff(&now, &t->timestamp));
        const double queued =
            double(t->write_index - t->read_index) * 1e6 / format_.bytesPerSecond();
        const double reported =
            direction_ == WaveDirection::capture
                ? sinceReport + queued + double(t->source_usec) - double(t->sink_usec)
                : double(t->sink_usec) + queued - (t->playing != 0 ? sinceReport : 0.0);
        if (std::abs(reported - smoothed) < kReportAgreement) {
            latest = reported;
        }
    }
    return std::chrono::duration_cast<PlatformClock::duration>(
        std::chrono::duration<double, std::micro>(latest));
}

std::uint64_t PulseWavePort::unplayedFrames() {
    std::lock_guard lock(*connection_);
    if (direction_ != WaveDirection::playback || !streamGood()) {
        return 0;
    }
    // A stream that is not playing (run dry, or not started yet) holds only
    // what was written and not read; its latency would stand still.
    refreshTiming();
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    // Also when the server has read all that was written: PipeWire keeps
    // reporting a stream that ran dry as playing.
    if (timing != nullptr && (timing->playing == 0 || timing->write_index <= timing->read_index)) {
        // A stream that ran dry keeps a tail shorter than its start level
        // until more comes (PipeWire even after a trigger): it counts as played.
        if (timing->playing == 0 && xruns_ != xrunsAtBegin_) {
            return 0;
        }
        const std::int64_t queued = timing->write_index - timing->read_index;
        return queued > 0 ? static_cast<std::uint64_t>(queued) / format_.blockAlign() : 0;
    }
    const auto left = latency();
    if (!left || *left <= PlatformClock::duration::zero()) {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration<double>(*left).count() *
                                      format_.samplesPerSec);
}

std::optional<PlatformClock::time_point> PulseWavePort::nextFrameHeardTime() {
    std::lock_guard lock(*connection_);
    if (direction_ != WaveDirection::playback || !streamGood()) {
        return std::nullopt;
    }
    const auto left = latency();
    if (!left) {
        return std::nullopt;
    }
    return PlatformClock::now() + *left;
}

}  // namespace platform
