/*
 * AlsaMixerDevice opens one ALSA control device, builds its layout and records every control's
 * current values. It then registers mixer and element callbacks, giving each element a tag of
 * (device, position). Events are processed only under mutex_, inside read, write and takeEvents.
 * The callbacks they trigger compare each control of the affected element with its last values and
 * post the changed control IDs to every watcher. As a result, a watcher hears of a change no later
 * than the next query reads it.
 */
#include "platform/mixer/alsa_mixer_device.h"

#include <poll.h>

#include <algorithm>

#include "platform/mixer/alsa_mixer_watcher.h"

namespace qv::platform {

std::unique_ptr<AlsaMixerDevice> AlsaMixerDevice::open(const std::string& ctlName) {
    auto handle = AlsaMixerHandle::open(ctlName);
    // Gives null when the handle cannot be opened.
    return handle ? open(std::move(handle), ctlName) : nullptr;
}

std::unique_ptr<AlsaMixerDevice> AlsaMixerDevice::open(std::unique_ptr<AlsaMixerHandle> handle,
                                                       const std::string& ctlName) {
    std::unique_ptr<AlsaMixerDevice> device(new AlsaMixerDevice());
    device->handle_ = std::move(handle);
    device->ctlName_ = ctlName;
    device->card_ = device->handle_->card();
    device->name_ = device->handle_->cardName();
    device->layout_ = buildAlsaMixerLayout(device->handle_->elements());

    // Records each control's values first, so the first event reports only changes made after
    // open. A failed read leaves no entry.
    for (const AlsaControl& control : device->layout_.controls) {
        device->valuesChanged(control);
    }
    const unsigned count = static_cast<unsigned>(device->handle_->elements().size());
    device->tags_.reserve(count);  // the callbacks hold pointers into it
    // One tag per element position at open; elements that appear later get none.
    for (unsigned position = 0; position < count; ++position) {
        device->tags_.push_back({device.get(), position});
    }
    snd_mixer_t* mixer = device->handle_->mixer();
    // The mixer callback recovers the device from this private pointer.
    snd_mixer_set_callback_private(mixer, device.get());
    snd_mixer_set_callback(mixer, &AlsaMixerDevice::onMixerEvent);
    for (unsigned position = 0; position < count; ++position) {
        device->watchElement(device->handle_->elementHandle(position));
    }
    return device;
}

void AlsaMixerDevice::watchElement(snd_mixer_elem_t* elem) {
    // positionOf maps an element handle to its place in the list taken at open; unknown elements
    // give a negative value.
    const int position = handle_->positionOf(elem);
    if (position < 0) {
        return;  // an element that came after open: not in the layout
    }
    snd_mixer_elem_set_callback_private(elem, &tags_[static_cast<std::size_t>(position)]);
    snd_mixer_elem_set_callback(elem, &AlsaMixerDevice::onElementEvent);
}

int AlsaMixerDevice::onMixerEvent(snd_mixer_t* mixer, unsigned int mask, snd_mixer_elem_t* elem) {
    // Only ADD with an element acts: the element gets the element callback, and when it is in the
    // layout its controls are compared so watchers hear of the values it brings. Every event
    // returns 0.
    if ((mask & SND_CTL_EVENT_MASK_ADD) != 0 && elem != nullptr) {
        auto* device = static_cast<AlsaMixerDevice*>(snd_mixer_get_callback_private(mixer));
        device->watchElement(elem);
        const int position = device->handle_->positionOf(elem);
        if (position >= 0) {
            device->noteChange(static_cast<unsigned>(position));
        }
    }
    return 0;
}

AlsaMixerDevice::~AlsaMixerDevice() = default;

MixerResult AlsaMixerDevice::read(const AlsaControl& control, const MixerValueRange& range,
                                  std::vector<std::uint32_t>& values) {
    std::lock_guard lock(mutex_);
    // Pending events are processed first, so lastValues_ and the watchers are brought up to date
    // before the query, under the same lock.
    handle_->takePendingEvents();
    return handle_->read(control, range, values);
}

MixerResult AlsaMixerDevice::write(const AlsaControl& control, const MixerValueRange& range,
                                   const std::vector<std::uint32_t>& values) {
    std::lock_guard lock(mutex_);
    handle_->takePendingEvents();
    return handle_->write(control, range, values);
}

bool AlsaMixerDevice::pollDescriptors(std::vector<pollfd>& fds) {
    std::lock_guard lock(mutex_);
    const int count = snd_mixer_poll_descriptors_count(handle_->mixer());
    // A negative descriptor count is reported as a gone device.
    if (count < 0) {
        return false;
    }
    fds.assign(static_cast<std::size_t>(count), pollfd{});
    return snd_mixer_poll_descriptors(handle_->mixer(), fds.data(), static_cast<unsigned>(count)) >=
           0;
}

bool AlsaMixerDevice::takeEvents(std::vector<pollfd>& fds) {
    std::lock_guard lock(mutex_);
    if (fds.empty()) {
        return true;  // a mixer of no control device: its events come as they are made
    }
    unsigned short revents = 0;
    if (snd_mixer_poll_descriptors_revents(handle_->mixer(), fds.data(),
                                           static_cast<unsigned>(fds.size()), &revents) < 0 ||
        (revents & (POLLERR | POLLNVAL | POLLHUP)) != 0) {
        return false;
    }
    if ((revents & POLLIN) != 0) {
        handle_->takePendingEvents();
    }
    return true;
}

void AlsaMixerDevice::addWatcher(AlsaMixerWatcher* watcher) {
    std::lock_guard lock(mutex_);
    watchers_.push_back(watcher);
}

void AlsaMixerDevice::removeWatcher(AlsaMixerWatcher* watcher) {
    std::lock_guard lock(mutex_);
    // Removes every entry for this watcher.
    std::erase(watchers_, watcher);
}

int AlsaMixerDevice::onElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
    // REMOVE: alsa-lib frees the element after this; its controls read as
    // failures until one of that name comes again (ADD).
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
        return 0;
    }
    // Only VALUE or INFO events lead to a comparison; elements without a tag are ignored.
    if ((mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO)) != 0) {
        const auto* tag = static_cast<const ElementTag*>(snd_mixer_elem_get_callback_private(elem));
        if (tag != nullptr) {
            tag->device->noteChange(tag->position);
        }
    }
    return 0;
}

void AlsaMixerDevice::noteChange(unsigned position) {
    // An element event does not say what changed: compare each of its controls.
    std::vector<std::uint32_t> changed;
    // Example: an element with two controls where only the volume moved posts just that volume's
    // ID.
    for (std::uint32_t id : layout_.controlsOfElement(position)) {
        if (valuesChanged(*layout_.control(id))) {
            changed.push_back(id);
        }
    }
    if (changed.empty()) {
        return;
    }
    // Every watcher gets the same list while the lock is held.
    for (AlsaMixerWatcher* watcher : watchers_) {
        watcher->post(changed);
    }
}

bool AlsaMixerDevice::valuesChanged(const AlsaControl& control) {
    const MixerValueRange range{control.info.controlId, control.channels,
                                control.info.multipleItems};
    std::vector<std::uint32_t> values;
    if (handle_->read(control, range, values) != mixer_result::ok) {
        return false;
    }
    // The first successful read creates an empty entry, so any non-empty values count as a change.
    std::vector<std::uint32_t>& last = lastValues_[control.info.controlId];
    if (values == last) {
        return false;
    }
    last = std::move(values);
    return true;
}

}  // namespace qv::platform
