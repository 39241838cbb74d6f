#include "audio/delay/road_pacing.h"

#include "audio/device/stream_device.h"

namespace {

// The recording comes from the server in 200 ms packets. The chunks stay
// 40 ms: longer ones (200 or 500 ms) cut the wake-ups further, but the
// playback side then started up to a chunk off the delay.
constexpr unsigned kLongChunksPerSecond = unaMsAcmStreamDevice::kDefaultChunksPerSecond;
constexpr std::chrono::milliseconds kLongLatencyAllowance{200};

}  // namespace

RoadPacing roadPacingFor(double delaySeconds) {
    if (delaySeconds >= kLongDelaySeconds) {
        return {kLongChunksPerSecond, kLongLatencyAllowance};
    }
    return {unaMsAcmStreamDevice::kDefaultChunksPerSecond, std::chrono::milliseconds{0}};
}
