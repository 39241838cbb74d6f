/*
 * Paces simulated audio on the platform clock. Each transfer() starts where the last buffer ended
 * while the stream flows, or at now otherwise, and ends after the buffer's byte length at the
 * skewed byte rate. It sleeps on woken_ until that end unless wake() cuts it short, then renders
 * the signal (capture) or records the bytes (playback). begin() and halt() clear flowing_ so the
 * next buffer starts fresh. The removed and inUse flags are shared with the driver through Device;
 * nextDue_, flowing_ and wakeRequested_ are guarded by mutex_.
 */
#include "platform/wave/simulated_wave_port.h"

#include <algorithm>

namespace platform {
namespace {

using namespace std::chrono_literals;

// A card's ring hides gaps shorter than this much real time; longer ones are
// xruns. Real time, so that a sped-up test rides out a busy machine.
constexpr auto kRingLength = 250ms;

}  // namespace

SimulatedWavePort::SimulatedWavePort(std::shared_ptr<SimulatedWaveDriver::Device> device,
                                     WaveFormat format)
    : device_(std::move(device)), format_(format) {}

// Clearing inUse lets the driver open this device again once the port is gone.
SimulatedWavePort::~SimulatedWavePort() {
    device_->inUse = false;
}

WavePort::Event SimulatedWavePort::begin() {
    std::lock_guard lock(mutex_);
    nextDue_ = PlatformClock::now();
    flowing_ = false;
    return device_->removed ? Event::lost : Event::none;
}

void SimulatedWavePort::halt() {
    // The hang wait comes before mutex_ is taken, so wake() and nextFrameHeardTime() still answer
    // while a halt is stuck.
    if (device_->config.hang) {
        device_->config.hang->waitWhileHeld();
    }
    std::lock_guard lock(mutex_);
    flowing_ = false;
}

void SimulatedWavePort::wake() {
    std::lock_guard lock(mutex_);
    wakeRequested_ = true;
    woken_.notify_all();
}

std::optional<PlatformClock::time_point> SimulatedWavePort::nextFrameHeardTime() {
    std::lock_guard lock(mutex_);
    const auto now = PlatformClock::now();
    // Within the ring's reach a late frame still follows on without a gap.
    return flowing_ && now <= nextDue_ + lateTolerance() ? nextDue_ : now;
}

// With a speed-up of 10 this is 2.5 s on the platform clock, which is 250 ms of real time.
PlatformClock::duration SimulatedWavePort::lateTolerance() const {
    return std::chrono::duration_cast<PlatformClock::duration>(kRingLength *
                                                               PlatformClock::speedUp());
}

WavePort::Transfer SimulatedWavePort::transfer(std::uint8_t* data, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    if (device_->removed) {
        return {0, Event::lost};
    }
    Transfer result;
    // Continuing from nextDue_ makes back-to-back buffers gapless even when transfer() is called a
    // little late.
    auto start = flowing_ ? nextDue_ : PlatformClock::now();
    const auto now = PlatformClock::now();
    const auto ring =
        std::chrono::duration_cast<PlatformClock::duration>(kRingLength * PlatformClock::speedUp());
    if (flowing_ && now > nextDue_ + ring) {
        // The card ran dry (playback) or overflowed (capture): frames are lost.
        result.event = Event::xrun;
        start = now;
        if (format_.samplesPerSec > 0 && device_->direction == WaveDirection::capture) {
            // The card's own clock went on: the frames it could not keep are
            // gone, and the next one is the frame of that clock at `start`.
            const double framesPerSecond =
                format_.samplesPerSec * (1.0 + device_->config.skewPpm * 1e-6);
            // At 48000 Hz with no skew, a 0.5 s gap loses 24000 frames and start becomes nextDue_
            // + 0.5 s. Truncation keeps start on a frame of the card's clock, at or just before
            // now.
            const auto lost = static_cast<std::uint64_t>(
                std::chrono::duration<double>(now - nextDue_).count() * framesPerSecond);
            frame_ += lost;
            start = nextDue_ + std::chrono::duration_cast<PlatformClock::duration>(
                                   std::chrono::duration<double>(double(lost) / framesPerSecond));
        }
    }
    const double skew = 1.0 + device_->config.skewPpm * 1e-6;
    // At 44100 Hz, stereo, 16 bits (176400 B/s), 4410 bytes take 25 ms. A positive skew makes the
    // device clock fast, so the buffer takes slightly less time.
    const double seconds = static_cast<double>(bytes) / format_.bytesPerSecond() / skew;
    const auto end = start + std::chrono::duration_cast<PlatformClock::duration>(
                                 std::chrono::duration<double>(seconds));
    const bool interrupted =
        PlatformClock::waitUntil(woken_, lock, end, [&] { return wakeRequested_; });
    // Clearing the request here keeps an earlier wake() from cutting the next transfer short.
    wakeRequested_ = false;
    if (device_->removed) {
        return {0, Event::lost};
    }
    // An interrupted wait moves no bytes and leaves nextDue_ and flowing_ as they were. The result
    // still carries an xrun found above.
    if (interrupted) {
        return result;
    }
    const auto& recorder = device_->config.recorder;
    if (device_->direction == WaveDirection::capture) {
        result.firstFrameTime = start;
        // Only whole frames are rendered; a trailing partial frame is left unwritten.
        render(data, bytes / format_.blockAlign());
        if (recorder) {
            recorder->markOrigin(start);
        }
    } else {
        if (recorder) {
            recorder->write(start, format_, device_->config.skewPpm, data, bytes);
        }
        if (device_->config.keepPlayed) {
            std::lock_guard playedLock(device_->playedMutex);
            device_->played.push_back(
                {start, end, format_, std::vector<std::uint8_t>(data, data + bytes)});
        }
    }
    nextDue_ = end;
    flowing_ = true;
    result.bytes = bytes;
    return result;
}

void SimulatedWavePort::render(std::uint8_t* data, std::size_t frames) {
    const auto& signal = *device_->config.signal;
    for (std::size_t f = 0; f < frames; ++f, ++frame_) {
        for (unsigned c = 0; c < format_.channels; ++c) {
            const std::int16_t value = signal.sample(frame_, c, format_.samplesPerSec);
            // 8-bit PCM is unsigned, so the high byte is offset by 128: -32768 becomes 0. 16-bit
            // PCM is written low byte first.
            if (format_.bitsPerSample == 8) {
                *data++ = static_cast<std::uint8_t>((value >> 8) + 128);
            } else {
                *data++ = static_cast<std::uint8_t>(value & 0xFF);
                *data++ = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            }
        }
    }
}

}  // namespace platform
