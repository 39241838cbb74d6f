/*
 * Turns a network feed into a recording port. A reader thread, started in the constructor, reads
 * decoded audio and copies it into a byte ring under mutex_. On the caller's thread, transfer()
 * takes the audio out with each frame's capture time from the arrival clock. When a read fails or
 * ends, the reader drops the feed, marks a gap and reconnects after the backoff's wait. Meanwhile
 * transfer() makes silence that trails the present, and the first audio back books owed silence so
 * the time line spans the whole gap. Both sides meet on changed_, and closing_ ends every wait.
 */
#include "platform/netstream/network_stream_port.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Upper bound on how long one transfer() call blocks with nothing to hand on before it returns an
// empty transfer.
constexpr auto kLongestWait = std::chrono::milliseconds(100);

// 8-bit PCM samples are unsigned, so their midpoint 0x80 is silence; wider samples are signed and
// silent at zero.
std::uint8_t silenceByte(const WaveFormat& format) {
    return format.bitsPerSample == 8 ? 0x80 : 0;
}

}  // namespace

// The ring holds kRingSeconds of audio: at 44100 Hz, 16-bit stereo (block 4), that is 5,292,000
// frames or 21,168,000 bytes.
NetworkStreamPort::NetworkStreamPort(const WaveFormat& format, std::unique_ptr<StreamFeed> first,
                                     StreamFeedOpener opener, std::shared_ptr<StreamStatus> status)
    : format_(format),
      block_(format.blockAlign()),
      opener_(std::move(opener)),
      status_(std::move(status)),
      ring_(std::size_t(kRingSeconds * format.samplesPerSec) * format.blockAlign()),
      clock_(format.samplesPerSec) {
    // Runs before the feed is moved into the thread below, since the lambda reads `first` by
    // reference.
    status_->change([&](StreamReport& report) {
        report.connected = true;
        report.tags = first->tags();
    });
    // From here only readLoop touches the feed, on the reader thread.
    reader_ = std::thread([this, feed = std::move(first)]() mutable {
        pthread_setname_np(pthread_self(), "net-stream");
        readLoop(std::move(feed));
    });
}

