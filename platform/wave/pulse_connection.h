#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace platform {

// Tells threads waiting outside libpulse's lock that something happened on
// libpulse's thread (a state change, data, a finished operation) or that
// another thread wants them to look up. Waits are always bounded.
class PulseSignal {
  public:
    std::uint64_t serial() const;
    void notify();
    // Returns once notify() was called after `seen` was read, or at the deadline.
    void waitChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t serial_ = 0;
};

// One connection to the sound server: libpulse's own thread (a threaded main
// loop) and a context on it. Never starts a server. lock()/unlock() take
// libpulse's lock, which every call on the context or its streams needs.
class PulseConnection {
  public:
    // nullptr, with libpulse's reason, when no server answers within `timeout`.
    static std::unique_ptr<PulseConnection> connect(const std::string& clientName,
                                                    std::chrono::milliseconds timeout,
                                                    std::string& reason);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    void lock();
    void unlock();
    pa_context* context() const { return context_; }
    PulseSignal& signal() { return signal_; }

    // Lock held: the context is still connected.
    bool good() const;
    // Lock held: libpulse's words for the context's last error.
    std::string lastError() const;

    // Lock held: waits (with the lock released) until done() holds or the
    // deadline passes; returns done().
    template <class Predicate>
    bool waitUntil(std::chrono::steady_clock::time_point deadline, Predicate done) {
        while (true) {
            const auto seen = signal_.serial();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            unlock();
            signal_.waitChange(seen, deadline);
            lock();
        }
    }

  private:
    PulseConnection() = default;

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    PulseSignal signal_;
};

}  // namespace platform
