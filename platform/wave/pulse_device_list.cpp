/*
 * Lists the sound server's sinks or sources with the default device first. readPulseDevices()
 * starts a server-info query and a device-list query, whose callbacks run on libpulse's thread and
 * fill a Query on the caller's stack. It then waits under the connection's lock until both queries
 * have finished or the context fails, and only then reads the Query.
 */
#include "platform/wave/pulse_device_list.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>

namespace platform {
namespace {

// Bounds the wait for both answers together.
constexpr auto kAnswerTimeout = std::chrono::seconds(2);

// Shared by the callbacks on libpulse's thread and the waiting thread; the waiter reads it only
// while holding libpulse's lock.
struct Query {
    PulseSignal* signal = nullptr;
    bool capture = true;
    std::vector<PulseDeviceEntry> devices;
    std::string defaultName;
    bool serverDone = false;
    bool listDone = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* query = static_cast<Query*>(user);
    // With no info or no name defaultName stays as it was; serverDone is still set so the wait can
    // end.
    const char* name = info == nullptr  ? nullptr
                       : query->capture ? info->default_source_name
                                        : info->default_sink_name;
    if (name != nullptr) {
        query->defaultName = name;
    }
    query->serverDone = true;
    query->signal->notify();
}

// One template serves both sink and source lists. libpulse calls it once per device and once more
// with eol set; a device without a description is shown by its name.
template <class Info>
void onDevice(pa_context*, const Info* info, int eol, void* user) {
    auto* query = static_cast<Query*>(user);
    if (eol != 0) {
        query->listDone = true;
        query->signal->notify();
        return;
    }
    if (info != nullptr && info->name != nullptr) {
        const char* description = info->description != nullptr ? info->description : info->name;
        query->devices.push_back({info->name, description});
    }
}

}  // namespace

bool readPulseDevices(PulseConnection& connection, WaveDirection direction,
                      std::vector<PulseDeviceEntry>& devices, std::string& reason) {
    Query query;
    query.signal = &connection.signal();
    query.capture = direction == WaveDirection::capture;
    // lock_guard works because PulseConnection has lock() and unlock(); the lock is released only
    // inside waitUntil.
    std::lock_guard lock(connection);
    pa_context* context = connection.context();
    pa_operation* server = pa_context_get_server_info(context, onServerInfo, &query);
    pa_operation* list =
        query.capture ? pa_context_get_source_info_list(context, onDevice<pa_source_info>, &query)
                      : pa_context_get_sink_info_list(context, onDevice<pa_sink_info>, &query);
    // A null operation counts as no answer. good() is checked again because the predicate also
    // ends the wait on a failed context.
    const bool answered =
        server != nullptr && list != nullptr &&
        connection.waitUntil(
            std::chrono::steady_clock::now() + kAnswerTimeout,
            [&] { return (query.serverDone && query.listDone) || !connection.good(); }) &&
        connection.good();
    // Operations still running would call back into `query` once it is gone.
    for (pa_operation* operation : {server, list}) {
        if (operation != nullptr) {
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
    }
    if (!answered) {
        reason = connection.good() ? "the sound server did not list its devices in time"
                                   : connection.lastError();
        return false;
    }
    const auto isDefault = [&](const PulseDeviceEntry& entry) {
        return entry.name == query.defaultName;
    };
    // stable_partition moves the default device to the front and keeps the server's order for the
    // rest.
    std::stable_partition(query.devices.begin(), query.devices.end(), isDefault);
    devices = std::move(query.devices);
    return true;
}

}  // namespace platform
