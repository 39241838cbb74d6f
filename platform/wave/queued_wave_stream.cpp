/*
 * Moves caller-owned wave buffers through a WavePort on one driver thread, which alone calls the
 * port while it runs. Caller threads change shared state under mutex_; start, stop, pause, reset
 * and close post command bits with a serial number and wait on acknowledged_ until applyCommands
 * catches up. Each pass of run() waits on wake_ for a command, data to move or a timer, then
 * applies commands, makes one transfer, or polls the port. Capture buffers go back as soon as they
 * are filled; playback buffers wait in moved_ until the port's unplayed count shows them heard.
 * Notices are gathered under the lock and delivered by flushNotices with the lock released.
 */
#include "platform/wave/queued_wave_stream.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {
namespace {

// Upper bound on an idle sleep in run(); each time-out retires played buffers and asks the port
// whether it is still alive.
constexpr auto kIdleCheck = std::chrono::milliseconds(200);
// A command the driver thread does not take within this time means the port
// is stuck; the caller gets an error instead of hanging.
constexpr auto kCommandTimeout = std::chrono::milliseconds(5000);
// How long close() waits for the driver thread to end once it was told to.
constexpr auto kEndTimeout = std::chrono::milliseconds(1000);

}  // namespace

// Whole frames only: with 4-byte blocks at 48000 Hz, 19200 bytes give 4800 frames, or 0.1 s; a
// trailing partial frame is dropped by the integer division.
PlatformClock::duration QueuedWaveStream::framesDuration(std::size_t bytes) const {
    return std::chrono::duration_cast<PlatformClock::duration>(std::chrono::duration<double>(
        double(bytes / format_.blockAlign()) / format_.samplesPerSec));
}

// Playback starts in the running state, so added buffers move at once; capture waits for start().
QueuedWaveStream::QueuedWaveStream(WaveDirection direction, const WaveFormat& format,
                                   WaveCallback callback, std::unique_ptr<WavePort> port,
                                   WaveStreamFaults faults)
    : direction_(direction),
      format_(format),
      callback_(std::move(callback)),
      port_(std::move(port)),
      faults_(faults),
      running_(direction == WaveDirection::playback) {
    // Without this fault setting openNoticeDue_ stays empty and announceOpen never emits an opened
    // notice.
    if (faults_.openNoticeDelay) {
        openNoticeDue_ = PlatformClock::now() + *faults_.openNoticeDelay;
    }
    // The thread marks threadEnded_ under the lock after run() returns, which is what close() and
    // the destructor wait on.
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(),
                           direction_ == WaveDirection::capture ? "wave-in" : "wave-out");
        run();
        std::lock_guard lock(mutex_);
        threadEnded_ = true;
        ended_.notify_all();
    });
}

QueuedWaveStream::~QueuedWaveStream() {
    close();
    // Only a stream whose close() gave up on its (detached) thread gets here
    // with the thread still running: its owner was told to keep it, so this
    // wait is the owner's choice.
    std::unique_lock lock(mutex_);
    // After a normal close the thread was already joined with threadEnded_ set, so this returns at
    // once.
    ended_.wait(lock, [&] { return threadEnded_; });
}

// No lock is taken: only the flag changes, atomically. With blockAlign 4, a length of 10 gives
// MMSYSERR_INVALPARAM.
MmResult QueuedWaveStream::prepare(WaveBuffer& buffer) {
    if (buffer.data == nullptr || buffer.bufferLength == 0 ||
        buffer.bufferLength % format_.blockAlign() != 0) {
        return MMSYSERR_INVALPARAM;
    }
    if (!buffer.hasFlag(WHDR_PREPARED)) {
        buffer.flags.fetch_or(WHDR_PREPARED);
    }
    return MMSYSERR_NOERROR;
}

