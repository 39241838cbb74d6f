#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/wave/wave_driver.h"
#include "platform/wave/wave_port.h"

namespace platform {

// The queue of caller-owned buffers and the driver thread that moves them
// through a WavePort, shared by every driver so that real and simulated
// devices behave alike. Commands (start, pause, reset...) are handed to the
// driver thread, which alone touches the port, and are acknowledged before
// the call returns.
class QueuedWaveStream final : public WaveStream {
  public:
    QueuedWaveStream(WaveDirection direction, const WaveFormat& format, WaveCallback callback,
                     std::unique_ptr<WavePort> port, WaveStreamFaults faults = {});
    ~QueuedWaveStream() override;

    MmResult prepare(WaveBuffer& buffer) override;
    MmResult unprepare(WaveBuffer& buffer) override;
    MmResult add(WaveBuffer& buffer) override;
    MmResult start() override;
    MmResult stop() override;
    MmResult pause() override;
    MmResult reset() override;
    MmResult position(std::uint64_t& samples) const override;
    MmResult close() override;
    MmResult status() const override;
    std::string haltReason() const override;
    std::uint64_t xrunCount() const override;
    const WaveFormat& format() const override { return format_; }
    bool playbackClock(PlaybackClock& clock) const override;

  private:
    enum Command : unsigned { haltPort = 1, returnPartial = 2, returnAll = 4, quit = 8 };

    void run();
    void announceOpen(std::unique_lock<std::mutex>& lock);
    // Runs `commands` on the driver thread; returns once they are done, or
    // MMSYSERR_HANDLEBUSY after `wait` (the stream is stuck from then on).
    MmResult post(unsigned commands, bool run, std::chrono::milliseconds wait);
    void applyCommands(std::unique_lock<std::mutex>& lock);
    void moveData(std::unique_lock<std::mutex>& lock);
    void finishFront(std::unique_lock<std::mutex>& lock);
    // Playback: returns the moved buffers the device has played by now, and
    // sets when to look again.
    void retirePlayed(std::unique_lock<std::mutex>& lock);
    // Playback: asks the port when the next frame moved will be heard and
    // remembers it against the frame numbering of add().
    void takeClockReading(std::unique_lock<std::mutex>& lock);
    void complete(WaveBuffer* buffer);
    void returnBuffer(WaveBuffer* buffer);
    void returnEverything();
    void haltLost(MmResult why);
    // Calls the callback for every notice gathered, with the lock released.
    void flushNotices(std::unique_lock<std::mutex>& lock);
    PlatformClock::duration framesDuration(std::size_t bytes) const;
    bool onDriverThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    const WaveDirection direction_;
    const WaveFormat format_;
    const WaveCallback callback_;
    const std::unique_ptr<WavePort> port_;
    const WaveStreamFaults faults_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable acknowledged_;
    std::deque<WaveBuffer*> queue_;
    // Playback buffers moved to the device but not heard yet, with the frame
    // count at their end: a player's queue holds what is still to be heard, so
    // these stay "in queue" like a sound card's own buffers would.
    struct Moved {
        WaveBuffer* buffer;
        std::uint64_t endFrame;
    };
    std::deque<Moved> moved_;
    std::optional<std::chrono::steady_clock::time_point> nextRetire_;
    std::size_t frontOffset_ = 0;
    WaveBuffer* heldBack_ = nullptr;
    std::optional<PlatformClock::time_point> openNoticeDue_;
    std::uint64_t completions_ = 0;
    std::uint64_t adds_ = 0;
    bool running_;
    bool portActive_ = false;
    bool closed_ = false;
    unsigned pendingCommands_ = 0;
    std::uint64_t commandSerial_ = 0;
    std::uint64_t doneSerial_ = 0;
    std::uint64_t frames_ = 0;
    // Playback clock: frames ever added, frames added but not moved yet, and
    // the last reading: frame number clockFrame_ is heard at clockHeard_.
    std::uint64_t addedFrames_ = 0;
    std::uint64_t pendingFrames_ = 0;
    std::uint64_t clockFrame_ = 0;
    std::optional<PlatformClock::time_point> clockHeard_;
    std::uint64_t xruns_ = 0;
    MmResult status_ = MMSYSERR_NOERROR;
    std::string haltReason_;
    // A command timed out: the driver thread hangs in the port.
    bool stuck_ = false;
    // The driver thread has left run(); close() waits for this, bounded.
    bool threadEnded_ = false;
    std::condition_variable ended_;
    // close() gave up on a hung driver thread: its notices go nowhere, since
    // whoever the callback served may be gone by the time it wakes.
    bool abandoned_ = false;
    std::vector<std::pair<WaveNotice, std::uintptr_t>> notices_;
    std::thread thread_;
};

}  // namespace platform
