/*
 * Delivers control IDs to a callback on its own thread, in the order they were posted. post queues
 * an ID under the mutex and signals the condition variable, and the thread pops one ID at a time
 * and calls the callback with the lock released. After stop, new posts are dropped and IDs still
 * queued are never delivered.
 */
#include "platform/mixer/change_notifier.h"

#include <pthread.h>

#include <utility>

namespace qv::platform {

ChangeNotifier::ChangeNotifier(MixerChangeCallback callback)
    : callback_(std::move(callback)), thread_([this] {
          pthread_setname_np(pthread_self(), "mixer-notify");
          run();
      }) {}

ChangeNotifier::~ChangeNotifier() {
    stop();
}

void ChangeNotifier::post(std::uint32_t controlId) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        pending_.push_back(controlId);
    }
    wake_.notify_one();
}

void ChangeNotifier::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void ChangeNotifier::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) {
            return;
        }
        const std::uint32_t controlId = pending_.front();
        pending_.pop_front();
        // Unlocked so that posts, including ones made from inside the callback, do not wait for
        // it.
        lock.unlock();
        callback_(controlId);
        lock.lock();
    }
}

}  // namespace qv::platform
