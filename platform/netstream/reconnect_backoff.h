#pragma once

#include <chrono>

namespace platform {

// How long to wait before the next try to reach a stream: 1 s after the first
// failure, doubling up to 30 s; a connection that played for a while starts
// the series again.
class ReconnectBackoff {
  public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{30};

    // The wait before the next try, and the one after it doubles.
    std::chrono::seconds next();
    // The stream played: the next failure waits kFirst again.
    void succeeded() { wait_ = kFirst; }

  private:
    std::chrono::seconds wait_ = kFirst;
};

}  // namespace platform
