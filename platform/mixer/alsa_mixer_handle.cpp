/*
 * Wraps one ALSA simple mixer and turns a layout's control values into element calls and back.
 * open attaches, registers and loads the control device, then reads the card's name and number.
 * describeElements copies each active element's name, index, capabilities and enum item names into
 * elements_. Every later access finds the element again by that name and index. read and write
 * branch on the control's role, using small accessor structs to pick the playback or capture form
 * of each alsa-lib call. Volumes become 0..65535 fader values, mutes are the inverse of switches,
 * and muxes and switch lists hold one flag per item.
 */
#include "platform/mixer/alsa_mixer_handle.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::platform {

namespace {

// Buffer size for one enum item name. Only size - 1 bytes are handed to alsa-lib and the array
// starts zeroed, so the last byte always stays a terminator.
constexpr unsigned kEnumNameLength = 64;

// Mono gives one channel and anything else counts as two, even on surround elements. Write spreads
// the second channel over all the non-left channels.
unsigned channelCount(bool mono) {
    return mono ? 1 : 2;
}

// Channel 0 is the left (or only) channel; channel 1 stands for all the others.
std::vector<snd_mixer_selem_channel_id_t> alsaChannels(snd_mixer_elem_t* elem, bool playback,
                                                       unsigned channel) {
    // Channel 0 is returned without checking that the element has front-left in this direction.
    if (channel == 0) {
        return {SND_MIXER_SCHN_FRONT_LEFT};
    }
    std::vector<snd_mixer_selem_channel_id_t> others;
    // Keeps each channel from front-right up to the last one that the element has in this
    // direction. The result can be empty.
    for (int c = SND_MIXER_SCHN_FRONT_RIGHT; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto id = static_cast<snd_mixer_selem_channel_id_t>(c);
        const bool present = playback ? snd_mixer_selem_has_playback_channel(elem, id)
                                      : snd_mixer_selem_has_capture_channel(elem, id);
        if (present) {
            others.push_back(id);
        }
    }
    return others;
}

// Picks the one ALSA channel to read for a layout channel: front-left when the element has no
// other channel. A mono element asked for channel 1 therefore reports its left value.
snd_mixer_selem_channel_id_t readChannel(snd_mixer_elem_t* elem, bool playback, unsigned channel) {
    const auto channels = alsaChannels(elem, playback, channel);
    // Reads use only the first of the "other" channels, while writes set all of them.
    return channels.empty() ? SND_MIXER_SCHN_FRONT_LEFT : channels.front();
}

// Lets read and write share one code path for both directions. Each method returns alsa-lib's
// result, which is negative on failure.
struct VolumeAccess {
    bool playback;

    int range(snd_mixer_elem_t* e, long& min, long& max) const {
        return playback ? snd_mixer_selem_get_playback_volume_range(e, &min, &max)
                        : snd_mixer_selem_get_capture_volume_range(e, &min, &max);
    }
    int get(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t c, long& v) const {
        return playback ? snd_mixer_selem_get_playback_volume(e, c, &v)
                        : snd_mixer_selem_get_capture_volume(e, c, &v);
    }
    int set(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t c, long v) const {
        return playback ? snd_mixer_selem_set_playback_volume(e, c, v)
                        : snd_mixer_selem_set_capture_volume(e, c, v);
    }
    // Sets every channel to one value. Write uses it for single-channel (joined) controls.
    int setAll(snd_mixer_elem_t* e, long v) const {
        return playback ? snd_mixer_selem_set_playback_volume_all(e, v)
                        : snd_mixer_selem_set_capture_volume_all(e, v);
    }
};

// Same playback/capture dispatch as VolumeAccess, for on/off switches; 1 means on.
struct SwitchAccess {
    bool playback;

    int get(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t c, int& on) const {
        return playback ? snd_mixer_selem_get_playback_switch(e, c, &on)
                        : snd_mixer_selem_get_capture_switch(e, c, &on);
    }
    int set(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t c, int on) const {
        return playback ? snd_mixer_selem_set_playback_switch(e, c, on)
                        : snd_mixer_selem_set_capture_switch(e, c, on);
    }
    int setAll(snd_mixer_elem_t* e, int on) const {
        return playback ? snd_mixer_selem_set_playback_switch_all(e, on)
                        : snd_mixer_selem_set_capture_switch_all(e, on);
    }
};

// Every other role, including the mux and the switch list, is handled as capture.
bool isPlaybackRole(AlsaControlRole role) {
    return role == AlsaControlRole::playbackVolume || role == AlsaControlRole::playbackMute;
}

// Sets a selector, every channel of it (some have one choice per channel).
int selectItem(snd_mixer_elem_t* elem, unsigned item) {
    // A missing element gives -1, so write's OR of results reports an error.
    if (elem == nullptr) {
        return -1;
    }
    // Only this first call's result is returned. The loop below stops at the first channel that
    // returns an error, and those errors do not reach the caller.
    const int failed = snd_mixer_selem_set_enum_item(elem, SND_MIXER_SCHN_MONO, item);
    for (int c = SND_MIXER_SCHN_FRONT_RIGHT; c <= SND_MIXER_SCHN_LAST; ++c) {
        if (snd_mixer_selem_set_enum_item(elem, static_cast<snd_mixer_selem_channel_id_t>(c),
                                          item) < 0) {
            break;
        }
    }
    return failed;
}

// Index into the values of (channel c, item i), as the mixer layer lays them out.
std::size_t valueIndex(const MixerValueRange& range, unsigned channel, unsigned item) {
    // With no items there is one value per channel. Otherwise each channel holds a block of items:
    // with items 3, channel 1 and item 2 the index is 2 + 1*3 = 5.
    return range.items == 0 ? channel : item + std::size_t{channel} * range.items;
}

}  // namespace

