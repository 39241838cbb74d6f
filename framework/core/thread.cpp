/*
 * Keeps every worker's state in a fixed, process-wide table of records, so that an OS thread can
 * outlive its unaThread object without holding a pointer to it. The constructor takes a free
 * record and one reference. start() adds a reference for the worker and launches
 * unaThreadRunner::run, which copies the record's event states, waits until its handle is stored,
 * applies the priority and then claims the object for each call into it. shutdownWorker() stops
 * the worker, refuses new claims and waits out the current one. The record returns to the free
 * pool once the object and the worker have both dropped their references.
 */
#include "framework/core/thread.h"

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct ThreadRecord {
    // All fields but status and stopRequest are guarded by Registry::mutex.
    int refCount = 0;
    // Atomic so that status(), shouldStop() and the worker's own transitions read and swap it
    // without the registry mutex; stop() and run() change it by compare-exchange.
    std::atomic<unaThreadStatus> status{unaThreadStatus::stopped};
    std::atomic<bool> stopRequest{false};
    int priority = 0;
    bool priorityRefused = false;
    std::array<char, 16> name{};  // empty: the process's name stays
    // Set by start() once the OS thread exists; stop() and shutdownWorker() compare it with the
    // calling thread to tell the worker from other callers.
    std::thread::id threadId;
    pthread_t nativeHandle{};
    // Shared states of the object's events: the worker copies them at its start, so it can still
    // signal stopped after the object and its unaEvent members are gone.
    std::shared_ptr<una_detail::EventState> stopped, handleReady, started;
    unaThread* object = nullptr;
    // At most one claim is open at a time; only the worker claims, and shutdownWorker() waits on
    // claimReleased until this is false.
    bool claimed = false;
    // True in a record never handed out and after shutdownWorker(), so claim() refuses such a
    // record.
    bool destroyed = true;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable claimReleased;
    // Indexed by unaThread::record_; inUse marks the records a constructor may not take.
    std::array<ThreadRecord, unaThread::kMaxThreads> records;
    std::array<bool, unaThread::kMaxThreads> inUse{};
};

// Never destroyed: detached workers may still be on their way out at exit.
Registry& registry() {
    static auto* instance = new Registry();
    return *instance;
}

// Callers hold reg.mutex. The object holds one reference and each launched worker one more; the
// last to drop releases the event states and frees the record for the next constructor, so the
// caller must not touch the record afterwards.
void dropReference(Registry& reg, unsigned index) {
    ThreadRecord& rec = reg.records[index];
    if (--rec.refCount == 0) {
        rec.stopped.reset();
        rec.handleReady.reset();
        rec.started.reset();
        rec.object = nullptr;
        reg.inUse[index] = false;
    }
}

// Applies a priority to a running thread. True when the system accepted it.
bool applyPriority(pthread_t handle, int priority) {
    sched_param param{};
    // timeCritical and above ask for SCHED_FIFO ten steps above its minimum; every lower value,
    // aboveNormal (1) included, maps to ordinary scheduling, where sched_priority must be 0.
    if (priority >= unaThreadPriority::timeCritical) {
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
        return pthread_setschedparam(handle, SCHED_FIFO, &param) == 0;
    }
    // Normal scheduling; finer steps have no unprivileged meaning for one thread.
    param.sched_priority = 0;
    return pthread_setschedparam(handle, SCHED_OTHER, &param) == 0;
}

}  // namespace

// The OS thread's side: it reaches the object only through claims.
struct unaThreadRunner {
    // Refused while another claim is open, after shutdownWorker() has marked the record destroyed,
    // or once the object pointer is cleared; a nullptr result makes the worker skip that call.
    static unaThread* claim(unsigned index) {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        ThreadRecord& rec = reg.records[index];
        if (rec.claimed || rec.destroyed || rec.object == nullptr) {
            return nullptr;
        }
        rec.claimed = true;
        return rec.object;
    }

    // Wakes shutdownWorker(), which may be waiting for this claim to end before it lets the object
    // go.
    static void release(unsigned index) {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        reg.records[index].claimed = false;
        reg.claimReleased.notify_all();
    }

