#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/platform_clock.h"
#include "platform/wave/capture_signal.h"
#include "platform/wave/played_recorder.h"
#include "platform/wave/wave_driver.h"
#include "platform/wave/wave_port.h"

namespace platform {

// One buffer as a simulated playback device played it.
struct PlayedBuffer {
    PlatformClock::time_point start;  // when its first frame was heard
    PlatformClock::time_point end;
    WaveFormat format;
    std::vector<std::uint8_t> data;
};

// A driver that stops answering, for tests of the bounded waits: while held,
// every halt() of the device's port (stop, pause, reset, close) blocks until
// release(). Release it before the test ends so the stuck thread can finish.
class SimulatedHang {
  public:
    void hold();
    void release();
    // Blocks while held.
    void waitWhileHeld();

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

struct SimulatedDeviceConfig {
    std::string name = "Simulated device";  // the product name
    // The device's own name; empty: "simulated-capture-N" / "simulated-playback-N".
    std::string deviceName;
    std::shared_ptr<CaptureSignal> signal;   // capture only; silence when empty
    double skewPpm = 0.0;                    // the device's clock runs this much fast
    std::uint32_t support = 0;               // WAVECAPS_* reported for playback
    std::vector<std::uint32_t> rates;        // accepted rates; empty: any
    MmResult openResult = MMSYSERR_NOERROR;  // open fails with this code
    WaveStreamFaults faults;
    // Capture: marks when recording started; playback: gets all it plays.
    std::shared_ptr<PlayedRecorder> recorder;
    // Playback: keep every played buffer for played() (memory grows with time).
    bool keepPlayed = true;
    std::shared_ptr<SimulatedHang> hang;  // none: halts always answer
};

// Sound cards for tests and for machines without one. Devices pace their data
// at the format's byte rate by the platform clock (so a sped-up clock speeds
// them up), one open stream per device (a second open is MMSYSERR_ALLOCATED).
// The mapper (-1) is device 0 of each direction.
class SimulatedWaveDriver final : public WaveDriver {
  public:
    SimulatedWaveDriver();
    ~SimulatedWaveDriver() override;

    int addDevice(WaveDirection direction, SimulatedDeviceConfig config);
    // Unplugs a device: its open stream halts with MMSYSERR_NODRIVER (reason
    // "the device was unplugged") and new opens fail with that code. The index
    // stays taken.
    void removeDevice(WaveDirection direction, int deviceId);
    // Plugs a removed device in again: it opens as before (a stream that
    // halted stays halted).
    void restoreDevice(WaveDirection direction, int deviceId);
    // Adding, removing or restoring a device notifies every watch.
    // Plays a sound server that went away (gone) or is back: while gone, the
    // watches stop hearing (watching() false) and no new watch starts; when
    // back, a new watch hears again (the old ones stay ended).
    void setWatchServerGone(bool gone);
    // What a playback device played so far, in order.
    std::vector<PlayedBuffer> played(int deviceId) const;

    std::string name() const override { return "simulated"; }
    int deviceCount(WaveDirection direction) override;
    MmResult deviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) override;
    MmResult open(const WaveOpenRequest& request, std::unique_ptr<WaveStream>& stream) override;
    std::string deviceName(WaveDirection direction, int deviceId) override;
    std::unique_ptr<DeviceWatch> watchDevices(std::function<void()> changed) override;

    struct Device;
    struct Watchers;

  private:
    std::shared_ptr<Device> find(WaveDirection direction, int deviceId, MmResult& result) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Device>> capture_;
    std::vector<std::shared_ptr<Device>> playback_;
    const std::shared_ptr<Watchers> watchers_;
};

}  // namespace platform
