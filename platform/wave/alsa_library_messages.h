#pragma once

#include <string>

namespace platform {

// ALSA's library reports its errors by printing them to stderr ("ALSA lib
// pcm.c:...") unless a handler takes them. Ours keeps them, per thread, so that
// the driver folds them into the device's error text instead.
// Installing is idempotent; the handler stays for the process's life.
void installAlsaMessageHandler();

// The messages the library reported on this thread since the last call,
// joined by "; ", and forgets them. Empty when there were none.
std::string takeAlsaLibraryMessages();

}  // namespace platform
