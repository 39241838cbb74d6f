#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wave/wave_types.h"

namespace platform {

// What a station says about itself and what it plays now; empty when it
// does not say.
struct StreamTags {
    std::string station;
    std::string title;
    bool operator==(const StreamTags&) const = default;
};

// One connection to a stream, giving its audio in the recording format.
class StreamFeed {
  public:
    enum class Outcome { audio, ended, failed };
    virtual ~StreamFeed() = default;
    // Waits for the next piece of the stream and appends its audio (whole
    // frames, possibly none) to `pcm`. `ended`: the sender closed the stream;
    // `failed`: `error` says why.
    virtual Outcome read(std::vector<std::uint8_t>& pcm, std::string& error) = 0;
    virtual StreamTags tags() const = 0;
};

// Connects to the stream; nullptr with `error` set when it cannot. Returns
// soon once `cancelled` answers true.
using StreamFeedOpener = std::function<std::unique_ptr<StreamFeed>(
    const WaveFormat& format, const std::function<bool()>& cancelled, std::string& error)>;

// The opener for `url` through FFmpeg (HTTP(S) Icecast/Shoutcast streams, HLS
// playlists, anything else FFmpeg reads). A connect or a read that gets no
// answer within `timeout` fails.
StreamFeedOpener ffmpegFeedOpener(std::string url, std::chrono::milliseconds timeout);

}  // namespace platform
