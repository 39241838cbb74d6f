/*
 * Emulates multimedia one-shot and periodic timers with one thread per event. timeSetEvent checks
 * the request against the device caps and hands a TimerEvent to a process-wide TimerService. The
 * service gives the event a nonzero unused id and starts its thread. runEvent waits for each
 * deadline and then calls the callback with the id. timeKillEvent removes the event from the map
 * and sets stopping under the event's mutex, which wakes the wait. It then joins the thread, or
 * detaches it when the kill comes from that thread's own callback.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock/platform_clock.h"
#include "platform/mmtimer/mm_timer.h"

namespace platform {
namespace {

// How many periods a periodic timer may fall behind before it skips the missed ticks instead of
// firing them back to back.
constexpr std::int64_t kMaxTicksBehind = 10;
constexpr int kTimerPriority = 10;

struct TimerEvent {
    std::uint32_t id = 0;
    PlatformClock::duration period{};
    PlatformClock::time_point firstDeadline{};  // counted from the set call
    bool periodic = false;
    TimerCallback callback;
    std::mutex mutex;
    std::condition_variable killed;
    bool stopping = false;
    std::thread thread;
};

void runEvent(const std::shared_ptr<TimerEvent>& event) {
    // Wake as close to each deadline as the kernel allows, and ahead of ordinary
    // work where the system lets us (root or an rtprio limit), as a system timer
    // thread would.
    pthread_setname_np(pthread_self(), "timer");
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = kTimerPriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    auto deadline = event->firstDeadline;
    while (true) {
        {
            std::unique_lock lock(event->mutex);
            if (PlatformClock::waitUntil(event->killed, lock, deadline,
                                         [&] { return event->stopping; })) {
                return;
            }
        }
        event->callback(event->id);
        if (!event->periodic) {
            return;
        }
        deadline += event->period;
        const auto behind = PlatformClock::now() - deadline;
        // Example: with a 10 ms period and 153 ms behind, the division gives 15 and the deadline
        // moves 150 ms on. It is then still 3 ms past, so one callback fires at once, and later
        // ticks stay on the 10 ms grid that started at the first deadline.
        if (behind > event->period * kMaxTicksBehind) {
            // Too far behind (the machine stalled): drop the missed ticks, keep the phase.
            deadline += event->period * (behind / event->period);
        }
    }
}

class TimerService {
  public:
    // Takes the map out under the lock and stops the events outside it. A callback that calls
    // timeKillEvent meanwhile then finds nothing, instead of waiting on mutex_ while its own
    // thread is being joined.
    ~TimerService() {
        std::map<std::uint32_t, std::shared_ptr<TimerEvent>> events;
        {
            std::lock_guard lock(mutex_);
            events.swap(events_);
        }
        for (auto& [id, event] : events) {
            stop(event);
        }
    }

    std::uint32_t add(std::shared_ptr<TimerEvent> event) {
        std::lock_guard lock(mutex_);
        // Ids wrap around. Zero is skipped because timeSetEvent returns 0 on failure, and an id
        // still in the map is skipped too.
        do {
            event->id = nextId_++;
        } while (event->id == 0 || events_.count(event->id) != 0);
        events_[event->id] = event;
        // The thread's first wait takes this lock, so it sees its own handle set.
        std::lock_guard eventLock(event->mutex);
        event->thread = std::thread([event] { runEvent(event); });
        return event->id;
    }

    MmTimerResult kill(std::uint32_t id) {
        std::shared_ptr<TimerEvent> event;
        {
            std::lock_guard lock(mutex_);
            const auto it = events_.find(id);
            if (it == events_.end()) {
                return MMSYSERR_TIMER_INVALPARAM;
            }
            // mutex_ is released before stop, so joining a thread does not block other add or kill
            // calls, including a callback that kills another timer.
            event = std::move(it->second);
            events_.erase(it);
        }
        stop(event);
        return TIMERR_NOERROR;
    }

  private:
    static void stop(const std::shared_ptr<TimerEvent>& event) {
        {
            std::lock_guard lock(event->mutex);
            event->stopping = true;
            event->killed.notify_all();
        }
        if (event->thread.get_id() == std::this_thread::get_id()) {
            // Killed from its own callback: the thread ends when the callback returns.
            event->thread.detach();
        } else if (event->thread.joinable()) {
            event->thread.join();
        }
    }

    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<TimerEvent>> events_;
    std::uint32_t nextId_ = 1;
};

TimerService& service() {
    static TimerService instance;
    return instance;
}

}  // namespace

std::uint32_t timeSetEvent(std::uint32_t delayMs, std::uint32_t, TimerCallback callback,
                           std::uint32_t type) {
    TIMECAPS caps;
    timeGetDevCaps(caps);
    // Returns 0, which is never a valid id, for a delay outside the caps, an empty callback or an
    // unknown type. delayMs is both the first delay and the period.
    if (delayMs < caps.wPeriodMin || delayMs > caps.wPeriodMax || !callback ||
        (type != TIME_ONESHOT && type != TIME_PERIODIC)) {
        return 0;
    }
    auto event = std::make_shared<TimerEvent>();
    event->period = std::chrono::milliseconds(delayMs);
    event->firstDeadline = PlatformClock::now() + event->period;
    event->periodic = type == TIME_PERIODIC;
    event->callback = std::move(callback);
    return service().add(std::move(event));
}

MmTimerResult timeKillEvent(std::uint32_t timerId) {
    return service().kill(timerId);
}

}  // namespace platform
