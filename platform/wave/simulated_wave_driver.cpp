/*
 * Simulated sound driver whose devices live in a capture and a playback list of shared Device
 * records, the list index being the device id. Removal only flags a record, so ids stay stable and
 * a device can be restored. open() checks the request and builds the same QueuedWaveStream real
 * drivers use, over a SimulatedWavePort sharing the Device. Device watches register callbacks in a
 * shared Watchers record that add, remove and restore notify; setWatchServerGone ends the current
 * watches.
 */
#include "platform/wave/simulated_wave_driver.h"

#include <algorithm>
#include <map>

#include "platform/wave/queued_wave_stream.h"
#include "platform/wave/simulated_wave_port.h"

namespace platform {

// The watches of one driver. Notices run with the lock held, so a watch that
// is gone (its destructor took the lock) gets none.
struct SimulatedWaveDriver::Watchers {
    std::mutex mutex;
    // Keyed by id so each watch's destructor erases only its own call.
    std::map<int, std::function<void()>> calls;
    int next = 0;
    // Bumped when the simulated server goes away: older watches hear no more.
    int generation = 0;
    bool serverGone = false;

    // Callbacks run with mutex held, so a callback must not create or destroy a watch of this
    // driver, since both take this mutex.
    void notify() {
        std::lock_guard lock(mutex);
        for (auto& [id, call] : calls) {
            call();
        }
    }
};

namespace {

class SimulatedDeviceWatch final : public DeviceWatch {
  public:
    SimulatedDeviceWatch(std::shared_ptr<SimulatedWaveDriver::Watchers> watchers,
                         std::function<void()> changed)
        : watchers_(std::move(watchers)) {
        // id and generation are taken under the lock, so the watch is stamped with the generation
        // its call was registered in.
        std::lock_guard lock(watchers_->mutex);
        id_ = watchers_->next++;
        generation_ = watchers_->generation;
        watchers_->calls.emplace(id_, std::move(changed));
    }
    ~SimulatedDeviceWatch() override {
        std::lock_guard lock(watchers_->mutex);
        watchers_->calls.erase(id_);
    }
    bool watching() const override {
        std::lock_guard lock(watchers_->mutex);
        // False once the server went away after this watch was made; watches made later compare
        // equal.
        return generation_ == watchers_->generation;
    }

  private:
    const std::shared_ptr<SimulatedWaveDriver::Watchers> watchers_;
    int id_ = 0;
    int generation_ = 0;
};

}  // namespace

SimulatedWaveDriver::SimulatedWaveDriver() : watchers_(std::make_shared<Watchers>()) {}
SimulatedWaveDriver::~SimulatedWaveDriver() = default;

std::unique_ptr<DeviceWatch> SimulatedWaveDriver::watchDevices(std::function<void()> changed) {
    {
        std::lock_guard lock(watchers_->mutex);
        // No watch can be made while the server is gone.
        if (watchers_->serverGone) {
            return nullptr;
        }
    }
    return std::make_unique<SimulatedDeviceWatch>(watchers_, std::move(changed));
}

void SimulatedWaveDriver::setWatchServerGone(bool gone) {
    std::lock_guard lock(watchers_->mutex);
    // Only the change from present to gone bumps the generation; setting gone again does nothing
    // more, and clearing it revives no old watch.
    if (gone && !watchers_->serverGone) {
        ++watchers_->generation;
        watchers_->calls.clear();  // their notices end with the server
    }
    watchers_->serverGone = gone;
}

std::string SimulatedWaveDriver::deviceName(WaveDirection direction, int deviceId) {
    if (deviceId == WAVE_MAPPER) {
        return {};
    }
    MmResult result = MMSYSERR_NOERROR;
    const auto device = find(direction, deviceId, result);
    // find fails with MMSYSERR_NODRIVER for a removed device, which still gets its name;
    // MMSYSERR_BADDEVICEID gives an empty name.
    if (!device && result != MMSYSERR_NODRIVER) {
        return {};  // no such index (a removed device keeps its name)
    }
    std::lock_guard lock(mutex_);
    const auto& list = direction == WaveDirection::capture ? capture_ : playback_;
    const std::string& own = list[deviceId]->config.deviceName;
    if (!own.empty()) {
        return own;
    }
    // For example capture device 0 without its own name is "simulated-capture-0".
    return std::string(direction == WaveDirection::capture ? "simulated-capture-"
                                                           : "simulated-playback-") +
           std::to_string(deviceId);
}

// The id is the new index: the third capture device added gets 2. A config without a signal gets
// silence.
int SimulatedWaveDriver::addDevice(WaveDirection direction, SimulatedDeviceConfig config) {
    auto device = std::make_shared<Device>();
    device->direction = direction;
    if (!config.signal) {
        config.signal = makeSilence();
    }
    device->config = std::move(config);
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        auto& list = direction == WaveDirection::capture ? capture_ : playback_;
        list.push_back(std::move(device));
        id = static_cast<int>(list.size()) - 1;
    }
    // Watches are notified after mutex_ is released.
    watchers_->notify();
    return id;
}

