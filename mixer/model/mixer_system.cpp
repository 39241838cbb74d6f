/*
 * unaMsMixerSystem keeps one unaMsMixerDevice per mixer the driver reports and treats one of them
 * as selected at a time. Every line, control, volume, mute and recording-source query goes through
 * that selected device, so enumDevices and then selectMixer must run before the queries return
 * anything. With nothing selected, queries give an empty name, 0, -1, null or false. Lines are
 * addressed as (destination, source), and a source of -1 means the destination line itself. The
 * recording selector is a list control on the recording destination whose items' param1 holds a
 * source's lineId. getWaveDeviceIndex matches the selected mixer to a capture device by comparing
 * the mixer IDs the driver reports for each.
 */
#include "mixer/model/mixer_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/mixer/system_mixer_driver.h"

using namespace qv::platform;

namespace {

// Top of the percent scale: a fader's minimum..maximum maps to 0..kMaxPercent.
constexpr unsigned kMaxPercent = 100;

// List-class controls on the recording destination act as the source selector; their items' param1
// is compared with source line IDs.
bool isListControl(const unaMsMixerControl& control) {
    return control.controlClass() == control_class::list;
}

}  // namespace

// Uses the platform's own driver from makeSystemMixerDriver.
unaMsMixerSystem::unaMsMixerSystem(bool enumOnCreate)
    : unaMsMixerSystem(enumOnCreate, makeSystemMixerDriver()) {}

unaMsMixerSystem::unaMsMixerSystem(bool enumOnCreate, std::shared_ptr<MixerDriver> driver)
    : enumOnCreate_(enumOnCreate), driver_(std::move(driver)) {
    // Without enumeration the device list stays empty and isEnumerated stays false until
    // enumDevices is called.
    if (enumOnCreate_) {
        enumDevices();
    }
}

// Deactivates the selected device first, so it is not left active while the devices it belongs to
// are destroyed.
unaMsMixerSystem::~unaMsMixerSystem() {
    selectMixer(-1);
    devices_.clear();
}

void unaMsMixerSystem::enumDevices() {
    // The selection points into the list being rebuilt.
    selectMixer(-1);
    devices_.clear();
    // Each index 0..count-1 becomes a device holding a reference to this system; a count of 0
    // leaves the list empty but still marks it enumerated.
    const unsigned count = driver_->mixerCount();
    for (unsigned index = 0; index < count; ++index) {
        devices_.push_back(std::make_unique<unaMsMixerDevice>(*this, index));
    }
    enumerated_ = true;
}

// An out-of-range index gives null rather than failing.
unaMsMixerDevice* unaMsMixerSystem::getMixer(unsigned index) const {
    return index < devices_.size() ? devices_[index].get() : nullptr;
}

// The current mixer is deactivated even when the new index is invalid, so selectMixer(-1) just
// closes it. The callback reaches a device only for a valid index; otherwise it is dropped.
bool unaMsMixerSystem::selectMixer(int index, MixerChangeCallback callback) {
    if (selected_ != nullptr) {
        selected_->setMixerActive(false);
        selected_ = nullptr;
    }
    // The sign check comes before the unsigned cast, so a negative index cannot wrap to a large
    // one.
    if (index >= 0 && static_cast<unsigned>(index) < devices_.size()) {
        selected_ = devices_[static_cast<unsigned>(index)].get();
        selected_->setChangeCallback(std::move(callback));
        selected_->setMixerActive(true);
    }
    return selected_ != nullptr;
}

std::string unaMsMixerSystem::getMixerName() const {
    return selected_ == nullptr ? std::string() : selected_->caps().productName;
}

unsigned unaMsMixerSystem::getDestinationCount() const {
    return selected_ == nullptr ? 0 : selected_->getLineCount();
}

