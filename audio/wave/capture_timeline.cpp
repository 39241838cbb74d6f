/*
 * Records the capture time of each delivered buffer in a ring of kEntries entries, overwriting the
 * oldest once the ring is full. timeOf scans from the newest entry back to the oldest one kept and
 * picks the first entry that starts at or before the asked frame. If none does, it uses the
 * oldest, then adds the frame offset divided by the rate. Example: at 8000 Hz, an entry starting
 * at frame 16000 at time T gives T + 50 ms for frame 16400.
 */
#include "audio/wave/capture_timeline.h"

#include <chrono>

void CaptureTimeline::reset(std::uint32_t samplesPerSec) {
    std::lock_guard lock(mutex_);
    // Old entries are not cleared, but with count_ at 0 neither add nor timeOf reads them.
    count_ = 0;
    frames_ = 0;
    rate_ = samplesPerSec;
}

void CaptureTimeline::add(std::uint32_t frames, TimePoint firstTime) {
    std::lock_guard lock(mutex_);
    // Each entry stores the running frame number of the buffer's first frame, taken before frames_
    // grows.
    entries_[count_ % kEntries] = {frames_, frames, firstTime};
    ++count_;
    frames_ += frames;
}

std::uint64_t CaptureTimeline::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::optional<CaptureTimeline::TimePoint> CaptureTimeline::timeOf(double frame) const {
    std::lock_guard lock(mutex_);
    if (count_ == 0 || rate_ == 0) {
        return std::nullopt;
    }
    // Newest first: the delay line asks about what was just delivered.
    const std::uint64_t oldest = count_ > kEntries ? count_ - kEntries : 0;
    const Entry* chosen = &entries_[(count_ - 1) % kEntries];
    for (std::uint64_t i = count_; i-- > oldest;) {
        const Entry& entry = entries_[i % kEntries];
        chosen = &entry;
        if (double(entry.first) <= frame) {
            break;
        }
    }
    // The offset is negative for a frame older than the oldest entry kept, which extrapolates
    // backwards.
    const double offset = (frame - double(chosen->first)) / rate_;
    return chosen->time + std::chrono::duration_cast<platform::PlatformClock::duration>(
                              std::chrono::duration<double>(offset));
}