std::unique_ptr<AlsaMixerHandle> AlsaMixerHandle::open(const std::string& ctlName) {
    std::unique_ptr<AlsaMixerHandle> handle(new AlsaMixerHandle());
    // mixer_ is reset so that the destructor, which runs when the unique_ptr drops, does not close
    // a handle that failed to open.
    if (snd_mixer_open(&handle->mixer_, 0) < 0) {
        handle->mixer_ = nullptr;
        return nullptr;
    }
    snd_hctl_t* hctl = nullptr;
    // The steps short-circuit in order. On any failure, returning nullptr destroys the handle, and
    // its destructor closes the opened mixer.
    if (snd_mixer_attach(handle->mixer_, ctlName.c_str()) < 0 ||
        snd_mixer_selem_register(handle->mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(handle->mixer_) < 0 ||
        snd_mixer_get_hctl(handle->mixer_, ctlName.c_str(), &hctl) < 0) {
        return nullptr;
    }
    // Non-blocking mode on the control device; handling events then does not wait for new ones.
    snd_hctl_nonblock(hctl, 1);

    snd_ctl_t* ctl = snd_hctl_ctl(hctl);
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    // The card number is taken only for a hardware control device. Plug-in devices keep card_ at
    // -1.
    if (snd_ctl_card_info(ctl, info) == 0) {
        handle->cardName_ = snd_ctl_card_info_get_name(info);
        if (snd_ctl_type(ctl) == SND_CTL_TYPE_HW) {
            handle->card_ = snd_ctl_card_info_get_card(info);
        }
    }
    // The device name stands in when card info fails or reports an empty name.
    if (handle->cardName_.empty()) {
        handle->cardName_ = ctlName;
    }
    handle->describeElements();
    return handle;
}

// Does no attach or load: the mixer must already hold its elements, because describeElements takes
// its snapshot right here. The handle owns the mixer afterwards.
std::unique_ptr<AlsaMixerHandle> AlsaMixerHandle::adopt(snd_mixer_t* mixer,
                                                        const std::string& name) {
    std::unique_ptr<AlsaMixerHandle> handle(new AlsaMixerHandle());
    handle->mixer_ = mixer;
    handle->cardName_ = name;
    handle->describeElements();
    return handle;
}

snd_mixer_elem_t* AlsaMixerHandle::elementHandle(unsigned position) const {
    // Positions are indexes into the snapshot taken at open.
    if (position >= elements_.size()) {
        return nullptr;
    }
    snd_mixer_selem_id_t* id = nullptr;
    // The id lives on the stack and is released when this method returns.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, elements_[position].name.c_str());
    snd_mixer_selem_id_set_index(id, elements_[position].index);
    return snd_mixer_find_selem(mixer_, id);
}

int AlsaMixerHandle::positionOf(snd_mixer_elem_t* elem) const {
    // Only simple elements can match, because positions come from simple-element names.
    if (elem == nullptr || snd_mixer_elem_get_type(elem) != SND_MIXER_ELEM_SIMPLE) {
        return -1;
    }
    const std::string_view name = snd_mixer_selem_get_name(elem);
    const unsigned index = snd_mixer_selem_get_index(elem);
    // Linear search; the first entry with the same name and index wins.
    for (std::size_t p = 0; p < elements_.size(); ++p) {
        if (elements_[p].name == name && elements_[p].index == index) {
            return static_cast<int>(p);
        }
    }
    return -1;
}

AlsaMixerHandle::~AlsaMixerHandle() {
    if (mixer_ != nullptr) {
        snd_mixer_close(mixer_);
    }
}

void AlsaMixerHandle::describeElements() {
    // Inactive elements are skipped entirely. Positions therefore count only the elements that
    // were active at load, and elements that become active later never get one.
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer_); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
        if (!snd_mixer_selem_is_active(elem)) {
            continue;
        }
        AlsaElement e;
        e.name = snd_mixer_selem_get_name(elem);
        e.index = snd_mixer_selem_get_index(elem);
        e.playbackVolume = snd_mixer_selem_has_playback_volume(elem);
        e.commonVolume = snd_mixer_selem_has_common_volume(elem);
        e.playbackSwitch = snd_mixer_selem_has_playback_switch(elem);
        // A common volume or switch serves both directions: show it once, as playback.
        e.captureVolume =
            snd_mixer_selem_has_capture_volume(elem) && !snd_mixer_selem_has_common_volume(elem);
        e.captureSwitch =
            snd_mixer_selem_has_capture_switch(elem) && !snd_mixer_selem_has_common_switch(elem);
        e.playbackChannels = channelCount(snd_mixer_selem_is_playback_mono(elem));
        e.captureChannels = channelCount(snd_mixer_selem_is_capture_mono(elem));
        e.playbackVolumeJoined = snd_mixer_selem_has_playback_volume_joined(elem);
        e.playbackSwitchJoined = snd_mixer_selem_has_playback_switch_joined(elem);
        e.captureVolumeJoined = snd_mixer_selem_has_capture_volume_joined(elem);
        e.captureSwitchJoined = snd_mixer_selem_has_capture_switch_joined(elem);
        // captureSource records whether ALSA marks the enum as a capture source. Layout code also
        // accepts enums whose names mark them as source selectors.
        if (snd_mixer_selem_is_enumerated(elem)) {
            e.enumerated = true;
            e.captureSource = snd_mixer_selem_is_enum_capture(elem);
            // A negative item count from an error skips the loop, leaving sourceNames empty.
            const int items = snd_mixer_selem_get_enum_items(elem);
            for (int i = 0; i < items; ++i) {
                std::array<char, kEnumNameLength> name{};
                if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(i),
                                                       name.size() - 1, name.data()) < 0) {
                    // An empty name is stored on failure so that sourceNames[i] still lines up
                    // with ALSA item number i.
                    name[0] = '\0';
                }
                e.sourceNames.emplace_back(name.data());
            }
        }
        elements_.push_back(std::move(e));
    }
}

