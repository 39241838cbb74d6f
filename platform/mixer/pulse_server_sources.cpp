/*
 * Implements ServerSources over libpulse. Each listing or setting opens a new connection, takes
 * its lock, issues the request and waits until the request's callback marks it done, the
 * connection fails, or two seconds pass. Listing asks for the server info and then for the source
 * list, collecting each source's details and channel count into parallel vectors and moving the
 * default source to the front. Settings list the sources first to learn the target's channel
 * count, then wait for the server's success answer. A watch keeps its own connection subscribed to
 * source events and forwards each event's source index.
 */
#include "platform/mixer/pulse_server_sources.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>

#include "platform/wave/pulse_connection.h"

namespace qv::platform {

namespace {

using ::platform::PulseConnection;
// Bounds both connecting and each wait for an answer.
constexpr auto kTimeout = std::chrono::seconds(2);

std::unique_ptr<PulseConnection> connectToServer() {
    std::string reason;
    return PulseConnection::connect("quillanvero mixer", kTimeout, reason);
}

// Lock held: waits for an operation whose callback sets `done`.
bool finish(PulseConnection& connection, pa_operation* operation, const bool& done) {
    // A null operation means the request could not be issued, so there is nothing to wait for.
    if (operation == nullptr) {
        return false;
    }
    // Succeeds only when the callback set done; a broken connection ends the wait early but still
    // fails, and so does the timeout.
    const bool finished = connection.waitUntil(std::chrono::steady_clock::now() + kTimeout, [&] {
        return done || !connection.good();
    }) && done;
    pa_operation_cancel(operation);  // a late answer must not reach a finished wait
    pa_operation_unref(operation);
    return finished;
}

// Shared with the libpulse callbacks through their user pointer; sources and channels stay
// parallel, channels holding each source's channel-map count for later volume settings.
struct Listing {
    PulseConnection* connection = nullptr;
    std::vector<ServerSource> sources;
    std::vector<std::uint8_t> channels;
    std::string defaultName;
    bool serverDone = false;
    bool listDone = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    auto* listing = static_cast<Listing*>(user);
    if (info != nullptr && info->default_source_name != nullptr) {
        listing->defaultName = info->default_source_name;
    }
    // Marked done even when no info came, so the wait ends instead of running into the timeout.
    listing->serverDone = true;
    listing->connection->signal().notify();
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* listing = static_cast<Listing*>(user);
    // A nonzero eol ends the list (libpulse uses a negative one for an error); either way the wait
    // is released.
    if (eol != 0) {
        listing->listDone = true;
        listing->connection->signal().notify();
        return;
    }
    if (info == nullptr || info->name == nullptr) {
        return;
    }
    ServerSource source;
    source.index = info->index;
    source.name = info->name;
    source.description = info->description != nullptr ? info->description : info->name;
    // The loudest channel stands for the whole source, since the driver shows one uniform volume.
    source.volume = pa_cvolume_max(&info->volume);
    source.muted = info->mute != 0;
    // Each port keeps its name and its description, falling back to the name when the description
    // is missing.
    for (std::uint32_t p = 0; p < info->n_ports; ++p) {
        const pa_source_port_info* port = info->ports[p];
        source.ports.push_back(
            {port->name, port->description != nullptr ? port->description : port->name});
    }
    if (info->active_port != nullptr) {
        source.activePort = info->active_port->name;
    }
    listing->sources.push_back(std::move(source));
    listing->channels.push_back(info->channel_map.channels);
}

// Lock held: the server's sources, its default first.
bool readSources(PulseConnection& connection, Listing& listing) {
    listing.connection = &connection;
    pa_context* context = connection.context();
    pa_operation* server = pa_context_get_server_info(context, onServerInfo, &listing);
    const bool serverRead = finish(connection, server, listing.serverDone);
    pa_operation* list = pa_context_get_source_info_list(context, onSource, &listing);
    // The list is requested even when the server info failed, but both must have finished for the
    // listing to count.
    if (!finish(connection, list, listing.listDone) || !serverRead) {
        return false;
    }
    const auto isDefault = [&](const ServerSource& s) { return s.name == listing.defaultName; };
    const auto first = std::find_if(listing.sources.begin(), listing.sources.end(), isDefault);
    if (first != listing.sources.end()) {
        const auto at = first - listing.sources.begin();
        // Rotating one element to the front keeps the others in order, and the same rotation on
        // channels keeps both vectors aligned. Example: sources a, b, c with default c become c,
        // a, b. When no source has the default name, the order stays as listed.
        std::rotate(listing.sources.begin(), first, first + 1);
        std::rotate(listing.channels.begin(), listing.channels.begin() + at,
                    listing.channels.begin() + at + 1);
    }
    return true;
}

struct Outcome {
    PulseConnection* connection = nullptr;
    bool done = false;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* user) {
    auto* outcome = static_cast<Outcome*>(user);
    // Records the server's answer and releases the wait in finish.
    outcome->success = success != 0;
    outcome->done = true;
    outcome->connection->signal().notify();
}

class PulseSourcesWatch final : public ServerSourcesWatch {
  public:
    PulseSourcesWatch(std::unique_ptr<PulseConnection> connection,
                      std::function<void(std::uint32_t)> changed)
        : connection_(std::move(connection)), changed_(std::move(changed)) {
        std::lock_guard lock(*connection_);
        pa_context_set_subscribe_callback(connection_->context(), onEvent, this);
        // Only source events are subscribed; the answer to the subscription itself is not waited
        // for.
        if (pa_operation* operation = pa_context_subscribe(
                connection_->context(), PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
    }
    ~PulseSourcesWatch() override {
        // Events run on libpulse's thread with its lock held: none after this.
        std::lock_guard lock(*connection_);
        pa_context_set_subscribe_callback(connection_->context(), nullptr, nullptr);
    }

  private:
    static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                        void* user) {
        // Any source event, whether new, changed or removed, reports the source's index; events of
        // other facilities are ignored.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE) {
            static_cast<PulseSourcesWatch*>(user)->changed_(index);
        }
    }