// Steps 1-3 of the search: by component type, then the second-choice type, then target.
int unaMsMixerSystem::findDestination(bool forPlayback) const {
    // Callers must have a selected mixer; getDestinationIndex checks this before calling.
    const unaMsMixerLine* line = selected_->findLineByComponentType(
        forPlayback ? component_type::speakers : component_type::waveIn);
    if (line == nullptr) {
        line = selected_->findLineByComponentType(forPlayback ? component_type::headphones
                                                              : component_type::destinationLine);
    }
    if (line == nullptr) {
        line = selected_->findLineByTargetType(forPlayback ? target_type::waveOut
                                                           : target_type::waveIn);
    }
    // Returns the destination number from the line's record, not the position at which the search
    // found it.
    return line == nullptr ? -1 : static_cast<int>(line->record().destination);
}

int unaMsMixerSystem::getDestinationIndex(bool forPlayback) const {
    if (selected_ == nullptr) {
        return -1;
    }
    const int found = findDestination(forPlayback);
    if (found >= 0) {
        return found;
    }
    // Neither type found: take the destination the other direction leaves free.
    const int other = findDestination(!forPlayback);
    // Example: recording not found and playback found at 2 gives recording 0. Playback found at 0
    // gives recording 1 when count >= 2. With neither found, playback takes 0 and recording takes
    // 1, or -1 when there are too few lines.
    const unsigned count = selected_->getLineCount();
    if (other > 0) {
        return 0;
    }
    if (other == 0) {
        return count >= 2 ? 1 : -1;
    }
    if (forPlayback) {
        return count >= 1 ? 0 : -1;
    }
    return count >= 2 ? 1 : -1;
}

std::string unaMsMixerSystem::getDestinationName(int destination) const {
    return getLineName(destination, -1);
}

unsigned unaMsMixerSystem::getSourceCount(int destination) const {
    const unaMsMixerLine* line = getLine(destination, -1);
    return line == nullptr ? 0 : line->getSourceLineCount();
}

// A negative destination or no selected mixer gives null; a negative source returns the
// destination line itself.
unaMsMixerLine* unaMsMixerSystem::getLine(int destination, int source) const {
    if (selected_ == nullptr || destination < 0) {
        return nullptr;
    }
    unaMsMixerLine* line = selected_->getLine(static_cast<unsigned>(destination));
    if (line == nullptr || source < 0) {
        return line;
    }
    return line->getSourceLine(static_cast<unsigned>(source));
}

std::string unaMsMixerSystem::getLineName(int destination, int source) const {
    const unaMsMixerLine* line = getLine(destination, source);
    return line == nullptr ? std::string() : line->record().name;
}

unaMsMixerControl* unaMsMixerSystem::findControl(int destination, int source,
                                                 std::uint32_t controlType,
                                                 std::uint32_t controlClass) const {
    const unaMsMixerLine* line = getLine(destination, source);
    if (line == nullptr) {
        return nullptr;
    }
    // The first control in the line's order that matches both class and type wins.
    for (unsigned i = 0; i < line->getControlCount(); ++i) {
        unaMsMixerControl* control = line->getControl(i);
        if (control->controlClass() == controlClass && control->controlType() == controlType) {
            return control;
        }
    }
    return nullptr;
}

int unaMsMixerSystem::findSourceByType(int destination, std::uint32_t componentType) const {
    const unaMsMixerLine* line = getLine(destination, -1);
    if (line == nullptr) {
        return -1;
    }
    int best = -1;
    unsigned bestControls = 0;
    // Among sources of the wanted type, the one with the most controls wins, and ties keep the
    // earlier one. Example: microphones at 1 (2 controls) and 3 (4 controls) give 3.
    for (unsigned s = 0; s < line->getSourceLineCount(); ++s) {
        const unaMsMixerLine* source = line->getSourceLine(s);
        if (source->record().componentType != componentType) {
            continue;
        }
        if (best < 0 || source->getControlCount() > bestControls) {
            best = static_cast<int>(s);
            bestControls = source->getControlCount();
        }
    }
    return best;
}

