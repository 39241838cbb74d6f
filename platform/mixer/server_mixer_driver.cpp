/*
 * Presents each server source as a mixer with one recording destination and, under it, one source
 * line per port of the source. The sources and their ports are listed once when the driver is
 * made, and that list fixes the mixer numbering, lines and controls. getValues reads from a fresh
 * listing each time, finding the source by name, and setValues sends each change straight to the
 * server. The recording line carries a volume, a mute and, only when the source has ports, a port
 * selector. Opening a mixer with a callback subscribes to the server and reports a change of the
 * source as a change of each of its controls.
 */
#include "platform/mixer/server_mixer_driver.h"

#include <algorithm>
#include <utility>

namespace qv::platform {

namespace {

constexpr std::uint32_t kFaderMaximum = 65535;
// Kept apart from the port line IDs, which are port positions counted from 0.
constexpr std::uint32_t kRecordingLineId = 0xFFFF0000u;
// Control IDs of every mixer.
constexpr std::uint32_t kVolumeId = 1;
constexpr std::uint32_t kMuteId = 2;
constexpr std::uint32_t kPortId = 3;

std::uint32_t portLineId(std::size_t port) {
    return static_cast<std::uint32_t>(port);  // destination 0, source `port`
}

// Classes a port by substrings of its name and description, testing microphone first. Example: the
// description "Line In" gives sourceLine, "Mic Line" gives sourceMicrophone, and a text with
// neither word gives sourceUndefined. Only the lower-case and capitalised spellings match.
std::uint32_t portType(const ServerPort& port) {
    const std::string text = port.name + " " + port.description;
    if (text.find("mic") != std::string::npos || text.find("Mic") != std::string::npos) {
        return component_type::sourceMicrophone;
    }
    if (text.find("line") != std::string::npos || text.find("Line") != std::string::npos) {
        return component_type::sourceLine;
    }
    return component_type::sourceUndefined;
}

// Connection for a mixer opened without a callback: there is nothing to watch, so closing does
// nothing.
class NoWatch : public MixerConnection {
  public:
    MixerResult close() override { return mixer_result::ok; }
};

// Notices of one source as the changes of all its controls.
class SourceConnection : public MixerConnection {
  public:
    SourceConnection(ServerSources& sources, std::uint32_t index, bool hasPorts,
                     MixerChangeCallback callback)
        : callback_(std::move(callback)) {
        // Every source event arrives here; only those for this mixer's source index pass, and each
        // reports volume and mute, plus the port control when the source has ports.
        watch_ = sources.watch([this, index, hasPorts](std::uint32_t changed) {
            if (changed != index) {
                return;
            }
            for (std::uint32_t id : {kVolumeId, kMuteId, kPortId}) {
                if (id != kPortId || hasPorts) {
                    callback_(id);
                }
            }
        });
    }
    // False when the server watch could not be set up, which open turns into noDriver.
    bool watching() const { return watch_ != nullptr; }
    MixerResult close() override {
        watch_.reset();
        return mixer_result::ok;
    }

  private:
    MixerChangeCallback callback_;
    std::unique_ptr<ServerSourcesWatch> watch_;  // last: ends before the callback goes
};

class ServerMixerDriver : public MixerDriver {
  public:
    ServerMixerDriver(std::shared_ptr<ServerSources> sources, CaptureDeviceNames captureDevices)
        : sources_(std::move(sources)), captureDevices_(std::move(captureDevices)) {
        // The listing's success is not checked; whatever the call leaves in layout_ becomes the
        // mixers.
        sources_->list(layout_);
    }

    unsigned mixerCount() override { return static_cast<unsigned>(layout_.size()); }

    MixerResult getCaps(unsigned mixer, MixerCaps& caps) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        caps = MixerCaps{};
        caps.productName = layout_[mixer].description;
        // A source has only the recording destination.
        caps.destinationCount = 1;
        return mixer_result::ok;
    }

    MixerResult getDestination(unsigned mixer, unsigned destination, MixerLineInfo& line) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        if (destination != 0) {
            return mixer_result::invalidLine;
        }
        const ServerSource& source = layout_[mixer];
        line = MixerLineInfo{};
        line.lineId = kRecordingLineId;
        line.flags = line_flag::active;
        line.componentType = component_type::waveIn;
        line.target.type = target_type::waveIn;
        line.channels = 1;
        // Ports count as connections, so each appears as a source line under this destination.
        line.connections = static_cast<std::uint32_t>(source.ports.size());
        // Volume and mute, plus the port selector when there are ports; this count must agree with
        // getLineControls.
        line.controls = source.ports.empty() ? 2 : 3;
        // The short name keeps at most the first 15 bytes of the description.
        line.shortName = source.description.substr(0, 15);
        line.name = source.description;
        return mixer_result::ok;
    }