MmResult QueuedWaveStream::unprepare(WaveBuffer& buffer) {
    std::lock_guard lock(mutex_);
    // Playback buffers keep WHDR_INQUEUE while they sit in moved_ waiting to be heard, so they
    // count as still playing here too.
    if (buffer.hasFlag(WHDR_INQUEUE)) {
        return WAVERR_STILLPLAYING;
    }
    buffer.flags.fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MmResult QueuedWaveStream::add(WaveBuffer& buffer) {
    // Calls on the driver thread, such as from a notice callback, are refused.
    if (onDriverThread()) {
        return MMSYSERR_HANDLEBUSY;
    }
    std::lock_guard lock(mutex_);
    if (closed_) {
        return MMSYSERR_INVALHANDLE;
    }
    // After haltLost, status_ keeps its error and every later add returns it.
    if (status_ != MMSYSERR_NOERROR) {
        return status_;
    }
    if (!buffer.hasFlag(WHDR_PREPARED)) {
        return WAVERR_UNPREPARED;
    }
    if (buffer.hasFlag(WHDR_INQUEUE)) {
        return WAVERR_STILLPLAYING;
    }
    // adds_ counts only attempts that reach this check: with failingAdd 2, the third such attempt
    // fails and the buffer stays unqueued.
    if (faults_.failingAdd && *faults_.failingAdd == adds_++) {
        return MMSYSERR_ERROR;
    }
    buffer.bytesRecorded = 0;
    buffer.flags.store((buffer.flags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
    queue_.push_back(&buffer);
    // Only playback feeds the clock counters: addedFrames_ counts every frame ever added,
    // pendingFrames_ those not yet transferred.
    if (direction_ == WaveDirection::playback) {
        const std::uint64_t frames = buffer.bufferLength / format_.blockAlign();
        addedFrames_ += frames;
        pendingFrames_ += frames;
    }
    wake_.notify_all();
    return MMSYSERR_NOERROR;
}

MmResult QueuedWaveStream::start() {
    // No command bits: the posted serial still needs an acknowledgement, so start returns only
    // once the driver thread has seen running_ set.
    return post(0, true, kCommandTimeout);
}

MmResult QueuedWaveStream::stop() {
    // Capture also hands back a partly filled front buffer; the rest of the queue stays for a
    // later start.
    return post(haltPort | (direction_ == WaveDirection::capture ? returnPartial : 0u), false,
                kCommandTimeout);
}

MmResult QueuedWaveStream::pause() {
    return post(haltPort, false, kCommandTimeout);
}

MmResult QueuedWaveStream::reset() {
    // Playback stays running after a reset, so buffers added later play at once; capture stops.
    return post(haltPort | returnAll, direction_ == WaveDirection::playback, kCommandTimeout);
}

MmResult QueuedWaveStream::position(std::uint64_t& samples) const {
    std::lock_guard lock(mutex_);
    // frames_ counts frames transferred since open or the last reset; samples is set even when the
    // stream is closed.
    samples = frames_;
    return closed_ ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
}

bool QueuedWaveStream::playbackClock(PlaybackClock& clock) const {
    if (direction_ != WaveDirection::playback) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    // Two cases, with 48000 Hz. With no reading and 4800 frames pending, heard is now + 0.1 s.
    // With a reading of frame 1000 at clockHeard_ and 5800 added, heard is clockHeard_ + 0.1 s.
    const auto framesToTime = [this](std::uint64_t frames) {
        return std::chrono::duration_cast<PlatformClock::duration>(
            std::chrono::duration<double>(double(frames) / format_.samplesPerSec));
    };
    // Before the first reading: what is queued plays out first, from now on.
    // After it: what was added since plays after the frame read; a device
    // that ran dry since then (later than it tolerates) plays it from now on.
    // (A buffer being moved
    // still counts as pending here, so pending alone would say too late.)
    const auto now = PlatformClock::now();
    auto heard = now + framesToTime(pendingFrames_);
    if (clockHeard_) {
        heard = *clockHeard_ + framesToTime(addedFrames_ - clockFrame_);
        if (now > heard + port_->lateTolerance()) {
            heard = now;
        }
    }
    clock.framesAdded = addedFrames_;
    clock.nextHeard = heard;
    return true;
}

MmResult QueuedWaveStream::close() {
    if (onDriverThread()) {
        return MMSYSERR_HANDLEBUSY;
    }
    bool stuck = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return MMSYSERR_INVALHANDLE;
        }
        // stuck_ is sticky, set by any earlier post that timed out.
        stuck = stuck_;
    }
    // A stuck thread is not waited for twice: it gets only the end time-out.
    post(haltPort | returnAll | quit, false,
         stuck ? std::chrono::milliseconds(0) : kCommandTimeout);
    port_->wake();
    std::unique_lock lock(mutex_);
    if (!ended_.wait_for(lock, kEndTimeout, [&] { return threadEnded_; })) {
        // The thread hangs in the port with buffers in hand: nothing is
        // returned (it may still write into them) and the caller keeps all.
        closed_ = true;
        abandoned_ = true;
        thread_.detach();  // it ends on its own once the driver lets it go
        return MMSYSERR_HANDLEBUSY;
    }
    lock.unlock();
    thread_.join();
    lock.lock();
    closed_ = true;
    returnEverything();  // the thread has ended: nothing can touch them now
    lock.unlock();
    if (callback_) {
        callback_(WaveNotice::closed, 0);
    }
    return MMSYSERR_NOERROR;
}

MmResult QueuedWaveStream::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::string QueuedWaveStream::haltReason() const {
    std::lock_guard lock(mutex_);
    return haltReason_;
}

std::uint64_t QueuedWaveStream::xrunCount() const {
    std::lock_guard lock(mutex_);
    return xruns_;
}

// Commands posted before the thread wakes are merged by OR and acknowledged together: with
// commandSerial_ raised to 7, the wait ends once doneSerial_ reaches 7 or more. running_ is set
// here by the caller, not by the driver thread.
MmResult QueuedWaveStream::post(unsigned commands, bool run, std::chrono::milliseconds wait) {
    if (onDriverThread()) {
        return MMSYSERR_HANDLEBUSY;
    }
    std::unique_lock lock(mutex_);
    if (closed_) {
        return MMSYSERR_INVALHANDLE;
    }
    running_ = run;
    pendingCommands_ |= commands;
    const auto serial = ++commandSerial_;
    wake_.notify_all();
    lock.unlock();
    // The port is woken with mutex_ released, as every port call in this file is.
    port_->wake();
    lock.lock();
    const bool done = acknowledged_.wait_for(lock, wait, [&] { return doneSerial_ >= serial; });
    if (!done) {
        // From here on close() waits zero time for its own command.
        stuck_ = true;
    }
    return done ? MMSYSERR_NOERROR : MMSYSERR_HANDLEBUSY;
}

void QueuedWaveStream::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        announceOpen(lock);
        auto wakeAt = std::chrono::steady_clock::now() + kIdleCheck;
        if (openNoticeDue_) {
            wakeAt = std::min(wakeAt, PlatformClock::toSteady(*openNoticeDue_));
        }
        if (nextRetire_) {
            wakeAt = std::min(wakeAt, *nextRetire_);
        }
        // woken is false only when the deadline passed with the predicate still false.
        const bool woken = wake_.wait_until(lock, wakeAt, [&] {
            return pendingCommands_ != 0 || doneSerial_ != commandSerial_ ||
                   (running_ && !queue_.empty() && status_ == MMSYSERR_NOERROR);
        });
        // Tested on state, not on woken, so a command that lands as the wait times out is still
        // applied before anything else.
        if (pendingCommands_ != 0 || doneSerial_ != commandSerial_) {
            const bool quitting = (pendingCommands_ & quit) != 0;
            applyCommands(lock);
            flushNotices(lock);
            // The quit command's returnAll notices are flushed before run() returns.
            if (quitting) {
                return;
            }
            continue;
        }
        // Time-out path: retire what was heard, then poll the port unlocked; a dead port halts the
        // stream only while status_ is still good, so it halts once.
        if (!woken) {
            retirePlayed(lock);
            flushNotices(lock);
            lock.unlock();
            const bool alive = port_->alive();
            lock.lock();
            if (!alive && status_ == MMSYSERR_NOERROR) {
                haltLost(port_->lostResult());
                flushNotices(lock);
            }
            continue;
        }
        // One transfer per pass, so commands are checked between transfers.
        moveData(lock);
        flushNotices(lock);
    }
}

