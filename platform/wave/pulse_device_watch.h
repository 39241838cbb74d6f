#pragma once

#include <functional>
#include <memory>

#include "platform/wave/pulse_connection.h"
#include "platform/wave/wave_driver.h"

namespace platform {

// The sound server's notices that a source or sink came or went, or that its
// default changed (the default is listed first), on a connection of its own.
// A server that goes away ends the notices (watching() turns false).
class PulseDeviceWatch final : public DeviceWatch {
  public:
    // nullptr when no server answers.
    static std::unique_ptr<PulseDeviceWatch> start(std::function<void()> changed);
    ~PulseDeviceWatch() override;
    bool watching() const override;

    // libpulse's subscription callback (its thread, its lock held).
    static void onEvent(pa_context* context, unsigned type, unsigned index, void* user);

  private:
    PulseDeviceWatch() = default;

    std::unique_ptr<PulseConnection> connection_;
    std::function<void()> changed_;
};

}  // namespace platform
