#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/wave/wave_types.h"

namespace platform {

// The sound server's own words for the last failure with each result code,
// shared by the driver and its streams so errorText() can name a lost stream's cause.
class PulseReasons {
  public:
    void set(MmResult code, std::string reason) {
        std::lock_guard lock(mutex_);
        reasons_[code] = std::move(reason);
    }
    std::string get(MmResult code) const {
        std::lock_guard lock(mutex_);
        const auto found = reasons_.find(code);
        return found == reasons_.end() ? std::string() : found->second;
    }

  private:
    mutable std::mutex mutex_;
    std::map<MmResult, std::string> reasons_;
};

}  // namespace platform