void QueuedWaveStream::announceOpen(std::unique_lock<std::mutex>& lock) {
    if (openNoticeDue_ && PlatformClock::now() >= *openNoticeDue_) {
        openNoticeDue_.reset();
        notices_.emplace_back(WaveNotice::opened, 0);
        flushNotices(lock);
    }
}

void QueuedWaveStream::applyCommands(std::unique_lock<std::mutex>& lock) {
    const unsigned commands = pendingCommands_;
    pendingCommands_ = 0;
    // A halt with the port already inactive does nothing; portActive_ false makes the next
    // moveData call begin() again.
    if ((commands & haltPort) && portActive_) {
        lock.unlock();
        port_->halt();
        lock.lock();
        portActive_ = false;
        // The halt dropped whatever the device had not played yet.
        while (!moved_.empty()) {
            complete(moved_.front().buffer);
            moved_.pop_front();
        }
        nextRetire_.reset();
        clockHeard_.reset();
    }
    // Only when the front buffer is partly filled; finishFront stores the offset as bytesRecorded
    // for capture.
    if ((commands & returnPartial) && !queue_.empty() && frontOffset_ > 0) {
        finishFront(lock);
    }
    if (commands & returnAll) {
        returnEverything();
        frames_ = 0;
    }
    // Acknowledges every serial posted so far, including ones whose bits were merged into this
    // pass.
    doneSerial_ = commandSerial_;
    acknowledged_.notify_all();
}

