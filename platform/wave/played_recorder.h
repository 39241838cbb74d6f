#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock/platform_clock.h"
#include "platform/wave/wave_types.h"

namespace platform {

// Writes what a simulated playback device plays into a WAV file on one time
// line that starts when the recording device started: sample n of the file
// was heard n / (rate x (1 + playback skew)) platform seconds after that
// moment, silence where nothing played. So anyone can measure the heard delay
// of the program to the sample, without a sound card.
//
// Thread rules: every call may come from any thread.
class PlayedRecorder {
  public:
    explicit PlayedRecorder(std::string path);
    ~PlayedRecorder();  // completes the file
    PlayedRecorder(const PlayedRecorder&) = delete;
    PlayedRecorder& operator=(const PlayedRecorder&) = delete;

    // The recording device started: the file's time line begins here (once).
    void markOrigin(PlatformClock::time_point start);
    // One played buffer whose first frame was heard at `start`.
    void write(PlatformClock::time_point start, const WaveFormat& format, double skewPpm,
               const std::uint8_t* data, std::size_t bytes);
    // Empty when the file is fine, else why it could not be written.
    std::string error() const;

  private:
    void writeHeader();
    void writeSilence(std::uint64_t frames);

    const std::string path_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::optional<PlatformClock::time_point> origin_;
    std::optional<WaveFormat> format_;
    std::uint64_t framesWritten_ = 0;
    std::string error_;
};

}  // namespace platform
