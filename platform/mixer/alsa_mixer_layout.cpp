/*
 * Builds, from a snapshot of simple elements, a model with two destination lines, each with its
 * source lines, plus a flat list of controls that the lines refer to by index. Playback comes
 * first: "Master" (index 0) gives the destination's volume and mute, and each other element with a
 * playback volume or switch becomes a source line. Recording follows: the "Capture" converter goes
 * on the destination when other inputs exist, and each capture element becomes a source line. Then
 * a mux over the selectors, or else a list of capture switches, is added, and boosts are attached
 * last. Control ids are 1-based positions in controls. The fader conversions at the end map
 * element ranges to 0..65535.
 */
#include "platform/mixer/alsa_mixer_layout.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv::platform {

namespace {

// Full scale of a fader value: faders run from 0 to 65535.
constexpr std::uint32_t kFaderMaximum = 65535;

// Sets the high 16 bits and puts the destination in the low bits: destination 1 gives 0xFFFF0001.
std::uint32_t destinationLineId(std::size_t destination) {
    return 0xFFFF0000u | static_cast<std::uint32_t>(destination);
}
// Destination in the high 16 bits and source in the low 16: destination 1, source 3 gives
// 0x00010003.
std::uint32_t sourceLineId(std::size_t destination, std::size_t source) {
    return static_cast<std::uint32_t>((destination << 16) | source);
}

// A plain, case-sensitive substring test, so "Mic" also matches "Microphone".
bool containsWord(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

constexpr std::string_view kBoostSuffix = " Boost";

// Index is not checked here; findConverter separately requires index 0.
bool isConverterCapture(const AlsaElement& e) {
    return e.name == "Capture" && (e.captureVolume || e.captureSwitch);
}

class LayoutBuilder {
  public:
    explicit LayoutBuilder(std::vector<AlsaElement> elements) {
        layout_.elements = std::move(elements);
    }

    // Playback is built first, so its controls get the lower ids and its destination is pushed
    // first. The layout is moved out, so a builder builds only once.
    AlsaMixerLayout build() {
        buildPlayback();
        buildRecording();
        return std::move(layout_);
    }

  private:
    const AlsaElement& element(unsigned position) const { return layout_.elements[position]; }

    // The id is the new 1-based count, which matches AlsaMixerLayout::control. The return value is
    // the 0-based index that lines store in their controls list.
    unsigned addControl(AlsaControl control) {
        control.info.controlId = static_cast<std::uint32_t>(layout_.controls.size() + 1);
        if (control.channels == 1) {
            control.info.flags |= control_flag::uniform;
        }
        layout_.controls.push_back(std::move(control));
        return static_cast<unsigned>(layout_.controls.size() - 1);
    }

    // Volume is added before mute. Joined elements give one-channel controls; the others take the
    // element's channel count for this direction.
    void addVolumeAndMute(AlsaLine& line, unsigned position, bool playback) {
        const AlsaElement& e = element(position);
        const bool hasVolume = playback ? e.playbackVolume : e.captureVolume;
        const bool hasSwitch = playback ? e.playbackSwitch : e.captureSwitch;
        const unsigned channels = playback ? e.playbackChannels : e.captureChannels;
        if (hasVolume) {
            AlsaControl volume;
            volume.role =
                playback ? AlsaControlRole::playbackVolume : AlsaControlRole::captureVolume;
            volume.element = position;
            volume.channels =
                (playback ? e.playbackVolumeJoined : e.captureVolumeJoined) ? 1 : channels;
            volume.info.type = control_type::volume;
            volume.info.name = e.name + " Volume";
            volume.info.minimum = 0;
            volume.info.maximum = static_cast<std::int32_t>(kFaderMaximum);
            volume.info.steps = kFaderMaximum + 1;
            line.controls.push_back(addControl(std::move(volume)));
        }
        if (hasSwitch) {
            AlsaControl mute;
            mute.role = playback ? AlsaControlRole::playbackMute : AlsaControlRole::captureMute;
            mute.element = position;
            mute.channels =
                (playback ? e.playbackSwitchJoined : e.captureSwitchJoined) ? 1 : channels;
            mute.info.type = control_type::mute;
            mute.info.name = e.name + " Mute";
            mute.info.minimum = 0;
            mute.info.maximum = 1;
            mute.info.steps = 2;
            line.controls.push_back(addControl(std::move(mute)));
        }
    }

    // The short name is the first 15 characters of the name. The control count is left for
    // finishLine.
    AlsaLine sourceLine(std::size_t destination, std::size_t source, const std::string& name,
                        unsigned channels) const {
        AlsaLine line;
        line.info.destination = static_cast<std::uint32_t>(destination);
        line.info.source = static_cast<std::uint32_t>(source);
        line.info.lineId = sourceLineId(destination, source);
        line.info.flags = line_flag::active | line_flag::source;
        line.info.componentType = sourceTypeFromName(name);
        line.info.channels = channels;
        line.info.shortName = name.substr(0, 15);
        line.info.name = name;
        return line;
    }

    AlsaLine destinationLine(std::size_t destination, const std::string& name,
                             std::uint32_t componentType, std::uint32_t targetType,
                             unsigned channels) const {
        AlsaLine line;
        line.info.destination = static_cast<std::uint32_t>(destination);
        line.info.lineId = destinationLineId(destination);
        line.info.flags = line_flag::active;
        line.info.componentType = componentType;
        line.info.target.type = targetType;
        line.info.channels = channels;
        line.info.shortName = name;
        line.info.name = name;
        return line;
    }

    // Must run after a line's last control is added. addBoosts runs it again after inserting a
    // control.
    void finishLine(AlsaLine& line) {
        line.info.controls = static_cast<std::uint32_t>(line.controls.size());
    }

    void buildPlayback() {
        // Without "Master" at index 0 the playback destination has no controls and reports two
        // channels.
        const int master = layout_.findElement("Master", 0);
        const unsigned channels =
            master >= 0 ? element(static_cast<unsigned>(master)).playbackChannels : 2;
        AlsaLine destination =
            destinationLine(AlsaMixerLayout::playbackDestination, "Playback",
                            component_type::speakers, target_type::waveOut, channels);
        if (master >= 0) {
            addVolumeAndMute(destination, static_cast<unsigned>(master), true);
        }
        std::vector<AlsaLine> sources;
        for (unsigned e = 0; e < layout_.elements.size(); ++e) {
            const AlsaElement& candidate = element(e);
            // Boosts are kept off the playback side even when they have a common volume.
            if (static_cast<int>(e) == master || isCaptureBoost(candidate) ||
                !(candidate.playbackVolume || candidate.playbackSwitch)) {
                continue;
            }
            // sources.size() is used as the source number, so numbers run 0, 1, 2 with no gaps.
            AlsaLine line = sourceLine(AlsaMixerLayout::playbackDestination, sources.size(),
                                       candidate.name, candidate.playbackChannels);
            addVolumeAndMute(line, e, true);
            finishLine(line);
            sources.push_back(std::move(line));
        }
        destination.info.connections = static_cast<std::uint32_t>(sources.size());
        finishLine(destination);
        layout_.destinations.push_back(std::move(destination));
        layout_.sources.push_back(std::move(sources));
    }

    void buildRecording() {
        constexpr std::size_t d = AlsaMixerLayout::recordingDestination;
        const int converter = findConverter();
        const unsigned converterChannels =
            converter >= 0 ? element(static_cast<unsigned>(converter)).captureChannels : 2;
        AlsaLine destination = destinationLine(d, "Recording", component_type::waveIn,
                                               target_type::waveIn, converterChannels);
        if (converter >= 0) {
            addVolumeAndMute(destination, static_cast<unsigned>(converter), false);
        }
        std::vector<AlsaLine> sources;
        std::vector<unsigned> switchedSources;
        std::vector<unsigned> switchedElements;
        for (unsigned e = 0; e < layout_.elements.size(); ++e) {
            const AlsaElement& candidate = element(e);
            // Every "Capture" element, at any index, is left out once a converter exists. When
            // findConverter gives -1, "Capture" is handled as an ordinary input and becomes the
            // one recording line.
            const bool converterPart = converter >= 0 && isConverterCapture(candidate);
            if (!(candidate.captureVolume || candidate.captureSwitch) || converterPart ||
                isCaptureBoost(candidate)) {
                continue;
            }
            AlsaLine line =
                sourceLine(d, sources.size(), candidate.name, candidate.captureChannels);
            addVolumeAndMute(line, e, false);
            finishLine(line);
            // Two parallel lists keep each switched line's source number and element position for
            // the switch list below.
            if (candidate.captureSwitch) {
                switchedSources.push_back(static_cast<unsigned>(sources.size()));
                switchedElements.push_back(e);
            }
            sources.push_back(std::move(line));
        }

        std::vector<unsigned> selectors;
        for (unsigned e = 0; e < layout_.elements.size(); ++e) {
            if (choosesCaptureSource(element(e))) {
                selectors.push_back(e);
            }
        }
        // Selectors win. The switch list is built only when no element chooses a capture source.
        if (!selectors.empty()) {
            destination.controls.push_back(addControl(captureSourceMux(selectors, sources)));
        } else if (!switchedSources.empty()) {
            AlsaControl list;
            list.role = AlsaControlRole::captureSwitchList;
            list.info.type = control_type::mixer;
            list.info.flags = control_flag::multiple;
            list.info.name = "Capture Switches";
            // Item i of the list is element switchedElements[i] and carries the id, type and name
            // of that element's line.
            for (std::size_t i = 0; i < switchedSources.size(); ++i) {
                const AlsaLine& line = sources[switchedSources[i]];
                list.itemElements.push_back(switchedElements[i]);
                list.texts.push_back({line.info.lineId, line.info.componentType, line.info.name});
            }
            finishMultiple(list);
            destination.controls.push_back(addControl(std::move(list)));
        }
        // Runs after the mux so that a boost can attach to a line the mux created. The connection
        // count includes every line added up to here.
        addBoosts(sources);
        destination.info.connections = static_cast<std::uint32_t>(sources.size());
        finishLine(destination);
        layout_.destinations.push_back(std::move(destination));
        layout_.sources.push_back(std::move(sources));
    }

    // "Capture", the converter, when there are inputs besides it; alone (the
    // pulse plug-in, some USB cards) it is the one recording line.
    int findConverter() const {
        // Any selector, boost or capture element other than "Capture" counts as another input.
        const bool inputs =
            std::any_of(layout_.elements.begin(), layout_.elements.end(), [](const AlsaElement& e) {
                return choosesCaptureSource(e) || isCaptureBoost(e) ||
                       ((e.captureVolume || e.captureSwitch) && !isConverterCapture(e));
            });
        if (!inputs) {
            return -1;
        }
        for (unsigned e = 0; e < layout_.elements.size(); ++e) {
            if (isConverterCapture(element(e)) && element(e).index == 0) {
                return static_cast<int>(e);
            }
        }
        return -1;
    }

    // One choice over the items of every selector, in the order first seen;
    // items that name no recording line get a line of their own.
    AlsaControl captureSourceMux(const std::vector<unsigned>& selectors,
                                 std::vector<AlsaLine>& sources) {
        constexpr std::size_t d = AlsaMixerLayout::recordingDestination;
        AlsaControl mux;
        mux.role = AlsaControlRole::captureSourceMux;
        // element and name come from the first selector. read also consults only the first
        // selector, while write sets all of them.
        mux.element = selectors.front();
        mux.selectors = selectors;
        mux.info.type = control_type::mux;
        mux.info.flags = control_flag::multiple;
        mux.info.name = element(selectors.front()).name;
        std::vector<std::string> items;
        // Items are merged in first-seen order. Selectors {Mic, Line} and {Line, CD} give Mic,
        // Line, CD, with selectorItems [0, 1, -1] and [-1, 0, 1].
        for (unsigned s : selectors) {
            for (const std::string& item : element(s).sourceNames) {
                if (std::find(items.begin(), items.end(), item) == items.end()) {
                    items.push_back(item);
                }
            }
        }
        for (unsigned s : selectors) {
            const auto& own = element(s).sourceNames;
            std::vector<int> positions;
            for (const std::string& item : items) {
                const auto found = std::find(own.begin(), own.end(), item);
                positions.push_back(found == own.end() ? -1
                                                       : static_cast<int>(found - own.begin()));
            }
            mux.selectorItems.push_back(std::move(positions));
        }
        for (const std::string& item : items) {
            // The match is by exact name against the recording lines already built.
            auto named = std::find_if(sources.begin(), sources.end(),
                                      [&](const AlsaLine& l) { return l.info.name == item; });
            if (named == sources.end()) {
                // A source that only the selector knows: a line without controls of its own.
                sources.push_back(sourceLine(d, sources.size(), item, 2));
                named = sources.end() - 1;
            }
            mux.texts.push_back({named->info.lineId, named->info.componentType, item});
        }
        finishMultiple(mux);
        return mux;
    }

    // A boost is the volume of its input's recording line when that line has
    // none, else a line of its own.
    void addBoosts(std::vector<AlsaLine>& sources) {
        // Each boost is handled in element order, so the first boost for an input claims that
        // input's line if the line has no volume.
        constexpr std::size_t d = AlsaMixerLayout::recordingDestination;
        for (unsigned e = 0; e < layout_.elements.size(); ++e) {
            const AlsaElement& boost = element(e);
            if (!isCaptureBoost(boost)) {
                continue;
            }
            // isCaptureBoost guarantees the name is longer than the suffix, so "Mic Boost" yields
            // "Mic" and never an empty string.
            const std::string input = boost.name.substr(0, boost.name.size() - kBoostSuffix.size());
            auto line = std::find_if(sources.begin(), sources.end(), [&](const AlsaLine& l) {
                // Only a line without its own volume can take the boost; otherwise the boost gets
                // a separate line named after itself.
                return l.info.name == input && !hasVolume(l);
            });
            if (line == sources.end()) {
                sources.push_back(sourceLine(d, sources.size(), boost.name, boost.captureChannels));
                line = sources.end() - 1;
            }
            addBoostVolume(*line, e);
            finishLine(*line);
        }
    }

    bool hasVolume(const AlsaLine& line) const {
        return std::any_of(line.controls.begin(), line.controls.end(), [&](unsigned c) {
            return layout_.controls[c].info.type == control_type::volume;
        });
    }

    void addBoostVolume(AlsaLine& line, unsigned position) {
        const AlsaElement& e = element(position);
        AlsaControl volume;
        volume.role = AlsaControlRole::captureVolume;
        volume.element = position;
        // describeElements marks a common volume as a playback volume and not a capture one, so
        // its joined flag is read from the playback side.
        const bool joined = e.commonVolume ? e.playbackVolumeJoined : e.captureVolumeJoined;
        volume.channels = joined ? 1 : e.captureChannels;
        volume.info.type = control_type::volume;
        volume.info.name = e.name + " Volume";
        volume.info.minimum = 0;
        volume.info.maximum = static_cast<std::int32_t>(kFaderMaximum);
        volume.info.steps = kFaderMaximum + 1;
        // The boost volume is put first among the line's controls.
        line.controls.insert(line.controls.begin(), addControl(std::move(volume)));
    }

    // Multiple-item controls carry one value per item on a single channel. Three texts give
    // minimum 0, maximum 2 and 3 steps.
    static void finishMultiple(AlsaControl& control) {
        control.channels = 1;
        control.info.multipleItems = static_cast<std::uint32_t>(control.texts.size());
        control.info.minimum = 0;
        control.info.maximum = static_cast<std::int32_t>(control.texts.size()) - 1;
        control.info.steps = static_cast<std::uint32_t>(control.texts.size());
    }

    AlsaMixerLayout layout_;
};

}  // namespace

const AlsaControl* AlsaMixerLayout::control(std::uint32_t controlId) const {
    // Ids run from 1 to the number of controls; 0 and any larger id give nullptr.
    if (controlId == 0 || controlId > controls.size()) {
        return nullptr;
    }
    return &controls[controlId - 1];
}

const AlsaLine* AlsaMixerLayout::line(std::uint32_t lineId) const {
    // destinations and sources are indexed in parallel. Each destination is checked before its own
    // source lines.
    for (std::size_t d = 0; d < destinations.size(); ++d) {
        if (destinations[d].info.lineId == lineId) {
            return &destinations[d];
        }
        for (const AlsaLine& source : sources[d]) {
            if (source.info.lineId == lineId) {
                return &source;
            }
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> AlsaMixerLayout::controlsOfElement(unsigned element) const {
    std::vector<std::uint32_t> ids;
    const auto among = [element](const std::vector<unsigned>& elements) {
        return std::find(elements.begin(), elements.end(), element) != elements.end();
    };
    for (const AlsaControl& c : controls) {
        // Switch lists and muxes match through their element lists, and all other controls match
        // through their single element. The result holds control ids, not indexes.
        const bool uses = c.role == AlsaControlRole::captureSwitchList  ? among(c.itemElements)
                          : c.role == AlsaControlRole::captureSourceMux ? among(c.selectors)
                                                                        : c.element == element;
        if (uses) {
            ids.push_back(c.info.controlId);
        }
    }
    return ids;
}

int AlsaMixerLayout::findElement(std::string_view name, unsigned index) const {
    // Returns the first element with that name and index, or -1.
    for (std::size_t e = 0; e < elements.size(); ++e) {
        if (elements[e].name == name && elements[e].index == index) {
            return static_cast<int>(e);
        }
    }
    return -1;
}

bool choosesCaptureSource(const AlsaElement& element) {
    if (element.captureSource) {
        return true;
    }
    // An enum counts as a selector by ALSA's own flag or by its name alone.
    return element.enumerated && (containsWord(element.name, "Capture Source") ||
                                  containsWord(element.name, "Input Source"));
}

bool isCaptureBoost(const AlsaElement& element) {
    const std::string_view name = element.name;
    // A name of exactly " Boost" does not count. A boost must also have a common or capture
    // volume.
    return name.size() > kBoostSuffix.size() && name.ends_with(kBoostSuffix) &&
           (element.commonVolume || element.captureVolume);
}

AlsaMixerLayout buildAlsaMixerLayout(std::vector<AlsaElement> elements) {
    return LayoutBuilder(std::move(elements)).build();
}

// Matches by substring anywhere in the name: "Front Mic" is a microphone, and a name with none of
// the words is undefined.
std::uint32_t sourceTypeFromName(std::string_view name) {
    // Checked in order: "Mic" wins over "Line" in a name like "Line Mic".
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> kWords{{
        {"Mic", component_type::sourceMicrophone},
        {"Line", component_type::sourceLine},
        {"CD", component_type::sourceCompactDisc},
        {"PCM", component_type::sourceWaveOut},
        {"Wave", component_type::sourceWaveOut},
        {"Synth", component_type::sourceSynthesizer},
        {"MIDI", component_type::sourceSynthesizer},
        {"Beep", component_type::sourcePcSpeaker},
        {"Speaker", component_type::sourcePcSpeaker},
        {"Phone", component_type::sourceTelephone},
        {"Aux", component_type::sourceAuxiliary},
        {"IEC958", component_type::sourceDigital},
    }};
    for (const auto& [word, type] : kWords) {
        if (containsWord(name, word)) {
            return type;
        }
    }
    return component_type::sourceUndefined;
}

long faderToElement(std::uint32_t fader, long minimum, long maximum) {
    // A range with no span maps every fader to the minimum.
    if (maximum <= minimum) {
        return minimum;
    }
    const long long span = static_cast<long long>(maximum) - minimum;
    const long long clamped = std::min<long long>(fader, kFaderMaximum);
    // Rounds to the nearest step. For min -40, max 0 and fader 32768: (32768*40 + 32767) / 65535 =
    // 20, so -40 + 20 gives -20. long long keeps fader*span from overflowing.
    return static_cast<long>(minimum + (clamped * span + kFaderMaximum / 2) / kFaderMaximum);
}

std::uint32_t elementToFader(long value, long minimum, long maximum) {
    if (maximum <= minimum) {
        return 0;
    }
    const long long span = static_cast<long long>(maximum) - minimum;
    // Values outside the element's range are clamped first. For value -20 in -40..0 the offset is
    // 20, and (20*65535 + 20) / 40 = 32768, which gives back the fader value from the example
    // above.
    const long long offset =
        std::clamp<long long>(static_cast<long long>(value) - minimum, 0, span);
    return static_cast<std::uint32_t>((offset * kFaderMaximum + span / 2) / span);
}

}  // namespace qv::platform
