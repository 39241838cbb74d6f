#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/wave/pulse_connection.h"
#include "platform/wave/pulse_reasons.h"
#include "platform/wave/wave_port.h"

struct pa_stream;
struct pa_operation;

namespace platform {

// One record or playback stream on the sound server, with a connection of its
// own so that a dead server or a killed stream only ends this stream. Times
// come from the server's latency reports (interpolated between updates), which
// count everything between the device and this program, monitors included.
class PulseWavePort final : public WavePort {
  public:
    struct OpenOutcome {
        MmResult result = MMSYSERR_NOERROR;
        std::string reason;  // libpulse's own words when it failed
    };

    // Opens `device` (empty: the server's default, or PULSE_SOURCE / PULSE_SINK).
    // A latency allowance widens the server's buffers up to it (see
    // WaveOpenRequest): fewer, larger transfers and timing reports.
    static OpenOutcome open(const std::string& device, WaveDirection direction,
                            const WaveFormat& format, std::shared_ptr<PulseReasons> reasons,
                            std::unique_ptr<PulseWavePort>& port,
                            std::chrono::milliseconds latencyAllowance = {});
    ~PulseWavePort() override;

    Event begin() override;
    Transfer transfer(std::uint8_t* data, std::size_t bytes) override;
    void halt() override;
    bool recover() override;
    bool alive() override;
    void wake() override;
    std::uint64_t unplayedFrames() override;
    std::optional<PlatformClock::time_point> nextFrameHeardTime() override;
    std::string lostReason() const override { return lostReason_; }

    // libpulse's thread, lock held.
    void noteXrun() { ++xruns_; }

  private:
    PulseWavePort(std::unique_ptr<PulseConnection> connection, WaveDirection direction,
                  const WaveFormat& format, std::shared_ptr<PulseReasons> reasons);

    // Lock held for all of these.
    bool streamGood();
    Transfer read(std::uint8_t* data, std::size_t bytes);
    Transfer write(const std::uint8_t* data, std::size_t bytes);
    // The stream's latency, negative when a monitor delivers audio before it
    // is heard; nullopt before the server's first timing report.
    std::optional<PlatformClock::duration> latency();
    void dropFragment();
    // Asks the server for a fresh timing report when the last one is old.
    void refreshTiming();
    // Runs an operation to its end or for at most a second.
    void finish(pa_operation* operation);
    Event lost();

    const std::unique_ptr<PulseConnection> connection_;
    const WaveDirection direction_;
    const WaveFormat format_;
    const std::shared_ptr<PulseReasons> reasons_;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> woken_{false};
    std::uint64_t xruns_ = 0;      // counted by libpulse's thread, lock held
    std::uint64_t xrunsSeen_ = 0;  // reported as events so far
    std::uint64_t xrunsAtBegin_ = 0;
    // The record fragment being read: pa_stream_peek's data (nullptr: a hole),
    // its length, how much was taken, and when its first frame entered.
    const std::uint8_t* fragment_ = nullptr;
    std::size_t fragmentLength_ = 0;
    std::size_t fragmentTaken_ = 0;
    std::optional<PlatformClock::time_point> fragmentTime_;
    std::chrono::steady_clock::time_point lastTimingRequest_{};
    std::chrono::steady_clock::duration timingInterval_{};
    std::string lostReason_;  // driver thread
};

}  // namespace platform
