#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the keys typed on a terminal (read without line editing) ask for:
// arrow keys nudge the delay (left/right 0.1 s, up/down 1 s, with Shift
// 0.01 s), Esc cancels a first tap, other keys make up a control line, shown
// as typed, Backspace mends it, Enter sends it. Pure bytes in, lines out.
class TerminalKeys {
  public:
    struct Result {
        std::string line;  // a control line to run ("+0.1", or the typed one)
        bool escape = false;
        std::string echo;  // what to show on the terminal
    };
    // Feeds the bytes read; each complete key gives a result.
    template <class Each>
    void feed(std::string_view bytes, Each&& each) {
        for (char c : bytes) {
            if (auto result = key(c)) {
                each(*result);
            }
        }
    }
    // A lone Esc waits for what follows it; no more came: it was Esc.
    std::optional<Result> flush();

  private:
    std::optional<Result> key(char c);
    std::optional<Result> arrow(char final, bool shift);

    std::string typed_;
    std::string escape_;  // an escape sequence under way
};