void SimulatedWaveDriver::removeDevice(WaveDirection direction, int deviceId) {
    MmResult result = MMSYSERR_NOERROR;
    // find skips removed devices, so a second removal notifies no one.
    if (auto device = find(direction, deviceId, result)) {
        device->removed = true;
        watchers_->notify();
    }
}

void SimulatedWaveDriver::restoreDevice(WaveDirection direction, int deviceId) {
    {
        std::lock_guard lock(mutex_);
        const auto& list = direction == WaveDirection::capture ? capture_ : playback_;
        // find is not used because it refuses removed devices; WAVE_MAPPER stands for index 0, and
        // watches are notified even if the device was never removed.
        const int index = deviceId == WAVE_MAPPER ? 0 : deviceId;
        if (index < 0 || index >= static_cast<int>(list.size())) {
            return;
        }
        list[index]->removed = false;
    }
    watchers_->notify();
}

void SimulatedHang::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void SimulatedHang::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
}

// Blocks the caller while hold() is in force, until release().
void SimulatedHang::waitWhileHeld() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_; });
}

std::vector<PlayedBuffer> SimulatedWaveDriver::played(int deviceId) const {
    MmResult result = MMSYSERR_NOERROR;
    auto device = find(WaveDirection::playback, deviceId, result);
    if (!device) {
        return {};
    }
    // A copy taken under playedMutex; an unknown or removed device gives an empty list.
    std::lock_guard lock(device->playedMutex);
    return device->played;
}

int SimulatedWaveDriver::deviceCount(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    return static_cast<int>((direction == WaveDirection::capture ? capture_ : playback_).size());
}

std::shared_ptr<SimulatedWaveDriver::Device> SimulatedWaveDriver::find(WaveDirection direction,
                                                                       int deviceId,
                                                                       MmResult& result) const {
    std::lock_guard lock(mutex_);
    const auto& list = direction == WaveDirection::capture ? capture_ : playback_;
    // WAVE_MAPPER means index 0; an empty list gives MMSYSERR_NODRIVER, an id out of range
    // MMSYSERR_BADDEVICEID, a removed device MMSYSERR_NODRIVER.
    if (deviceId == WAVE_MAPPER && list.empty()) {
        result = MMSYSERR_NODRIVER;
        return nullptr;
    }
    const int index = deviceId == WAVE_MAPPER ? 0 : deviceId;
    if (index < 0 || index >= static_cast<int>(list.size())) {
        result = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (list[index]->removed) {
        result = MMSYSERR_NODRIVER;
        return nullptr;
    }
    result = MMSYSERR_NOERROR;
    return list[index];
}

MmResult SimulatedWaveDriver::deviceCaps(WaveDirection direction, int deviceId,
                                         WaveDeviceCaps& caps) {
    MmResult result = MMSYSERR_NOERROR;
    const auto device = find(direction, deviceId, result);
    if (!device) {
        return result;
    }
    caps = {};
    caps.productName =
        cutProductName(deviceId == WAVE_MAPPER ? "Simulated default device" : device->config.name);
    caps.formats = 0xFFFFF;
    caps.channels = 2;
    // Support flags are reported for playback devices only.
    caps.support = direction == WaveDirection::playback ? device->config.support : 0;
    return MMSYSERR_NOERROR;
}

MmResult SimulatedWaveDriver::open(const WaveOpenRequest& request,
                                   std::unique_ptr<WaveStream>& stream) {
    stream.reset();
    MmResult result = MMSYSERR_NOERROR;
    const auto device = find(request.direction, request.deviceId, result);
    if (!device) {
        return result;
    }
    const auto& rates = device->config.rates;
    // An empty rate list accepts any rate the format check passes.
    if (!request.format.isCarried() ||
        (!rates.empty() &&
         std::find(rates.begin(), rates.end(), request.format.samplesPerSec) == rates.end())) {
        return WAVERR_BADFORMAT;
    }
    // A query ends after the format checks, without claiming the device.
    if (request.flags & WAVE_FORMAT_QUERY) {
        return MMSYSERR_NOERROR;
    }
    if (device->config.openResult != MMSYSERR_NOERROR) {
        return device->config.openResult;
    }
    // inUse is claimed atomically, so a second open of the same device gets MMSYSERR_ALLOCATED.
    if (device->inUse.exchange(true)) {
        return MMSYSERR_ALLOCATED;
    }
    stream = std::make_unique<QueuedWaveStream>(
        request.direction, request.format, request.callback,
        std::make_unique<SimulatedWavePort>(device, request.format), device->config.faults);
    return MMSYSERR_NOERROR;
}

}  // namespace platform
