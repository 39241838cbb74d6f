/*
 * Test helpers shared by the sound-server tests: detecting the stack scripts from environment
 * flags, running shell commands, queueing notices that driver threads send for several streams,
 * and making prepared buffers for an open stream.
 */
#include "pulse_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace platform::testing {

// True only when either flag is exactly "1".
bool insideSoundServerStack() {
    for (const char* flag : {"QV_PULSE_STACK", "QV_PIPEWIRE_STACK"}) {
        const char* value = std::getenv(flag);
        if (value != nullptr && std::string(value) == "1") {
            return true;
        }
    }
    return false;
}

int runCommand(const std::string& command) {
    return std::system(command.c_str());
}

// Reads the pipe in 4096-byte chunks until end; the command's exit status is not checked, and a
// failed popen gives an empty string.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    ::pclose(pipe);
    return output;
}

// The callback keeps a pointer to this Notices, so it must outlive every stream using it; each
// notice is queued under the lock and wakes next.
WaveCallback Notices::callbackFor(int stream) {
    return [this, stream](WaveNotice notice, std::uintptr_t user) {
        std::lock_guard lock(mutex_);
        items_.push_back({stream, notice, user});
        changed_.notify_all();
    };
}

// Hands out notices in arrival order; nullopt when none comes within the timeout.
std::optional<Notices::Item> Notices::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !items_.empty(); })) {
        return std::nullopt;
    }
    auto item = items_.front();
    items_.pop_front();
    return item;
}

// The stream must already be open, since each buffer is prepared on it; a buffer's user value is
// its index, used to find it again from notices.
void Channel::makeBuffers(std::size_t count, std::uint32_t bytes) {
    blocks.assign(count, std::vector<std::uint8_t>(bytes));
    for (std::size_t i = 0; i < count; ++i) {
        auto& b = buffers.emplace_back();
        b.data = blocks[i].data();
        b.bufferLength = bytes;
        b.user = i;
        ASSERT_EQ(stream->prepare(b), MMSYSERR_NOERROR);
    }
}

}  // namespace platform::testing