void AlsaMixerHandle::takePendingEvents() {
    // Element callbacks run inside this call and may free or replace elements. Any element pointer
    // taken earlier must be looked up again afterwards.
    snd_mixer_handle_events(mixer_);
}

MixerResult AlsaMixerHandle::read(const AlsaControl& control, const MixerValueRange& range,
                                  std::vector<std::uint32_t>& values) {
    // Entries that no case below fills, such as items beyond a selector's list, stay 0.
    values.assign(range.valueCount(), 0);
    const bool playback = isPlaybackRole(control.role);
    switch (control.role) {
        case AlsaControlRole::playbackVolume:
        case AlsaControlRole::captureVolume: {
            snd_mixer_elem_t* elem = elementHandle(control.element);
            const VolumeAccess access{playback};
            long min = 0;
            long max = 0;
            if (elem == nullptr || access.range(elem, min, max) < 0) {
                return mixer_result::error;
            }
            for (unsigned c = 0; c < range.channels; ++c) {
                // A joined control (channels 1) reads its channel 0 for every range channel. With
                // range.channels 2, c = 1 gives own = min(1, 0) = 0.
                const unsigned own = std::min(c, control.channels - 1);
                long value = 0;
                if (access.get(elem, readChannel(elem, playback, own), value) < 0) {
                    return mixer_result::error;
                }
                // Scaled from the element's own min..max range to the 0..65535 fader range.
                values[valueIndex(range, c, 0)] = elementToFader(value, min, max);
            }
            return mixer_result::ok;
        }
        case AlsaControlRole::playbackMute:
        case AlsaControlRole::captureMute: {
            snd_mixer_elem_t* elem = elementHandle(control.element);
            if (elem == nullptr) {
                return mixer_result::error;
            }
            const SwitchAccess access{playback};
            for (unsigned c = 0; c < range.channels; ++c) {
                const unsigned own = std::min(c, control.channels - 1);
                int on = 0;
                if (access.get(elem, readChannel(elem, playback, own), on) < 0) {
                    return mixer_result::error;
                }
                // A switch that is on means not muted, so on is stored as 0 and off as 1.
                values[valueIndex(range, c, 0)] = on ? 0 : 1;
            }
            return mixer_result::ok;
        }
        case AlsaControlRole::captureSourceMux: {
            // The first selector tells; its own item is found among the choice's.
            snd_mixer_elem_t* elem = elementHandle(control.selectors.front());
            unsigned own = 0;
            if (elem == nullptr ||
                snd_mixer_selem_get_enum_item(elem, SND_MIXER_SCHN_MONO, &own) < 0) {
                return mixer_result::error;
            }
            const std::vector<int>& positions = control.selectorItems.front();
            // Every channel gets the same row of flags.
            for (unsigned c = 0; c < range.channels; ++c) {
                for (unsigned i = 0; i < range.items && i < positions.size(); ++i) {
                    values[valueIndex(range, c, i)] = positions[i] == int(own) ? 1 : 0;
                }
            }
            return mixer_result::ok;
        }
        case AlsaControlRole::captureSwitchList: {
            // Each item is the capture switch of its own element, read on front-left and copied to
            // every channel.
            for (unsigned i = 0; i < range.items && i < control.itemElements.size(); ++i) {
                snd_mixer_elem_t* elem = elementHandle(control.itemElements[i]);
                int on = 0;
                if (elem == nullptr ||
                    snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) {
                    return mixer_result::error;
                }
                for (unsigned c = 0; c < range.channels; ++c) {
                    values[valueIndex(range, c, i)] = on ? 1 : 0;
                }
            }
            return mixer_result::ok;
        }
    }
    // Reached only for a role that none of the cases above handles.
    return mixer_result::invalidControl;
}