    MixerResult getSource(unsigned mixer, unsigned destination, unsigned source,
                          MixerLineInfo& line) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        const auto& ports = layout_[mixer].ports;
        if (destination != 0 || source >= ports.size()) {
            return mixer_result::invalidLine;
        }
        line = MixerLineInfo{};
        line.source = source;
        line.lineId = portLineId(source);
        line.flags = line_flag::active | line_flag::source;
        line.componentType = portType(ports[source]);
        line.channels = 1;
        line.shortName = ports[source].description.substr(0, 15);
        line.name = ports[source].description;
        return mixer_result::ok;
    }

    MixerResult getLineControls(unsigned mixer, std::uint32_t lineId,
                                std::vector<MixerControlInfo>& controls) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        controls.clear();
        // Port lines exist but have no controls: a known port line ID gives an empty list, and any
        // other ID is invalid.
        if (lineId != kRecordingLineId) {
            return lineId < layout_[mixer].ports.size() ? mixer_result::ok
                                                        : mixer_result::invalidLine;
        }
        MixerControlInfo volume;
        volume.controlId = kVolumeId;
        volume.type = control_type::volume;
        volume.flags = control_flag::uniform;
        volume.name = "Volume";
        // Volume uses the 0..65535 fader scale; getValues and setValues convert it to and from the
        // server's volume.
        volume.maximum = static_cast<std::int32_t>(kFaderMaximum);
        volume.steps = kFaderMaximum + 1;
        controls.push_back(volume);
        MixerControlInfo mute;
        mute.controlId = kMuteId;
        mute.type = control_type::mute;
        mute.flags = control_flag::uniform;
        mute.name = "Mute";
        mute.maximum = 1;
        mute.steps = 2;
        controls.push_back(mute);
        if (const std::size_t ports = layout_[mixer].ports.size(); ports > 0) {
            MixerControlInfo port;
            port.controlId = kPortId;
            port.type = control_type::mux;
            // A multiple-item mux with one item per port, in the order of the source's ports.
            port.flags = control_flag::uniform | control_flag::multiple;
            port.multipleItems = static_cast<std::uint32_t>(ports);
            port.name = "Port";
            port.maximum = static_cast<std::int32_t>(ports) - 1;
            port.steps = static_cast<std::uint32_t>(ports);
            controls.push_back(port);
        }
        return mixer_result::ok;
    }

    MixerResult getListTexts(unsigned mixer, const MixerValueRange& range,
                             std::vector<MixerListText>& texts) override {
        if (mixer >= layout_.size() || range.controlId != kPortId || layout_[mixer].ports.empty()) {
            return mixer_result::invalidControl;
        }
        texts.clear();
        const auto& ports = layout_[mixer].ports;
        // The port list repeats once for each channel the caller asks for, each item carrying the
        // port's line ID, component type and description.
        for (unsigned c = 0; c < range.channels; ++c) {
            for (std::size_t p = 0; p < ports.size(); ++p) {
                texts.push_back({portLineId(p), portType(ports[p]), ports[p].description});
            }
        }
        return mixer_result::ok;
    }

    MixerResult getValues(unsigned mixer, const MixerValueRange& range,
                          std::vector<std::uint32_t>& values) override {
        ServerSource now;
        if (const MixerResult result = current(mixer, range, now); result != mixer_result::ok) {
            return result;
        }
        // Every slot starts at zero; volume and mute are uniform, so all their slots get the same
        // value.
        values.assign(range.valueCount(), 0);
        if (range.controlId == kVolumeId) {
            // Scaled against kServerVolumeNorm and clamped, since the server may report more than
            // its norm: a volume of 0 gives 0, the norm gives 65535, and anything above the norm
            // also gives 65535.
            const auto fader = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                kFaderMaximum, std::uint64_t{now.volume} * kFaderMaximum / kServerVolumeNorm));
            std::fill(values.begin(), values.end(), fader);
        } else if (range.controlId == kMuteId) {
            std::fill(values.begin(), values.end(), now.muted ? 1u : 0u);
        } else {
            const auto& ports = layout_[mixer].ports;
            for (unsigned c = 0; c < range.channels; ++c) {
                // Values run channel by channel, range.items slots each; the slot of the snapshot
                // port whose name matches the server's active port gets 1.
                for (std::size_t p = 0; p < ports.size() && p < range.items; ++p) {
                    values[p + std::size_t{c} * range.items] =
                        ports[p].name == now.activePort ? 1 : 0;
                }
            }
        }
        return mixer_result::ok;
    }

    MixerResult setValues(unsigned mixer, const MixerValueRange& range,
                          const std::vector<std::uint32_t>& values) override {
        // The caller must also pass exactly valueCount values.
        if (!validRange(mixer, range) || values.size() != range.valueCount()) {
            return mixer_result::invalidControl;
        }
        const ServerSource& source = layout_[mixer];
        bool done = false;
        if (range.controlId == kVolumeId) {
            // Only the first value is used, since the controls are uniform. Adding half the fader
            // maximum rounds to nearest: fader 65535 gives exactly kServerVolumeNorm, and fader 0
            // gives 0.
            const std::uint64_t fader = std::min<std::uint32_t>(values[0], kFaderMaximum);
            done = sources_->setVolume(
                source.name, static_cast<std::uint32_t>(
                                 (fader * kServerVolumeNorm + kFaderMaximum / 2) / kFaderMaximum));
        } else if (range.controlId == kMuteId) {
            done = sources_->setMute(source.name, values[0] != 0);
        } else {
            // The first selected port wins; with none selected nothing changes.
            const auto chosen = std::find(values.begin(), values.begin() + range.items, 1u);
            if (chosen == values.begin() + range.items) {
                return mixer_result::ok;
            }
            // The chosen position indexes the snapshot's ports, which validRange made the same
            // count as range.items.
            done = sources_->setPort(source.name,
                                     source.ports[std::size_t(chosen - values.begin())].name);
        }
        // A failed server call is reported as a general error.
        return done ? mixer_result::ok : mixer_result::error;
    }

    MixerResult mixerIdOfMixer(unsigned mixer, unsigned& id) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        // Mixer IDs are positions in the snapshot.
        id = mixer;
        return mixer_result::ok;
    }

    // The capture device that records the source: the same name.
    MixerResult mixerIdOfCaptureDevice(unsigned captureDevice, unsigned& id) override {
        if (captureDevice >= captureDeviceCount()) {
            return mixer_result::badDeviceId;
        }
        // The first source whose name equals the capture device's name is its mixer; when none
        // matches, the result is noDriver.
        const std::string name = captureDevices_.name(captureDevice);
        for (std::size_t m = 0; m < layout_.size(); ++m) {
            if (layout_[m].name == name) {
                id = static_cast<unsigned>(m);
                return mixer_result::ok;
            }
        }
        return mixer_result::noDriver;
    }

    unsigned captureDeviceCount() override { return captureDevices_.count(); }

    MixerResult open(unsigned mixer, MixerChangeCallback callback,
                     std::unique_ptr<MixerConnection>& connection) override {
        if (mixer >= layout_.size()) {
            return mixer_result::badDeviceId;
        }
        // Without a callback, no server connection is made.
        if (!callback) {
            connection = std::make_unique<NoWatch>();
            return mixer_result::ok;
        }
        auto watching = std::make_unique<SourceConnection>(
            *sources_, layout_[mixer].index, !layout_[mixer].ports.empty(), std::move(callback));
        if (!watching->watching()) {
            return mixer_result::noDriver;
        }
        connection = std::move(watching);
        return mixer_result::ok;
    }

  private:
    bool validRange(unsigned mixer, const MixerValueRange& range) const {
        if (mixer >= layout_.size()) {
            return false;
        }
        const std::size_t ports = layout_[mixer].ports.size();
        // Volume and mute take no items, and the port control takes exactly one item per port and
        // exists only when there are ports.
        switch (range.controlId) {
            case kVolumeId:
            case kMuteId:
                return range.items == 0;
            case kPortId:
                return ports > 0 && range.items == ports;
            default:
                return false;
        }
    }

    // The source as the server holds it now, found by its name.
    MixerResult current(unsigned mixer, const MixerValueRange& range, ServerSource& now) {
        if (!validRange(mixer, range)) {
            // A bad mixer is reported as badDeviceId rather than as a bad control.
            return mixer < layout_.size() ? mixer_result::invalidControl
                                          : mixer_result::badDeviceId;
        }
        std::vector<ServerSource> listed;
        // Each read lists the server's sources afresh, so values reflect changes made elsewhere.
        if (!sources_->list(listed)) {
            return mixer_result::error;
        }
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const ServerSource& s) {
            return s.name == layout_[mixer].name;
        });
        if (found == listed.end()) {
            return mixer_result::error;  // the source went away
        }
        now = *found;
        return mixer_result::ok;
    }

    const std::shared_ptr<ServerSources> sources_;
    const CaptureDeviceNames captureDevices_;
    // Listed once at construction and never refreshed, so sources added later do not appear as
    // mixers.
    std::vector<ServerSource> layout_;
};

}  // namespace

// The driver shares the sources object with the caller.
std::unique_ptr<MixerDriver> makeServerMixerDriver(std::shared_ptr<ServerSources> sources,
                                                   CaptureDeviceNames captureDevices) {
    return std::make_unique<ServerMixerDriver>(std::move(sources), std::move(captureDevices));
}

}  // namespace qv::platform
