#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/netstream/arrival_clock.h"
#include "platform/netstream/reconnect_backoff.h"
#include "platform/netstream/stream_feed.h"
#include "platform/netstream/stream_status.h"
#include "platform/wave/wave_port.h"

namespace platform {

// A network stream as a recording device. A reader thread takes the decoded
// audio as it arrives into a ring; transfer() hands it on with the capture
// time the arrival clock gives, so the stream is paced by its sender, not by
// a sound card. When the connection drops, the reader tries again after 1, 2,
// 4 ... 30 s while transfer() hands on silence as time goes by, and tops it up
// to the true length of the gap once the audio is back.
class NetworkStreamPort final : public WavePort {
  public:
    // `first` is the connection already made; `opener` makes the next ones.
    NetworkStreamPort(const WaveFormat& format, std::unique_ptr<StreamFeed> first,
                      StreamFeedOpener opener, std::shared_ptr<StreamStatus> status);
    ~NetworkStreamPort() override;
    NetworkStreamPort(const NetworkStreamPort&) = delete;
    NetworkStreamPort& operator=(const NetworkStreamPort&) = delete;

    Event begin() override;
    Transfer transfer(std::uint8_t* data, std::size_t bytes) override;
    void halt() override;
    bool recover() override { return true; }
    bool alive() override { return true; }  // a lost connection is a gap, not a loss
    void wake() override;

    // A connection that gave this much audio starts the waits from 1 s again.
    static constexpr double kSettledSeconds = 10.0;
    // How much decoded audio may wait (a server's burst, an HLS segment or three).
    static constexpr double kRingSeconds = 120.0;
    // During a drop-out, silence runs this far behind the present, so that
    // audio coming back finds room before it.
    static constexpr auto kGapLead = std::chrono::milliseconds(200);

  private:
    void readLoop(std::unique_ptr<StreamFeed> feed);
    // Waits `wait` on the platform clock; false when the port is closing.
    bool pause(PlatformClock::duration wait);
    // Puts a piece of audio that arrived at `at` into the ring.
    void push(const std::vector<std::uint8_t>& pcm, PlatformClock::time_point at);
    std::size_t framesFor(PlatformClock::duration span) const;

    const WaveFormat format_;
    const std::size_t block_;
    const StreamFeedOpener opener_;
    const std::shared_ptr<StreamStatus> status_;
    ReconnectBackoff backoff_;  // reader thread

    std::mutex mutex_;
    std::condition_variable changed_;  // audio, room, a wake or the end
    std::vector<std::uint8_t> ring_;
    std::size_t ringStart_ = 0, ringBytes_ = 0;
    ArrivalClock clock_;
    // Frames on the time line (handed on, silence owed, audio in the ring),
    // and those handed on.
    std::uint64_t timelineFrames_ = 0, deliveredFrames_ = 0;
    std::uint64_t owedSilence_ = 0;  // frames to hand on before the ring's audio
    bool inGap_ = false;             // the connection is down
    bool resuming_ = false;          // the next audio is the first after a gap
    bool woken_ = false;
    std::atomic<bool> closing_{false};
    std::thread reader_;
};

}  // namespace platform
