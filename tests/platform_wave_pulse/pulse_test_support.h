#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wave/pulse_wave_driver.h"

namespace platform::testing {

// True inside scripts/pulse_stack.sh or scripts/pipewire_stack.sh. Outside
// them the tests skip (CI runs them only through the scripts).
bool insideSoundServerStack();

// Runs a shell command of the stack (pactl...); its exit status.
int runCommand(const std::string& command);
// Runs a command and returns what it printed (empty when it failed to start).
std::string commandOutput(const std::string& command);

// What the driver threads of several streams signalled, in order.
class Notices {
  public:
    struct Item {
        int stream;
        WaveNotice notice;
        std::uintptr_t user;
    };
    WaveCallback callbackFor(int stream);
    std::optional<Item> next(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
};

// One stream with its own buffers of `frames` each.
struct Channel {
    std::vector<std::vector<std::uint8_t>> blocks;
    std::deque<WaveBuffer> buffers;
    std::unique_ptr<WaveStream> stream;  // last: closed before its buffers go

    void makeBuffers(std::size_t count, std::uint32_t bytes);
};

}  // namespace platform::testing
