/*
 * Hands out waits of 1, 2, 4, 8, 16, then 30 s, capped.
 */
#include "platform/netstream/reconnect_backoff.h"

#include <algorithm>

namespace platform {

std::chrono::seconds ReconnectBackoff::next() {
    const auto wait = wait_;
    wait_ = std::min(wait_ * 2, kLongest);
    return wait;
}

}  // namespace platform