    std::unique_ptr<PulseConnection> connection_;
    std::function<void(std::uint32_t)> changed_;
};

class PulseServerSources final : public ServerSources {
  public:
    bool list(std::vector<ServerSource>& sources) override {
        auto connection = connectToServer();
        // When connecting or listing fails, the caller's vector is left untouched.
        if (!connection) {
            return false;
        }
        std::lock_guard lock(*connection);
        Listing listing;
        if (!readSources(*connection, listing)) {
            return false;
        }
        sources = std::move(listing.sources);
        return true;
    }

    bool setVolume(const std::string& source, std::uint32_t volume) override {
        return apply(source, [&](pa_context* context, unsigned channels, Outcome& outcome) {
            pa_cvolume levels;
            // The same level goes to every channel, using the channel count the server just
            // reported for this source.
            pa_cvolume_set(&levels, channels, volume);
            return pa_context_set_source_volume_by_name(context, source.c_str(), &levels, onSuccess,
                                                        &outcome);
        });
    }

    bool setMute(const std::string& source, bool muted) override {
        return apply(source, [&](pa_context* context, unsigned, Outcome& outcome) {
            return pa_context_set_source_mute_by_name(context, source.c_str(), muted ? 1 : 0,
                                                      onSuccess, &outcome);
        });
    }

    bool setPort(const std::string& source, const std::string& port) override {
        return apply(source, [&](pa_context* context, unsigned, Outcome& outcome) {
            return pa_context_set_source_port_by_name(context, source.c_str(), port.c_str(),
                                                      onSuccess, &outcome);
        });
    }

    std::unique_ptr<ServerSourcesWatch> watch(std::function<void(std::uint32_t)> changed) override {
        auto connection = connectToServer();
        if (!connection) {
            return nullptr;
        }
        return std::make_unique<PulseSourcesWatch>(std::move(connection), std::move(changed));
    }

  private:
    // Runs one setting on the source (with its channel count) and waits for the answer.
    template <class Setting>
    bool apply(const std::string& source, Setting setting) {
        auto connection = connectToServer();
        if (!connection) {
            return false;
        }
        std::lock_guard lock(*connection);
        Listing listing;
        if (!readSources(*connection, listing)) {
            return false;
        }
        // Sources are matched by name; a source not on the server makes the setting fail without
        // anything being sent.
        const auto found = std::find_if(listing.sources.begin(), listing.sources.end(),
                                        [&](const ServerSource& s) { return s.name == source; });
        if (found == listing.sources.end()) {
            return false;
        }
        const unsigned channels = listing.channels[std::size_t(found - listing.sources.begin())];
        Outcome outcome;
        outcome.connection = connection.get();
        pa_operation* operation = setting(connection->context(), channels, outcome);
        // Fails on timeout, on a lost connection, or on a negative answer from the server.
        return finish(*connection, operation, outcome.done) && outcome.success;
    }
};

}  // namespace

// Holds no connection between calls; each call connects on its own.
std::shared_ptr<ServerSources> makePulseServerSources() {
    return std::make_shared<PulseServerSources>();
}

}  // namespace qv::platform