// The front buffer stays queued during the unlocked transfer because only the driver thread
// removes entries while it runs; add only appends.
void QueuedWaveStream::moveData(std::unique_lock<std::mutex>& lock) {
    if (!portActive_) {
        lock.unlock();
        const auto event = port_->begin();
        lock.lock();
        if (event == WavePort::Event::lost) {
            haltLost(port_->lostResult());
            return;
        }
        portActive_ = true;
    }
    WaveBuffer* buffer = queue_.front();
    const std::size_t offset = frontOffset_;
    const std::size_t length = buffer->bufferLength;
    lock.unlock();
    const auto moved = port_->transfer(buffer->data + offset, length - offset);
    bool recovered = true;
    if (moved.event == WavePort::Event::xrun) {
        recovered = port_->recover();
    }
    lock.lock();
    // Capture time is set from the first transfer into a buffer only; 4800 frames at 48000 Hz with
    // no port time give now - 0.1 s.
    if (direction_ == WaveDirection::capture && offset == 0 && moved.bytes > 0) {
        // The port's word when it has one; else the frames just arrived.
        buffer->firstFrameTime =
            moved.firstFrameTime.value_or(PlatformClock::now() - framesDuration(moved.bytes));
    }
    frontOffset_ += moved.bytes;
    frames_ += moved.bytes / format_.blockAlign();
    if (direction_ == WaveDirection::playback) {
        // Clamped at zero so the unsigned count cannot wrap.
        pendingFrames_ -=
            std::min<std::uint64_t>(pendingFrames_, moved.bytes / format_.blockAlign());
    }
    if (moved.event == WavePort::Event::xrun) {
        ++xruns_;
    }
    // Bytes that moved are counted before the halt returns every buffer.
    if (moved.event == WavePort::Event::lost || !recovered) {
        haltLost(port_->lostResult());
        return;
    }
    if (frontOffset_ >= length) {
        finishFront(lock);
    }
    if (direction_ == WaveDirection::playback && moved.bytes > 0) {
        // Readings are taken only after bytes moved, when the port has fresh data to time.
        takeClockReading(lock);
    }
    retirePlayed(lock);
}

void QueuedWaveStream::takeClockReading(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const auto heard = port_->nextFrameHeardTime();
    lock.lock();
    if (heard) {
        // Frame numbering of add(): with 10000 added and 2000 pending, frame 8000 is heard at the
        // reported time.
        clockFrame_ = addedFrames_ - pendingFrames_;
        clockHeard_ = heard;
    }
}

void QueuedWaveStream::finishFront(std::unique_lock<std::mutex>&) {
    WaveBuffer* buffer = queue_.front();
    queue_.pop_front();
    if (direction_ == WaveDirection::capture) {
        buffer->bytesRecorded = static_cast<std::uint32_t>(frontOffset_);
    }
    frontOffset_ = 0;
    if (direction_ == WaveDirection::playback) {
        // endFrame is frames_ after this buffer moved, compared with the played count in
        // retirePlayed.
        moved_.push_back({buffer, frames_});
        return;  // returned once heard
    }
    complete(buffer);
}

