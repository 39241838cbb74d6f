#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

// A sound server's recording source as the recording-source dialog sees it:
// its own volume and mute, and its ports (the inputs it can record: "Line
// In", "Microphone", ...; the null sources a server makes for tests have none).
struct ServerPort {
    std::string name;
    std::string description;
};

struct ServerSource {
    std::uint32_t index = 0;  // the server's own index, for its change events
    std::string name;
    std::string description;
    std::uint32_t volume = 0;  // the loudest channel, 0..kServerVolumeNorm
    bool muted = false;
    std::vector<ServerPort> ports;
    std::string activePort;
};

// The server's 100 %.
inline constexpr std::uint32_t kServerVolumeNorm = 0x10000;

// Ends change notices when destroyed; none runs once the destructor returned.
class ServerSourcesWatch {
  public:
    virtual ~ServerSourcesWatch() = default;
};

// The sources of a sound server and what can be set on them. Thread-safe.
class ServerSources {
  public:
    virtual ~ServerSources() = default;
    // The sources in the order the waveform-audio layer lists them (the
    // server's default first); false when the server does not answer.
    virtual bool list(std::vector<ServerSource>& sources) = 0;
    // Sets every channel to `volume` (0..kServerVolumeNorm).
    virtual bool setVolume(const std::string& source, std::uint32_t volume) = 0;
    virtual bool setMute(const std::string& source, bool muted) = 0;
    virtual bool setPort(const std::string& source, const std::string& port) = 0;
    // Calls `changed` with the server's index of a source that changed, on a
    // thread of its own; nullptr when the server cannot tell.
    virtual std::unique_ptr<ServerSourcesWatch> watch(
        std::function<void(std::uint32_t index)> changed) = 0;
};

}  // namespace qv::platform