MixerResult AlsaMixerHandle::write(const AlsaControl& control, const MixerValueRange& range,
                                   const std::vector<std::uint32_t>& values) {
    const bool playback = isPlaybackRole(control.role);
    // Range channels beyond the control's own channels are ignored.
    const unsigned channels = std::min(range.channels, control.channels);
    // alsa-lib results are 0 or negative, so OR-ing them leaves a non-zero value if any call
    // failed.
    int failed = 0;
    switch (control.role) {
        case AlsaControlRole::playbackVolume:
        case AlsaControlRole::captureVolume: {
            snd_mixer_elem_t* elem = elementHandle(control.element);
            const VolumeAccess access{playback};
            long min = 0;
            long max = 0;
            if (elem == nullptr || access.range(elem, min, max) < 0) {
                return mixer_result::error;
            }
            // A single-channel control sets all channels from values[0] alone.
            if (control.channels == 1) {
                failed |= access.setAll(elem, faderToElement(values[0], min, max));
                break;
            }
            for (unsigned c = 0; c < channels; ++c) {
                const long value = faderToElement(values[valueIndex(range, c, 0)], min, max);
                // Channel 0 sets front-left. Channel 1 sets every other channel the element has,
                // so on a 5.1 element the second fader moves the right, rear, center and LFE
                // channels together.
                for (snd_mixer_selem_channel_id_t id : alsaChannels(elem, playback, c)) {
                    failed |= access.set(elem, id, value);
                }
            }
            break;
        }
        case AlsaControlRole::playbackMute:
        case AlsaControlRole::captureMute: {
            snd_mixer_elem_t* elem = elementHandle(control.element);
            if (elem == nullptr) {
                return mixer_result::error;
            }
            const SwitchAccess access{playback};
            if (control.channels == 1) {
                // Value 0 (not muted) turns the switch on.
                failed |= access.setAll(elem, values[0] == 0 ? 1 : 0);
                break;
            }
            for (unsigned c = 0; c < channels; ++c) {
                const int on = values[valueIndex(range, c, 0)] == 0 ? 1 : 0;
                for (snd_mixer_selem_channel_id_t id : alsaChannels(elem, playback, c)) {
                    failed |= access.set(elem, id, on);
                }
            }
            break;
        }
        case AlsaControlRole::captureSourceMux: {
            // The first selected item wins; with none selected nothing changes.
            for (unsigned i = 0; i < range.items; ++i) {
                if (values[valueIndex(range, 0, i)] == 0) {
                    continue;
                }
                for (std::size_t s = 0; s < control.selectors.size(); ++s) {
                    // Each selector gets the item's number in its own list. A selector without
                    // this item (-1) is left unchanged.
                    const int own = control.selectorItems[s][i];
                    if (own >= 0) {
                        failed |= selectItem(elementHandle(control.selectors[s]),
                                             static_cast<unsigned>(own));
                    }
                }
                break;
            }
            break;
        }
        case AlsaControlRole::captureSwitchList: {
            // Each switch element is set from channel 0's flag on all of its channels. A missing
            // element counts as a failure.
            for (unsigned i = 0; i < range.items && i < control.itemElements.size(); ++i) {
                snd_mixer_elem_t* elem = elementHandle(control.itemElements[i]);
                failed |= elem == nullptr ? -1
                                          : snd_mixer_selem_set_capture_switch_all(
                                                elem, values[valueIndex(range, 0, i)] ? 1 : 0);
            }
            break;
        }
    }
    return failed == 0 ? mixer_result::ok : mixer_result::error;
}

}  // namespace qv::platform