    static void run(unsigned index) {
        Registry& reg = registry();
        ThreadRecord& rec = reg.records[index];
        // Copied under the mutex so the worker keeps these event states alive until it sets
        // stopped at its very end, even if the object is destroyed meanwhile.
        std::shared_ptr<una_detail::EventState> stopped, handleReady, started;
        int priority;
        std::array<char, 16> name;
        {
            std::lock_guard lock(reg.mutex);
            stopped = rec.stopped;
            handleReady = rec.handleReady;
            started = rec.started;
            priority = rec.priority;
            name = rec.name;
        }
        // An empty name leaves the thread named as the process; the name is read once per start,
        // so setThreadName() affects the next start.
        if (name[0] != '\0') {
            pthread_setname_np(pthread_self(), name.data());
        }
        // A stop() that came before this point has already turned starting into stopping; the
        // whole body is then skipped and the worker goes straight to its end.
        if (rec.status.load() == unaThreadStatus::starting) {
            // Waits until start() has stored the thread's id and handle, and goes on anyway after
            // two seconds.
            handleReady->wait(2000);
            const bool accepted = applyPriority(pthread_self(), priority);
            {
                std::lock_guard lock(reg.mutex);
                // A refused request for the normal priority (0) is not reported.
                rec.priorityRefused = !accepted && priority != 0;
            }
            auto expected = unaThreadStatus::starting;
            // Only starting becomes running: a stop() that swapped in stopping meanwhile keeps its
            // state.
            rec.status.compare_exchange_strong(expected, unaThreadStatus::running);

            // onWorkerStart runs before started is set, so a start() that does not time out
            // returns after it.
            if (unaThread* self = claim(index)) {
                self->onWorkerStart();
                release(index);
            }
            started->set(true);

            // Each call takes a claim of its own, so once the object is being destroyed the
            // remaining calls are skipped.
            if (unaThread* self = claim(index)) {
                try {
                    self->execute(index);
                } catch (const unaException&) {
                    // ends the worker; the object stays usable
                }
                release(index);
            }
            if (unaThread* self = claim(index)) {
                self->onWorkerEnd();
                release(index);
            }
        }
        // The status is stored before the reference goes, because after dropReference the record
        // may already belong to a new unaThread; from then on only the local stopped state is
        // touched.
        rec.status.store(unaThreadStatus::stopped);
        {
            std::lock_guard lock(reg.mutex);
            dropReference(reg, index);
        }
        stopped->set(true);
    }
};

// Takes the lowest free record of the kMaxThreads (1025) and throws unaSilentAbort when none is
// free. Every field is reset because records are reused; the record starts with the object's
// single reference.
unaThread::unaThread(bool autoStart, int priority) {
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        unsigned index = 0;
        while (index < kMaxThreads && reg.inUse[index]) {
            ++index;
        }
        if (index == kMaxThreads) {
            throw unaSilentAbort();
        }
        reg.inUse[index] = true;
        ThreadRecord& rec = reg.records[index];
        rec.refCount = 1;
        rec.status.store(unaThreadStatus::stopped);
        rec.stopRequest.store(false);
        rec.priority = priority;
        rec.priorityRefused = false;
        rec.name.fill('\0');
        rec.threadId = {};
        rec.stopped = stopped_.state();
        rec.handleReady = handleReady_.state();
        rec.started = started_.state();
        rec.object = this;
        rec.claimed = false;
        rec.destroyed = false;
        record_ = index;
    }
    if (autoStart) {
        start(10000);
    }
}

unaThread::~unaThread() {
    shutdownWorker();
}

void unaThread::shutdownWorker() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // Stops first, so a looping execute() sees shouldStop() and can leave before the unbounded
    // claim wait below.
    stop(stopTimeout);
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    ThreadRecord& rec = reg.records[record_];
    rec.destroyed = true;
    // A worker still inside a call into this object holds its claim; no new
    // claim succeeds from here on. Wait for it to leave, unless this is the
    // worker itself destroying its own object.
    if (rec.threadId != std::this_thread::get_id()) {
        reg.claimReleased.wait(lock, [&] { return !rec.claimed; });
    }
    // The object's reference goes here; a worker still on its way out keeps the record until its
    // own dropReference.
    rec.object = nullptr;
    dropReference(reg, record_);
}

void unaThread::setThreadName(std::string_view name) {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::array<char, 16>& kept = reg.records[record_].name;
    kept.fill('\0');
    // Copies at most 15 characters, so the array always ends in a terminator; a 20-character name
    // keeps its first 15.
    name.copy(kept.data(), kept.size() - 1);
}

unaThreadStatus unaThread::status() const {
    return registry().records[record_].status.load();
}

bool unaThread::shouldStop() const {
    return registry().records[record_].stopRequest.load();
}

// Without a handler the body returns 0 at once and the worker ends.
int unaThread::execute(unsigned recordIndex) {
    return onExecute_ ? onExecute_(*this, recordIndex) : 0;
}