std::int64_t unaMsMixerSystem::getVolumeControlId(int destination, int source) const {
    const unaMsMixerControl* control =
        findControl(destination, source, control_type::volume, control_class::fader);
    // -1 marks a missing control; the ID is returned widened to 64 bits.
    return control == nullptr ? std::int64_t{-1} : std::int64_t{control->controlId()};
}

std::int64_t unaMsMixerSystem::getMuteControlId(int destination, int source) const {
    const unaMsMixerControl* control =
        findControl(destination, source, control_type::mute, control_class::switchClass);
    return control == nullptr ? std::int64_t{-1} : std::int64_t{control->controlId()};
}

int unaMsMixerSystem::getLineVolume(int destination, int source) const {
    unaMsMixerControl* control =
        findControl(destination, source, control_type::volume, control_class::fader);
    if (control == nullptr) {
        return -1;
    }
    const std::int64_t minimum = control->record().minimum;
    // A maximum below the minimum is treated as equal to it, so the range is 0 and the result is
    // 0.
    const std::int64_t maximum = std::max<std::int64_t>(control->record().maximum, minimum);
    const std::int64_t range = maximum - minimum;
    // Values of a control whose bounds go below zero are signed.
    auto asNumber = [minimum](std::uint32_t value) -> std::int64_t {
        // For signed controls the bits are reinterpreted as int32, so 0xFFFFFFF6 reads as -10.
        return minimum < 0 ? static_cast<std::int32_t>(value) : static_cast<std::int64_t>(value);
    };
    // A one-channel control reads channel 0 twice, so the average equals that channel.
    const int secondChannel = control->detailsChannels() > 1 ? 1 : 0;
    const std::int64_t left = asNumber(control->getUnsigned(0, 0));
    const std::int64_t right = asNumber(control->getUnsigned(secondChannel, 0));
    // Example: min 0, max 65535, left 65535, right 32768 gives average 49151, which maps to
    // lround(74.9996...) = 75.
    const std::int64_t average = (left + right) >> 1;
    // A value at or below the minimum reads as 0 percent.
    if (range <= 0 || average <= minimum) {
        return 0;
    }
    return static_cast<int>(std::lround(static_cast<double>(average - minimum) * kMaxPercent /
                                        static_cast<double>(range)));
}

bool unaMsMixerSystem::setLineVolume(int destination, int source, int percent) const {
    unaMsMixerControl* control =
        findControl(destination, source, control_type::volume, control_class::fader);
    if (control == nullptr) {
        return false;
    }
    const std::int64_t minimum = control->record().minimum;
    const std::int64_t maximum = std::max<std::int64_t>(control->record().maximum, minimum);
    const std::int64_t range = maximum - minimum;
    // Whole steps per percent: with min 0 and max 65535 the step is 655, so 50% writes 32750 and
    // 100% writes 65500, not the maximum.
    const std::int64_t step = range / kMaxPercent;
    const std::int64_t clamped = std::clamp<std::int64_t>(percent, 0, kMaxPercent);
    // A range narrower than 100 has no whole step per percent: scale it instead
    // of always writing the minimum.
    const std::int64_t offset =
        step != 0 ? step * clamped : (range * clamped + kMaxPercent / 2) / kMaxPercent;
    // A negative result is stored as its uint32 bit pattern, the form asNumber reads back.
    const auto value = static_cast<std::uint32_t>(offset + minimum);
    control->setUnsigned(value, 0, 0);
    // Only the first two channels get the value, and both get the same one.
    if (control->detailsChannels() > 1) {
        control->setUnsigned(value, 1, 0);
    }
    return true;
}

bool unaMsMixerSystem::getLineMute(int destination, int source) const {
    unaMsMixerControl* control =
        findControl(destination, source, control_type::mute, control_class::switchClass);
    // A line without a mute control reads as muted.
    return control == nullptr ? true : control->getBool(0, 0);
}

