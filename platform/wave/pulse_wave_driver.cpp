/*
 * Implements the WaveDriver on a PulseAudio-protocol server. One device list is cached for each
 * direction, and each list is read over a short-lived connection. deviceCount rereads the list,
 * while deviceCaps, deviceName and findDevice read it only if it was never read. All of these run
 * under mutex_, which guards scanned_ and lists_. open turns an index into the server's device
 * name, answers format queries by connecting once, and otherwise wraps a PulseWavePort in a
 * QueuedWaveStream. Failure reasons go into the shared PulseReasons, keyed by result code, so
 * errorText can add them.
 */
#include "platform/wave/pulse_wave_driver.h"

#include "platform/wave/pulse_device_watch.h"
#include "platform/wave/pulse_wave_port.h"
#include "platform/wave/queued_wave_stream.h"

namespace platform {
namespace {

constexpr auto kListTimeout = std::chrono::seconds(2);

// Capture uses slot 0; every other direction uses slot 1.
int slot(WaveDirection direction) {
    return direction == WaveDirection::capture ? 0 : 1;
}

}  // namespace

const std::vector<PulseDeviceEntry>& PulseWaveDriver::listFor(WaveDirection direction, bool fresh) {
    const int i = slot(direction);
    if (fresh || !scanned_[i]) {
        // Set before reading, so a failed read also counts as scanned and leaves an empty list
        // until the next deviceCount.
        scanned_[i] = true;
        std::string reason;
        std::vector<PulseDeviceEntry> devices;
        auto connection = PulseConnection::connect("quillanvero devices", kListTimeout, reason);
        if (connection && readPulseDevices(*connection, direction, devices, reason)) {
            lists_[i] = std::move(devices);
        } else {
            // A failed read yields zero devices rather than an error, and the reason is kept under
            // MMSYSERR_NODRIVER.
            lists_[i].clear();
            reasons_->set(MMSYSERR_NODRIVER, reason);
        }
    }
    return lists_[i];
}

int PulseWaveDriver::deviceCount(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    // Rereading here means indexes given out after a count refer to the list that count saw.
    return static_cast<int>(listFor(direction, true).size());
}

MmResult PulseWaveDriver::deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) {
    std::lock_guard lock(mutex_);
    std::string productName;
    // The default device never touches the list, so it works even when the list is empty.
    if (deviceId == WAVE_MAPPER) {
        productName = "Default device";
    } else {
        const auto& list = listFor(direction, false);
        if (deviceId < 0 || deviceId >= static_cast<int>(list.size())) {
            return MMSYSERR_BADDEVICEID;
        }
        productName = list[deviceId].description;
    }
    caps = {};
    caps.productName = cutProductName(productName);
    caps.formats = 0xFFFFF;  // the server converts any standard format
    caps.channels = 2;
    return MMSYSERR_NOERROR;
}

// Out-of-range ids give an empty name, which open treats as a bad id.
std::string PulseWaveDriver::deviceName(WaveDirection direction, int deviceId) {
    std::lock_guard lock(mutex_);
    const auto& list = listFor(direction, false);
    if (deviceId < 0 || deviceId >= static_cast<int>(list.size())) {
        return {};
    }
    return list[deviceId].name;
}

std::optional<int> PulseWaveDriver::findDevice(WaveDirection direction, const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto& list = listFor(direction, false);
    // The server's name first: descriptions need not be unique.
    const auto matches = [&](const PulseDeviceEntry& entry, int pass) {
        switch (pass) {
            case 0:
                return entry.name == name;
            case 1:
                return entry.description == name;
            default:
                return cutProductName(entry.description) == name;
        }
    };
    // Pass 0 matches server names, pass 1 matches full descriptions and pass 2 matches cut
    // descriptions. Example: with entries {name "a", description "X"} and {name "X", description
    // "Y"}, searching "X" returns 1 in pass 0, before pass 1 could return 0.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (matches(list[i], pass)) {
                return static_cast<int>(i);
            }
        }
    }
    return std::nullopt;
}

std::unique_ptr<DeviceWatch> PulseWaveDriver::watchDevices(std::function<void()> changed) {
    return PulseDeviceWatch::start(std::move(changed));
}

MmResult PulseWaveDriver::open(const WaveOpenRequest& request,
                               std::unique_ptr<WaveStream>& stream) {
    // Any failure below leaves the caller with no stream.
    stream.reset();
    if (!request.format.isCarried()) {
        return WAVERR_BADFORMAT;
    }
    std::string device;
    // For the default device the name stays empty, and the port then opens the server's default.
    if (request.deviceId != WAVE_MAPPER) {
        device = deviceName(request.direction, request.deviceId);
        if (device.empty()) {
            return MMSYSERR_BADDEVICEID;
        }
    }
    if ((request.flags & WAVE_FORMAT_QUERY) != 0) {
        // The server converts every carried format; it only has to answer.
        std::string reason;
        // The connection is closed again at once; only the answer matters.
        if (!PulseConnection::connect("quillanvero query", kListTimeout, reason)) {
            reasons_->set(MMSYSERR_NODRIVER, reason);
            return MMSYSERR_NODRIVER;
        }
        return MMSYSERR_NOERROR;
    }
    std::unique_ptr<PulseWavePort> port;
    // The port gets the shared reasons so it can record a lost stream's cause later.
    const auto outcome = PulseWavePort::open(device, request.direction, request.format, reasons_,
                                             port, request.latencyAllowance);
    if (outcome.result != MMSYSERR_NOERROR) {
        reasons_->set(outcome.result, outcome.reason);
        return outcome.result;
    }
    // The stream takes ownership of the port.
    stream = std::make_unique<QueuedWaveStream>(request.direction, request.format, request.callback,
                                                std::move(port));
    return MMSYSERR_NOERROR;
}

std::string PulseWaveDriver::errorText(MmResult code) const {
    std::string text = waveResultText(code);
    const std::string reason = reasons_->get(code);
    // The reason is added only when both texts exist, as in "<code's text> (sound server:
    // Connection refused)".
    if (!text.empty() && !reason.empty()) {
        text += " (sound server: " + reason + ")";
    }
    return text;
}

std::shared_ptr<WaveDriver> makePulseWaveDriver() {
    // Each driver has its own device cache and reasons.
    return std::make_shared<PulseWaveDriver>();
}

bool soundServerAnswers(std::chrono::milliseconds timeout) {
    std::string reason;
    return PulseConnection::connect("quillanvero probe", timeout, reason) != nullptr;
}

}  // namespace platform
