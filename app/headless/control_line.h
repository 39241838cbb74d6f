#pragma once

#include <optional>
#include <string>
#include <string_view>

// One line of the headless control (standard input or the control socket):
// "+0.1", "-0.01", "=12.35", "heard", "seen", "preset NAME", "glide", "jump".
struct ControlLine {
    enum class Kind { nudge, set, heard, seen, preset, glide, jump };
    Kind kind = Kind::nudge;
    double seconds = 0.0;  // the step (nudge) or the delay (set)
    std::string name;      // preset
};

struct ControlParse {
    std::optional<ControlLine> line;  // nothing and no error: an empty line
    std::string error;                // one line naming the problem
};

// Blanks around a line and a trailing CR are ignored; numbers take a point or
// a comma as decimal separator.
ControlParse parseControlLine(std::string_view text);
