/*
 * Builds a WAV file of everything a simulated playback device played, placing each buffer at the
 * frame its start time maps to on a time line that begins at origin_. write() turns the start time
 * into a frame index, pads a gap with silence or drops the part that overlaps frames already
 * written, and appends the rest. writeHeader() writes a placeholder with the first buffer and the
 * final sizes in the destructor. mutex_ guards every member.
 */
#include "platform/wave/played_recorder.h"

#include <array>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Rounding of buffer start times: a buffer that starts this close to where
// the last one ended follows it without a gap.
constexpr std::int64_t kContiguousFrames = 2;

// Writes the low `bytes` bytes of value, least significant first, as the WAV header needs.
void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

// A failed open leaves file_ null: later writes and the destructor then do nothing, and error()
// reports why.
PlayedRecorder::PlayedRecorder(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = "cannot write " + path_;
    }
}

PlayedRecorder::~PlayedRecorder() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    if (!format_) {
        format_ = WaveFormat{};  // nothing played: an empty file of the usual format
    }
    // Rewrites the header now that framesWritten_ is final.
    writeHeader();
    std::fclose(file_);
}

void PlayedRecorder::markOrigin(PlatformClock::time_point start) {
    std::lock_guard lock(mutex_);
    // Only the first call counts, so frames already placed never move.
    if (!origin_) {
        origin_ = start;
    }
}

std::string PlayedRecorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void PlayedRecorder::write(PlatformClock::time_point start, const WaveFormat& format,
                           double skewPpm, const std::uint8_t* data, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr || bytes == 0) {
        return;
    }
    if (!origin_) {
        origin_ = start;  // played before anything was recorded
    }
    if (!format_) {
        format_ = format;
        writeHeader();  // a placeholder until the sizes are known
    }
    if (format.blockAlign() != format_->blockAlign() ||
        format.samplesPerSec != format_->samplesPerSec) {
        return;  // one format per file
    }
    const double seconds = std::chrono::duration<double>(start - *origin_).count();
    // Example: a buffer 0.5 s after the origin at 48000 Hz with a skew of +100 ppm maps to frame
    // round(0.5 x 48000 x 1.0001) = 24002.
    const auto first = static_cast<std::int64_t>(
        std::llround(seconds * format.samplesPerSec * (1.0 + skewPpm * 1e-6)));
    const auto written = static_cast<std::int64_t>(framesWritten_);
    std::size_t skip = 0;
    // Within 2 frames of the end the buffer is simply appended. Further ahead the gap is filled
    // with silence; further back the overlapping frames are skipped, e.g. with 1000 frames written
    // and first 990, 10 frames (40 bytes at blockAlign 4) are dropped.
    if (first > written + kContiguousFrames) {
        writeSilence(std::uint64_t(first - written));
    } else if (first < written - kContiguousFrames) {
        skip = std::min<std::size_t>(bytes, std::size_t(written - first) * format.blockAlign());
    }
    // writeHeader() leaves the position at the start, so it moves back to the end first.
    std::fseek(file_, 0, SEEK_END);
    if (std::fwrite(data + skip, 1, bytes - skip, file_) != bytes - skip) {
        error_ = "cannot write " + path_;
    }
    // Counts whole frames only.
    framesWritten_ += (bytes - skip) / format.blockAlign();
}

void PlayedRecorder::writeSilence(std::uint64_t frames) {
    // 8-bit WAV samples are unsigned, so their silence is 128; 16-bit silence is 0.
    const std::uint8_t value = format_->bitsPerSample == 8 ? 128 : 0;
    // Silence goes out in blocks of at most 4096 frames, which bounds this buffer's size.
    std::vector<std::uint8_t> block(std::size_t(format_->blockAlign()) * 4096, value);
    std::fseek(file_, 0, SEEK_END);
    for (std::uint64_t left = frames; left > 0;) {
        const std::uint64_t now = std::min<std::uint64_t>(left, 4096);
        std::fwrite(block.data(), 1, std::size_t(now * format_->blockAlign()), file_);
        left -= now;
    }
    framesWritten_ += frames;
}

void PlayedRecorder::writeHeader() {
    const std::uint64_t dataBytes = framesWritten_ * format_->blockAlign();
    const auto clamped =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFDBu));
    std::array<std::uint8_t, 44> header{};
    std::copy_n("RIFF", 4, header.begin());
    putLe(&header[4], clamped + 36, 4);
    std::copy_n("WAVEfmt ", 8, header.begin() + 8);
    // 16 is the size of the PCM fmt chunk that follows.
    putLe(&header[16], 16, 4);
    putLe(&header[20], WAVE_FORMAT_PCM, 2);
    putLe(&header[22], format_->channels, 2);
    putLe(&header[24], format_->samplesPerSec, 4);
    putLe(&header[28], format_->bytesPerSecond(), 4);
    putLe(&header[32], format_->blockAlign(), 2);
    putLe(&header[34], format_->bitsPerSample, 2);
    std::copy_n("data", 4, header.begin() + 36);
    putLe(&header[40], clamped, 4);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file_);
    std::fflush(file_);
}

}  // namespace platform