void QueuedWaveStream::retirePlayed(std::unique_lock<std::mutex>& lock) {
    if (moved_.empty()) {
        nextRetire_.reset();
        return;
    }
    lock.unlock();
    const std::uint64_t unplayed = port_->unplayedFrames();
    lock.lock();
    // With frames_ 9600 and 4800 unplayed, played is 4800 and every buffer ending at or before
    // frame 4800 goes back; the min guards an unplayed count above frames_.
    const std::uint64_t played = frames_ - std::min(unplayed, frames_);
    while (!moved_.empty() && moved_.front().endFrame <= played) {
        complete(moved_.front().buffer);
        moved_.pop_front();
    }
    if (moved_.empty()) {
        nextRetire_.reset();
        return;
    }
    // Look again when the oldest one should have been heard.
    const auto frames = moved_.front().endFrame - played;
    // If the front ends at 7200, 2400 frames remain: 50 ms at 48000 Hz, plus 1 ms.
    nextRetire_ = std::chrono::steady_clock::now() +
                  std::chrono::microseconds(frames * 1'000'000 / format_.samplesPerSec) +
                  std::chrono::milliseconds(1);
}

// The lateCompletion fault holds back the n-th completion (counted from 0) and returns it right
// after the next one, so two buffers come back out of order.
void QueuedWaveStream::complete(WaveBuffer* buffer) {
    const auto number = completions_++;
    if (faults_.lateCompletion && *faults_.lateCompletion == number) {
        heldBack_ = buffer;
        return;
    }
    returnBuffer(buffer);
    if (heldBack_ != nullptr) {
        returnBuffer(std::exchange(heldBack_, nullptr));
    }
}

void QueuedWaveStream::returnBuffer(WaveBuffer* buffer) {
    const auto user = buffer->user;  // the buffer is the caller's again once done
    // Release order: the data and bytesRecorded are visible before WHDR_DONE.
    buffer->flags.store((buffer->flags.load() & ~WHDR_INQUEUE) | WHDR_DONE,
                        std::memory_order_release);
    // Only queued here; the callback runs in flushNotices.
    notices_.emplace_back(WaveNotice::bufferDone, user);
}

// Returns held-back, then moved, then queued buffers. Called with the lock held, or from close()
// once the thread has ended.
void QueuedWaveStream::returnEverything() {
    if (!queue_.empty() && direction_ == WaveDirection::capture) {
        queue_.front()->bytesRecorded = static_cast<std::uint32_t>(frontOffset_);
    }
    frontOffset_ = 0;
    if (heldBack_ != nullptr) {
        returnBuffer(std::exchange(heldBack_, nullptr));
    }
    for (const Moved& moved : moved_) {
        returnBuffer(moved.buffer);
    }
    moved_.clear();
    nextRetire_.reset();
    pendingFrames_ = 0;  // what was queued is dropped unplayed
    clockHeard_.reset();
    while (!queue_.empty()) {
        returnBuffer(queue_.front());
        queue_.pop_front();
    }
}

void QueuedWaveStream::haltLost(MmResult why) {
    // A port reporting no error is mapped to MMSYSERR_ERROR, so a halted stream never shows
    // MMSYSERR_NOERROR.
    status_ = why == MMSYSERR_NOERROR ? MMSYSERR_ERROR : why;
    haltReason_ = port_->lostReason();
    portActive_ = false;
    running_ = false;
    returnEverything();
    notices_.emplace_back(WaveNotice::halted, 0);
}

void QueuedWaveStream::flushNotices(std::unique_lock<std::mutex>& lock) {
    if (notices_.empty()) {
        return;
    }
    // The list is moved out first so notices added during the callbacks go to the next flush.
    auto notices = std::move(notices_);
    notices_.clear();
    if (!callback_ || abandoned_) {
        return;
    }
    // Unlocked so a callback can use the stream's locking getters, such as status() or position(),
    // without deadlock on the non-recursive mutex.
    lock.unlock();
    for (const auto& [notice, user] : notices) {
        callback_(notice, user);
    }
    lock.lock();
}

}  // namespace platform
