/*
 * Connects to a sound server through libpulse's threaded main loop and lets other threads wait for
 * what happens on its thread. Callbacks on that thread call PulseSignal::notify(), which bumps a
 * serial under its own mutex. Waiters read the serial while holding libpulse's lock, release the
 * lock, then wait for the serial to change, so a notify between their check and their wait is not
 * lost. connect() builds the loop and the context and waits through waitUntil() until the context
 * is ready or has failed.
 */
#include "platform/wave/pulse_connection.h"

#include <pulse/pulseaudio.h>

namespace platform {
namespace {

// Any state change wakes the waiters, and they read the new state themselves.
void onContextState(pa_context*, void* user) {
    static_cast<PulseSignal*>(user)->notify();
}

}  // namespace

std::uint64_t PulseSignal::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

void PulseSignal::notify() {
    {
        std::lock_guard lock(mutex_);
        ++serial_;
    }
    // Notified after the mutex is released, so a woken thread does not block on it at once.
    changed_.notify_all();
}

void PulseSignal::waitChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups as well as a notify that came before the wait.
    changed_.wait_until(lock, deadline, [&] { return serial_ != seen; });
}

std::unique_ptr<PulseConnection> PulseConnection::connect(const std::string& clientName,
                                                          std::chrono::milliseconds timeout,
                                                          std::string& reason) {
    // On every failure path connection still owns what was created, so its destructor frees it.
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (connection->mainloop_ == nullptr) {
        reason = "cannot create libpulse's main loop";
        return nullptr;
    }
    connection->context_ =
        pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop_), clientName.c_str());
    if (connection->context_ == nullptr || pa_threaded_mainloop_start(connection->mainloop_) < 0) {
        reason = "cannot start libpulse";
        return nullptr;
    }
    // Set before connecting so that no state change is missed. signal_ lives inside the
    // connection, so the pointer stays valid until the destructor clears the callback.
    pa_context_set_state_callback(connection->context_, onContextState, &connection->signal_);
    connection->lock();
    bool ready = false;
    // A null server name lets libpulse choose its default server.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Also stops on a failed or terminated state, so a refused connection does not wait out
        // the timeout.
        connection->waitUntil(deadline, [&] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->context_)) ||
                   pa_context_get_state(connection->context_) == PA_CONTEXT_READY;
        });
        ready = pa_context_get_state(connection->context_) == PA_CONTEXT_READY;
        if (!ready) {
            reason = PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->context_))
                         ? "the sound server did not answer in time"
                         : connection->lastError();
        }
    } else {
        reason = connection->lastError();
    }
    connection->unlock();
    return ready ? std::move(connection) : nullptr;
}

// Clears the callback and disconnects under the lock, stops the loop thread without it, then frees
// the context before the loop that hosts it.
PulseConnection::~PulseConnection() {
    if (context_ != nullptr) {
        lock();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        unlock();
    }
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_stop(mainloop_);
    }
    if (context_ != nullptr) {
        pa_context_unref(context_);
    }
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_free(mainloop_);
    }
}

void PulseConnection::lock() {
    pa_threaded_mainloop_lock(mainloop_);
}

void PulseConnection::unlock() {
    pa_threaded_mainloop_unlock(mainloop_);
}

bool PulseConnection::good() const {
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseConnection::lastError() const {
    return pa_strerror(pa_context_errno(context_));
}

}  // namespace platform
