/*
 * Turns raw terminal bytes, given one at a time, into results. Typed characters are echoed and
 * collected in typed_ until Enter sends them as a line. Arrow-key escape sequences become step
 * lines such as "+0.1". escape_ holds a sequence between calls. A lone Esc cannot be told apart
 * from the start of a sequence until the next byte arrives, so flush must be called when input
 * pauses.
 */
#include "app/headless/terminal_keys.h"

// The final byte C is right, D is left, A is up and B is down. Up and down step 1 s and left and
// right 0.1 s; with Shift all four step 0.01 s.
std::optional<TerminalKeys::Result> TerminalKeys::arrow(char final, bool shift) {
    const char* step = nullptr;
    switch (final) {
        case 'C':
            step = shift ? "+0.01" : "+0.1";
            break;
        case 'D':
            step = shift ? "-0.01" : "-0.1";
            break;
        case 'A':
            step = shift ? "+0.01" : "+1";
            break;
        case 'B':
            step = shift ? "-0.01" : "-1";
            break;
        default:
            return std::nullopt;
    }
    return Result{step, false, {}};
}

std::optional<TerminalKeys::Result> TerminalKeys::key(char c) {
    if (!escape_.empty()) {
        escape_ += c;
        // ESC [ X, ESC O X, or ESC [ 1 ; 2 X (with Shift): X ends it.
        if (escape_.size() == 2 && c != '[' && c != 'O') {
            escape_.clear();
            return Result{{}, true, {}};  // Esc, then another key: take the Esc
        }
        // Any byte from 0x40 to 0x7e ends the sequence. ESC [ 1 ; 2 C carries ";2", which means
        // Shift, and gives "+0.01"; digits such as '1' are below that range and continue it.
        if (escape_.size() >= 3 && (c >= 0x40 && c <= 0x7e)) {
            const bool shift = escape_.find(";2") != std::string::npos;
            const char final = c;
            escape_.clear();
            return arrow(final, shift);
        }
        // A sequence longer than 8 bytes is dropped with no result.
        if (escape_.size() > 8) {
            escape_.clear();  // a sequence we do not know
        }
        return std::nullopt;
    }
    switch (c) {
        case '\x1b':
            escape_ = c;
            return std::nullopt;
        case '\r':
        case '\n': {
            // An Enter with nothing typed sends an empty line.
            Result sent{typed_, false, "\n"};
            typed_.clear();
            return sent;
        }
        case '\x7f':
        case '\b':
            if (typed_.empty()) {
                return std::nullopt;
            }
            typed_.pop_back();
            // Backspace, space, backspace erases the last character on the screen.
            return Result{{}, false, "\b \b"};
        default:
            // Other control characters are ignored and not echoed.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            typed_ += c;
            return Result{{}, false, std::string(1, c)};
    }
}

std::optional<TerminalKeys::Result> TerminalKeys::flush() {
    // Only a lone Esc is resolved here; a partial longer sequence stays in escape_.
    if (escape_.size() == 1) {
        escape_.clear();
        return Result{{}, true, {}};
    }
    return std::nullopt;
}
