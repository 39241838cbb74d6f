/*
 * Collects ALSA library error messages into a per-thread string instead of letting them print, so
 * a caller can take those raised by its own call. Each message is formatted, prefixed with its
 * function, followed by the snd_strerror text for a non-zero error, and joined with "; ".
 */
#include "platform/wave/alsa_library_messages.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// A lost device makes the library repeat itself: keep the first few messages.
constexpr std::size_t kMaxKeptChars = 512;

thread_local std::string kept;

void keepMessage(const char* /*file*/, int /*line*/, const char* function, int error,
                 const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Once 512 characters are kept, later messages are dropped; the last one kept may run past
    // that limit.
    if (kept.size() >= kMaxKeptChars) {
        return;
    }
    if (!kept.empty()) {
        kept += "; ";
    }
    if (function != nullptr && *function != '\0') {
        kept += function;
        kept += ": ";
    }
    kept += text;
    if (error != 0) {
        kept += " (";
        kept += snd_strerror(error);
        kept += ')';
    }
}

}  // namespace

void installAlsaMessageHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(keepMessage); });
}

std::string takeAlsaLibraryMessages() {
    std::string messages;
    messages.swap(kept);
    return messages;
}

}  // namespace platform
