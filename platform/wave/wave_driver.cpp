#include "platform/wave/wave_driver.h"

namespace platform {

std::optional<int> WaveDriver::findDevice(WaveDirection direction, const std::string& name) {
    const int count = deviceCount(direction);
    // The device's own name first: product names need not be unique.
    for (int id = 0; id < count; ++id) {
        if (deviceName(direction, id) == name) {
            return id;
        }
    }
    for (int id = 0; id < count; ++id) {
        WaveDeviceCaps caps;
        if (deviceCaps(direction, id, caps) == MMSYSERR_NOERROR && caps.productName == name) {
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace platform
