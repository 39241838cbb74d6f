/*
 * Runs a background thread that waits on the mixer device's poll descriptors together with an
 * eventfd, lets the device take its events, and then hands each control ID posted since the last
 * round to the callback, one call per ID, on that thread. The eventfd wakes the poll both when IDs
 * are posted and when the watcher closes. start registers the watcher with the device before the
 * thread begins, and close unregisters it before stopping and joining the thread.
 */
#include "platform/mixer/alsa_mixer_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/mixer/alsa_mixer_device.h"

namespace qv::platform {

namespace {
// How long the thread may miss its stop flag if a wake-up were lost.
constexpr int kPollTimeoutMs = 200;
}  // namespace

std::unique_ptr<AlsaMixerWatcher> AlsaMixerWatcher::start(AlsaMixerDevice& device,
                                                          MixerChangeCallback callback) {
    // Non-blocking, so draining never stalls the loop; when no eventfd can be made, no watcher is
    // made.
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        return nullptr;
    }
    std::unique_ptr<AlsaMixerWatcher> watcher(
        new AlsaMixerWatcher(device, std::move(callback), wakeFd));
    device.addWatcher(watcher.get());
    // The thread keeps a raw pointer; it stays valid because close, which the destructor runs,
    // joins the thread before the object goes.
    watcher->thread_ = std::thread([w = watcher.get()] {
        pthread_setname_np(pthread_self(), "mixer-watch");
        w->run();
    });
    return watcher;
}

AlsaMixerWatcher::AlsaMixerWatcher(AlsaMixerDevice& device, MixerChangeCallback callback,
                                   int wakeFd)
    : device_(device), callback_(std::move(callback)), wakeFd_(wakeFd) {}

AlsaMixerWatcher::~AlsaMixerWatcher() {
    close();
    ::close(wakeFd_);
}

MixerResult AlsaMixerWatcher::close() {
    if (closed_) {
        return mixer_result::ok;
    }
    closed_ = true;
    device_.removeWatcher(this);
    stop_ = true;
    const std::uint64_t one = 1;
    // Writing to the eventfd wakes a poll that is waiting, so the thread sees stop_ at once
    // instead of after the timeout.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    // Joining from the watcher's own thread, as from inside the callback, would deadlock, so it is
    // skipped there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    return mixer_result::ok;
}

void AlsaMixerWatcher::post(const std::vector<std::uint32_t>& controlIds) {
    {
        std::lock_guard lock(mutex_);
        for (std::uint32_t id : controlIds) {
            // An ID posted twice before the thread takes it is delivered only once.
            if (std::find(posted_.begin(), posted_.end(), id) == posted_.end()) {
                posted_.push_back(id);
            }
        }
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

std::vector<std::uint32_t> AlsaMixerWatcher::takePosted() {
    std::lock_guard lock(mutex_);
    return std::exchange(posted_, {});
}

void AlsaMixerWatcher::run() {
    std::vector<pollfd> fds;
    while (!stop_) {
        if (!device_.pollDescriptors(fds)) {
            return;
        }
        const std::size_t deviceFds = fds.size();
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        // The timeout bounds how long a missed wake-up delays the stop check; a timeout or an
        // error such as an interrupted call just starts another round with fresh descriptors.
        const int ready = ::poll(fds.data(), fds.size(), kPollTimeoutMs);
        if (stop_) {
            return;
        }
        if (ready <= 0) {
            continue;
        }
        if ((fds.back().revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading a non-semaphore eventfd resets its counter to zero, so one read covers any
            // number of writes.
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &count, sizeof count);
        }
        // The wake descriptor is dropped again so the device sees only its own descriptors and
        // their revents.
        fds.resize(deviceFds);
        if (!device_.takeEvents(fds)) {
            return;  // the control device went away
        }
        // The posted IDs are taken as a copy, so the callback runs without the mutex and may post
        // again.
        for (std::uint32_t id : takePosted()) {
            callback_(id);
        }
    }
}

}  // namespace qv::platform
