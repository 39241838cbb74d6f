#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wave/pulse_device_list.h"
#include "platform/wave/pulse_reasons.h"
#include "platform/wave/wave_driver.h"

namespace platform {

// Waveform audio on a sound server that speaks the PulseAudio protocol
// (PulseAudio itself or PipeWire's pulse server). Index -1 is the server's
// default (PULSE_SOURCE / PULSE_SINK when set); 0.. are its sources (monitors
// of sinks included) or sinks, the default first. The lists are read again by
// every deviceCount().
class PulseWaveDriver final : public WaveDriver {
  public:
    std::string name() const override { return "pulse"; }
    int deviceCount(WaveDirection direction) override;
    MmResult deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) override;
    MmResult open(const WaveOpenRequest& request, std::unique_ptr<WaveStream>& stream) override;
    // Adds the sound server's reason for the last failure with this code.
    std::string errorText(MmResult code) const override;
    std::string deviceName(WaveDirection direction, int deviceId) override;
    // By the server's name, else its description (whole, or cut as listed).
    std::optional<int> findDevice(WaveDirection direction, const std::string& name) override;
    std::unique_ptr<DeviceWatch> watchDevices(std::function<void()> changed) override;

  private:
    // Lock held. Reads the list when `fresh` or when it was never read.
    const std::vector<PulseDeviceEntry>& listFor(WaveDirection direction, bool fresh);

    mutable std::mutex mutex_;
    bool scanned_[2] = {false, false};
    std::vector<PulseDeviceEntry> lists_[2];
    const std::shared_ptr<PulseReasons> reasons_ = std::make_shared<PulseReasons>();
};

std::shared_ptr<WaveDriver> makePulseWaveDriver();

// True when a sound server answers within `timeout` (none is started).
bool soundServerAnswers(std::chrono::milliseconds timeout);

}  // namespace platform
