#include "audio/delay/road_pacing.h"

#include "audio/device/stream_device.h"

namespace {

// 500 ms chunks, and server buffers as long.
constexpr unsigned kLongChunksPerSecond = 2;
constexpr std::chrono::milliseconds kLongLatencyAllowance{1000 / kLongChunksPerSecond};

}  // namespace

RoadPacing roadPacingFor(double delaySeconds) {
    if (delaySeconds >= kLongDelaySeconds) {
        return {kLongChunksPerSecond, kLongLatencyAllowance};
    }
    return {unaMsAcmStreamDevice::kDefaultChunksPerSecond, std::chrono::milliseconds{0}};
}
