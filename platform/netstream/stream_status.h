#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/netstream/stream_feed.h"

namespace platform {

// What a network stream is doing, for the window and the headless report.
struct StreamReport {
    StreamTags tags;
    bool connected = false;
    int gaps = 0;               // drop-outs since the stream opened
    double gapSeconds = 0.0;    // the silence put in for them, so far
    std::string problem;        // why the last drop-out began or the last try failed
    double retryInSeconds = 0;  // the wait before the next try (while not connected)
    std::uint64_t serial = 0;   // grows with every change
};

// Shared between a stream's reader thread and whoever shows it. Thread-safe.
class StreamStatus {
  public:
    StreamReport report() const {
        std::lock_guard lock(mutex_);
        return report_;
    }
    template <class Change>
    void change(Change&& apply) {
        std::lock_guard lock(mutex_);
        apply(report_);
        ++report_.serial;
    }

  private:
    mutable std::mutex mutex_;
    StreamReport report_;
};

}  // namespace platform
