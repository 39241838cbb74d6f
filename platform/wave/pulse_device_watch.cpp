/*
 * Watches the sound server for device changes on a connection of its own and calls the caller's
 * function when the device lists or the server's settings change. start() connects, stores the
 * function and the connection, then, holding the connection's lock, installs the subscription
 * callback with the watch as its user pointer and asks for sink, source and server events. onEvent
 * runs for each event and drops those that change no list. The destructor removes the callback
 * under the same lock, so the user pointer is not used once the watch is gone.
 */
#include "platform/wave/pulse_device_watch.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

namespace platform {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(2);

void onSubscribeEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                      void* user);

}  // namespace

std::unique_ptr<PulseDeviceWatch> PulseDeviceWatch::start(std::function<void()> changed) {
    std::string reason;
    // When no server answers, the reason is dropped and the caller only sees nullptr.
    auto connection = PulseConnection::connect("quillanvero device watch", kConnectTimeout, reason);
    if (!connection) {
        return nullptr;
    }
    std::unique_ptr<PulseDeviceWatch> watch(new PulseDeviceWatch);
    watch->changed_ = std::move(changed);
    watch->connection_ = std::move(connection);
    // Calls on the context are made with the connection's lock held, as in the destructor and
    // watching().
    std::lock_guard lock(*watch->connection_);
    pa_context* context = watch->connection_->context();
    // The raw pointer stays valid until the destructor clears this callback.
    pa_context_set_subscribe_callback(context, onSubscribeEvent, watch.get());
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // The request is sent without waiting for the reply, and only the operation handle is
    // released.
    if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
    return watch;
}

PulseDeviceWatch::~PulseDeviceWatch() {
    // Notices run on libpulse's thread with its lock held: none runs after this.
    std::lock_guard lock(*connection_);
    pa_context_set_subscribe_callback(connection_->context(), nullptr, nullptr);
}

bool PulseDeviceWatch::watching() const {
    std::lock_guard lock(*connection_);
    return connection_->good();
}

void PulseDeviceWatch::onEvent(pa_context*, unsigned type, unsigned, void* user) {
    // Example: a sink's volume change arrives as facility SINK with kind CHANGE and is ignored,
    // while a new source (kind NEW) or any server event fires changed_.
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A sink's or source's own changes (volume, state) come often and change no list.
    const bool listChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER ||
                             kind == PA_SUBSCRIPTION_EVENT_NEW ||
                             kind == PA_SUBSCRIPTION_EVENT_REMOVE;
    if (listChanged) {
        static_cast<PulseDeviceWatch*>(user)->changed_();
    }
}

namespace {

// Has the exact signature libpulse expects and forwards to the public static onEvent, which takes
// plain unsigned values.
void onSubscribeEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                      void* user) {
    PulseDeviceWatch::onEvent(context, type, index, user);
}

}  // namespace

}  // namespace platform