bool unaMsMixerSystem::setLineMute(int destination, int source, bool muted) const {
    unaMsMixerControl* control =
        findControl(destination, source, control_type::mute, control_class::switchClass);
    if (control == nullptr) {
        return false;
    }
    control->setBool(muted, -1, 0);
    return true;
}

int unaMsMixerSystem::getRecordingSource() const {
    const int recording = getDestinationIndex(false);
    const unaMsMixerLine* line = getLine(recording, -1);
    if (line == nullptr) {
        return -1;
    }
    // Scans every list control. The first selected item whose param1 equals a source's lineId
    // gives that source's position.
    for (unsigned c = 0; c < line->getControlCount(); ++c) {
        unaMsMixerControl* control = line->getControl(c);
        if (!isListControl(*control)) {
            continue;
        }
        for (std::uint32_t j = 0; j < control->itemCount(); ++j) {
            // Items that are not set are not the current choice.
            if (!control->getBool(0, static_cast<int>(j))) {
                continue;
            }
            const MixerListText* item = control->getListItem(0, static_cast<int>(j));
            if (item == nullptr) {
                continue;
            }
            for (unsigned s = 0; s < line->getSourceLineCount(); ++s) {
                if (line->getSourceLine(s)->record().lineId == item->param1) {
                    return static_cast<int>(s);
                }
            }
        }
    }
    return -1;
}

bool unaMsMixerSystem::setRecordingSource(int source) const {
    const int recording = getDestinationIndex(false);
    const unaMsMixerLine* line = getLine(recording, -1);
    // A negative source is rejected here because getLine(recording, -1) would return the
    // destination itself.
    const unaMsMixerLine* chosen = source < 0 ? nullptr : getLine(recording, source);
    if (line == nullptr || chosen == nullptr) {
        return false;
    }
    for (unsigned c = 0; c < line->getControlCount(); ++c) {
        unaMsMixerControl* control = line->getControl(c);
        if (!isListControl(*control)) {
            continue;
        }
        for (std::uint32_t j = 0; j < control->itemCount(); ++j) {
            // Marks the first item of a list control that names the chosen line; it returns false
            // when no list control has such an item.
            const MixerListText* item = control->getListItem(0, static_cast<int>(j));
            if (item != nullptr && item->param1 == chosen->record().lineId) {
                control->setBool(true, 0, static_cast<int>(j));
                return true;
            }
        }
    }
    return false;
}

bool unaMsMixerSystem::hasRecordingSourceChoice() const {
    const unaMsMixerLine* line = getLine(getDestinationIndex(false), -1);
    if (line == nullptr) {
        return false;
    }
    for (unsigned c = 0; c < line->getControlCount(); ++c) {
        // Any list control on the recording destination counts as a choice.
        if (isListControl(*line->getControl(c))) {
            return true;
        }
    }
    return false;
}

int unaMsMixerSystem::getWaveDeviceIndex() const {
    if (selected_ == nullptr) {
        // Distinct codes: -2 means no mixer is selected; -3 means the mixer ID query failed or no
        // capture device shares the ID.
        return -2;
    }
    unsigned mixerId = 0;
    if (!unaMsMixerObject::mixerCallSucceeded(
            driver_->mixerIdOfMixer(selected_->deviceIndex(), mixerId))) {
        return -3;
    }
    const unsigned count = driver_->captureDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        unsigned captureMixerId = 0;
        // Capture devices whose mixer ID query fails are skipped; the first one with a matching ID
        // wins.
        if (unaMsMixerObject::mixerCallSucceeded(
                driver_->mixerIdOfCaptureDevice(i, captureMixerId)) &&
            captureMixerId == mixerId) {
            return static_cast<int>(i);
        }
    }
    return -3;
}

bool unaMsMixerSystem::canForceMicrophone() const {
    const int recording = getDestinationIndex(false);
    // Needs a recording destination with at least one source of microphone component type.
    return recording >= 0 && findSourceByType(recording, kMicrophoneType) >= 0;
}