bool unaThread::start(int timeoutMs) {
    Registry& reg = registry();
    ThreadRecord& rec = reg.records[record_];
    switch (rec.status.load()) {
        case unaThreadStatus::stopped:
            // The gate serialises concurrent start and stop calls; when it cannot be entered
            // within timeoutMs nothing is launched and the current status decides the result.
            if (!gate_.enter(timeoutMs)) {
                break;
            }
            // Checked again inside the gate: another caller may have started the worker while this
            // one waited.
            if (rec.status.load() == unaThreadStatus::stopped && onStartQuery()) {
                rec.status.store(unaThreadStatus::starting);
                // All events are reset before the thread exists, so the new worker sees no state
                // left from a previous run.
                started_.setState(false);
                stopped_.setState(false);
                rec.stopRequest.store(false);
                handleReady_.setState(false);
                wake_.setState(false);
                {
                    std::lock_guard lock(reg.mutex);
                    // The worker's reference is taken before it is launched, so the record cannot
                    // be freed while the worker may still read it.
                    ++rec.refCount;
                }
                try {
                    std::thread worker(&unaThreadRunner::run, record_);
                    {
                        std::lock_guard lock(reg.mutex);
                        // Stored before handleReady is set, which the worker waits on before it
                        // applies its priority or calls into the object.
                        rec.threadId = worker.get_id();
                        rec.nativeHandle = worker.native_handle();
                    }
                    worker.detach();
                    handleReady_.setState(true);
                    // On a timeout start() still returns true while the status is starting.
                    started_.waitFor(timeoutMs);
                } catch (const std::system_error&) {
                    std::lock_guard lock(reg.mutex);
                    dropReference(reg, record_);
                    rec.status.store(unaThreadStatus::stopped);
                    stopped_.setState(true);
                }
            }
            gate_.leave();
            break;
        case unaThreadStatus::stopping:
            // A worker on its way out is stopped, waiting up to stopTimeout, then restarted with a
            // fixed 10000 ms rather than timeoutMs.
            stop(stopTimeout);
            if (rec.status.load() == unaThreadStatus::stopped) {
                start(10000);
            }
            break;
        case unaThreadStatus::running:
        case unaThreadStatus::starting:
            break;
    }
    const auto now = rec.status.load();
    return now == unaThreadStatus::running || now == unaThreadStatus::starting;
}

bool unaThread::stop(int timeoutMs) {
    if (timeoutMs < 0) {
        timeoutMs = stopTimeout;
    }
    Registry& reg = registry();
    ThreadRecord& rec = reg.records[record_];
    if (rec.status.load() != unaThreadStatus::stopped) {
        auto current = rec.status.load();
        // Only a live worker becomes "stopping"; one that has just ended stays stopped.
        while (current != unaThreadStatus::stopped &&
               !rec.status.compare_exchange_weak(current, unaThreadStatus::stopping)) {
        }
        // When onStopQuery vetoes, no request is made and the status stays stopping.
        if (onStopQuery()) {
            rec.stopRequest.store(true);
            // Wakes a worker blocked in sleep() so it sees the request.
            wakeUp();
            // The worker stopping itself only leaves the request, as waiting here for its own end
            // could never finish.
            if (std::this_thread::get_id() != threadId() && gate_.enter(timeoutMs)) {
                // A timeout of 0 requests the stop without waiting; after a confirmed end the
                // request is cleared, so shouldStop() reads false again.
                if (timeoutMs > 0 && stopped_.waitFor(timeoutMs)) {
                    rec.stopRequest.store(false);
                }
                gate_.leave();
            }
        }
    }
    const auto now = rec.status.load();
    return now == unaThreadStatus::stopped || now == unaThreadStatus::stopping;
}

// wake_ is auto-reset, so each wakeUp() ends one wait; false when timeoutMs passes first.
bool unaThread::sleep(int timeoutMs) {
    return wake_.waitFor(timeoutMs);
}

bool unaThread::setPriority(int priority) {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    ThreadRecord& rec = reg.records[record_];
    // An unchanged priority returns true without a system call, even if it was refused before.
    if (priority == rec.priority) {
        return true;
    }
    // A worker that is not running only gets the value stored; run() applies it at the next start.
    if (rec.status.load() == unaThreadStatus::running) {
        if (!applyPriority(rec.nativeHandle, priority)) {
            rec.priorityRefused = priority != 0;
            // Real-time scheduling refused: remember the wish, keep running normally.
            if (priority < unaThreadPriority::timeCritical) {
                return false;
            }
        }
    }
    rec.priority = priority;
    return true;
}

int unaThread::priority() const {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.records[record_].priority;
}

bool unaThread::priorityRefused() const {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.records[record_].priorityRefused;
}

std::thread::id unaThread::threadId() const {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.records[record_].threadId;
}

// Counts records not yet freed, including those whose worker is still ending after its object is
// gone.
unsigned unaThread::recordsInUse() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    unsigned n = 0;
    for (bool used : reg.inUse) {
        n += used ? 1 : 0;
    }
    return n;
}

// Example: gcd(12, 18) steps through (18, 12), (12, 6) and (6, 0) and returns 6; gcd(0, 5) returns
// 1 rather than 5.
unsigned gcd(unsigned a, unsigned b) {
    if (a == 0 || b == 0) {
        return 1;
    }
    while (b != 0) {
        const unsigned r = a % b;
        a = b;
        b = r;
    }
    return a;
}