NetworkStreamPort::~NetworkStreamPort() {
    {
        // closing_ is set under the mutex so a waiter that has just checked its predicate cannot
        // miss the notify; every wait then ends and the reader can be joined.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

// Truncates to whole frames: 0.5 s at 48000 Hz gives 24000.
std::size_t NetworkStreamPort::framesFor(PlatformClock::duration span) const {
    return std::size_t(std::chrono::duration<double>(span).count() * format_.samplesPerSec);
}

void NetworkStreamPort::readLoop(std::unique_ptr<StreamFeed> feed) {
    std::vector<std::uint8_t> pcm;
    // Frames this connection gave: only one that played for a while starts
    // the waits from 1 s again (a server that hangs up after a burst is not
    // asked every second).
    std::uint64_t connectionFrames = 0;
    // Frames a connection must give before the backoff resets: 10 s at 44100 Hz is 441000.
    const auto settled = std::uint64_t(kSettledSeconds * format_.samplesPerSec);
    pcm.reserve(64 * 1024);
    // Handed to the opener so a slow connect returns soon once the destructor sets closing_.
    const auto cancelled = [this] { return closing_.load(); };
    while (!closing_) {
        if (!feed) {
            const auto wait = backoff_.next();
            status_->change(
                [&](StreamReport& report) { report.retryInSeconds = double(wait.count()); });
            // pause() is false only when closing, which ends the loop without another try.
            if (!pause(wait)) {
                break;
            }
            std::string error;
            feed = opener_(format_, cancelled, error);
            connectionFrames = 0;
            status_->change([&](StreamReport& report) {
                report.connected = feed != nullptr;
                report.retryInSeconds = 0;
                if (feed) {
                    report.tags = feed->tags();
                } else {
                    report.problem = error;
                }
            });
            // Whether the try worked or not, loop back; a null feed takes the next, longer wait.
            continue;
        }
        pcm.clear();
        std::string error;
        const auto outcome = feed->read(pcm, error);
        // Taken right after the read: push() treats it as the arrival of the piece's last frame.
        const auto at = PlatformClock::now();
        if (outcome == StreamFeed::Outcome::audio) {
            if (!pcm.empty()) {
                push(pcm, at);
                connectionFrames += pcm.size() / block_;
                if (connectionFrames >= settled) {
                    backoff_.succeeded();
                }
            }
            // Compared first so the report's serial grows only when the tags really change.
            const auto tags = feed->tags();
            if (!(tags == status_->report().tags)) {
                status_->change([&](StreamReport& report) { report.tags = tags; });
            }
            continue;
        }
        // A read cut short by closing is not counted as a gap.
        if (closing_) {
            break;
        }
        // Dropping the feed makes the next pass reconnect. inGap_ lets transfer() make silence
        // meanwhile, and resuming_ tells push() to settle the gap's length.
        feed.reset();
        {
            std::lock_guard lock(mutex_);
            inGap_ = true;
            resuming_ = true;
        }
        changed_.notify_all();
        status_->change([&](StreamReport& report) {
            report.connected = false;
            ++report.gaps;
            report.problem =
                outcome == StreamFeed::Outcome::ended ? std::string("the stream ended") : error;
        });
    }
}

bool NetworkStreamPort::pause(PlatformClock::duration wait) {
    std::unique_lock lock(mutex_);
    PlatformClock::waitUntil(changed_, lock, PlatformClock::now() + wait,
                             [&] { return closing_.load(); });
    return !closing_;
}

// Called only by the reader thread; blocks while the ring is full.
void NetworkStreamPort::push(const std::vector<std::uint8_t>& pcm, PlatformClock::time_point at) {
    const std::size_t frames = pcm.size() / block_;
    std::unique_lock lock(mutex_);
    if (resuming_) {
        // Silence up to where this audio begins by its own arrival: the gap
        // in the time line is as long as the stream was away.
        const auto begins =
            at - std::chrono::duration_cast<PlatformClock::duration>(
                     std::chrono::duration<double>(double(frames) / format_.samplesPerSec));
        // Example: if the time line's end was due at 12.0 s and a 0.5 s piece arrived at 20.5 s,
        // it begins at 20.0 s, so 8 s of frames are owed; with no time for the end, nothing is
        // owed.
        if (const auto end = clock_.frameTime(timelineFrames_); end && begins > *end) {
            const auto owed = framesFor(begins - *end);
            owedSilence_ += owed;
            timelineFrames_ += owed;
        }
        clock_.restart();
        resuming_ = false;
        inGap_ = false;
    }
    std::size_t offset = 0;
    while (offset < pcm.size()) {
        changed_.wait(lock, [&] { return closing_ || ringBytes_ < ring_.size(); });
        if (closing_) {
            return;
        }
        // end is where the next byte goes; room stops at the ring's end or at ringStart_, so a
        // wrap takes a second pass. Example: size 100, start 90, 20 held gives end 10, room 80.
        const std::size_t end = (ringStart_ + ringBytes_) % ring_.size();
        const std::size_t room = std::min(
            ring_.size() - ringBytes_, end >= ringStart_ ? ring_.size() - end : ringStart_ - end);
        const std::size_t take = std::min(room, pcm.size() - offset);
        std::memcpy(ring_.data() + end, pcm.data() + offset, take);
        ringBytes_ += take;
        offset += take;
    }
    // The time line grows only once the whole piece is in the ring; then the clock ties that count
    // to `at`.
    timelineFrames_ += frames;
    clock_.arrived(timelineFrames_, at);
    lock.unlock();
    changed_.notify_all();
}

WavePort::Event NetworkStreamPort::begin() {
    std::lock_guard lock(mutex_);
    // A wake left from before cannot cut short the first transfer.
    woken_ = false;
    return Event::none;
}

WavePort::Transfer NetworkStreamPort::transfer(std::uint8_t* data, std::size_t bytes) {
    // Rounded down to whole frames; order of preference is owed silence, ring audio, then gap
    // silence.
    const std::size_t wanted = bytes / block_;
    std::unique_lock lock(mutex_);
    const auto deadline = PlatformClock::now() + kLongestWait;
    while (true) {
        if (woken_) {
            woken_ = false;
            return {0, Event::none};
        }
        // Read before deliveredFrames_ moves: the capture time of the first frame handed on.
        const auto firstTime = clock_.frameTime(deliveredFrames_);
        std::size_t silence = 0;
        if (owedSilence_ > 0) {
            silence = std::min<std::uint64_t>(owedSilence_, wanted);
            owedSilence_ -= silence;
        } else if (ringBytes_ > 0) {
            // Copied in up to two runs because the held bytes may wrap past the ring's end.
            std::size_t frames = std::min(ringBytes_ / block_, wanted);
            std::size_t copied = 0;
            while (copied < frames * block_) {
                const std::size_t run =
                    std::min(frames * block_ - copied, ring_.size() - ringStart_);
                std::memcpy(data + copied, ring_.data() + ringStart_, run);
                ringStart_ = (ringStart_ + run) % ring_.size();
                ringBytes_ -= run;
                copied += run;
            }
            deliveredFrames_ += frames;
            lock.unlock();
            changed_.notify_all();  // room for the reader
            return {frames * block_, Event::none, firstTime};
        } else if (inGap_) {
            // Silence as time goes by, behind the present by kGapLead.
            const auto due = PlatformClock::now() - kGapLead;
            if (!firstTime) {
                clock_.arrived(timelineFrames_, due);
            } else if (due > *firstTime) {
                silence = std::min(framesFor(due - *firstTime), wanted);
                timelineFrames_ += silence;
            }
        }
        if (silence > 0) {
            deliveredFrames_ += silence;
            // The lock is dropped before filling the buffer and updating the status.
            const auto time = clock_.frameTime(deliveredFrames_ - silence);
            lock.unlock();
            std::memset(data, silenceByte(format_), silence * block_);
            status_->change([&](StreamReport& report) {
                report.gapSeconds += double(silence) / format_.samplesPerSec;
            });
            return {silence * block_, Event::none, time};
        }
        if (PlatformClock::now() >= deadline) {
            return {0, Event::none};
        }
        // Gap silence is not in the predicate, so during a drop-out this wait runs to the deadline
        // unless audio, a wake or closing comes first.
        PlatformClock::waitUntil(changed_, lock, deadline, [&] {
            return woken_ || owedSilence_ > 0 || ringBytes_ > 0 || closing_;
        });
        if (closing_) {
            return {0, Event::none};
        }
    }
}

void NetworkStreamPort::halt() {
    std::lock_guard lock(mutex_);
    // What waits is dropped; the time line goes on past it.
    deliveredFrames_ += ringBytes_ / block_ + owedSilence_;
    ringStart_ = ringBytes_ = 0;
    owedSilence_ = 0;
    changed_.notify_all();
}

void NetworkStreamPort::wake() {
    {
        std::lock_guard lock(mutex_);
        // A waiting transfer(), or the next one, returns empty at once.
        woken_ = true;
    }
    changed_.notify_all();
}

}  // namespace platform
