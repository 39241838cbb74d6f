/*
 * Tests the two headless input parsers. parseControlLine turns one text line into a ControlParse:
 * either a line (kind, seconds, preset name) or a one-line error, and for a blank line neither.
 * TerminalKeys turns raw terminal bytes into those same command lines: arrow keys become nudges,
 * typed text goes out on Enter with its echo, and a lone escape only shows up when flush is
 * called.
 */
#include <gtest/gtest.h>

#include "app/headless/control_line.h"

#include <vector>

namespace {

using Kind = ControlLine::Kind;

TEST(ControlLine, GoodLinesParse) {
    struct Case {
        const char* text;
        Kind kind;
        double seconds;
        const char* name;
    };
    // Surrounding spaces, CR and LF are ignored, and a decimal comma reads like a point (-0,5). A
    // space may follow "=". A preset name is trimmed at both ends but keeps its inner spaces ("TV
    // 2").
    const Case cases[] = {
        {"+0.1", Kind::nudge, 0.1, ""},
        {"-0.01", Kind::nudge, -0.01, ""},
        {"  +1\r", Kind::nudge, 1.0, ""},
        {"-0,5", Kind::nudge, -0.5, ""},
        {"=12.35", Kind::set, 12.35, ""},
        {"= 2", Kind::set, 2.0, ""},
        {"heard", Kind::heard, 0, ""},
        {"seen\n", Kind::seen, 0, ""},
        {"glide", Kind::glide, 0, ""},
        {"jump", Kind::jump, 0, ""},
        {"preset Satellite", Kind::preset, 0, "Satellite"},
        {"preset  TV 2 ", Kind::preset, 0, "TV 2"},
    };
    for (const Case& c : cases) {
        const ControlParse parsed = parseControlLine(c.text);
        ASSERT_TRUE(parsed.line) << c.text << ": " << parsed.error;
        EXPECT_TRUE(parsed.error.empty()) << c.text;
        EXPECT_EQ(parsed.line->kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(parsed.line->seconds, c.seconds) << c.text;
        EXPECT_EQ(parsed.line->name, c.name) << c.text;
    }
}

TEST(ControlLine, BadLinesSayWhyAndEmptyOnesAreNothing) {
    // The errors cover a sign without a number, two signs, nan and inf, a number with no leading
    // sign, commands in the wrong case or cut short, a preset with no name, and trailing words.
    // Every error must be a single line.
    for (const char* text : {"+", "+abc", "=", "=1.2.3", "+-1", "=nan", "=inf", "12", "hear",
                             "preset", "preset   ", "Heard", "+0.1 extra"}) {
        const ControlParse parsed = parseControlLine(text);
        EXPECT_FALSE(parsed.line) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << text;
    }
    // Blank lines give neither a line nor an error, so a caller can skip them silently.
    for (const char* text : {"", "   ", "\r\n"}) {
        const ControlParse parsed = parseControlLine(text);
        EXPECT_FALSE(parsed.line) << '"' << text << '"';
        EXPECT_TRUE(parsed.error.empty()) << '"' << text << '"';
    }
}

}  // namespace

#include "app/headless/terminal_keys.h"

namespace {

TEST(TerminalKeys, ArrowsNudgeTypedLinesGoOnEnterAndEscCancels) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        int escapes;
        std::string echo;
    };
    // Right and left give ±0.1, up and down give ±1, and shifted right and left give ±0.01. Both
    // the ESC [ and ESC O arrow forms are read. Arrow keys echo nothing. Typed text echoes and
    // Enter echoes a newline. DEL removes the last character and echoes backspace, space,
    // backspace.
    const Case cases[] = {
        {"right", "\x1b[C", {"+0.1"}, 0, ""},
        {"left", "\x1b[D", {"-0.1"}, 0, ""},
        {"up", "\x1b[A", {"+1"}, 0, ""},
        {"down", "\x1bOB", {"-1"}, 0, ""},  // application cursor mode
        {"shift right", "\x1b[1;2C", {"+0.01"}, 0, ""},
        {"shift left", "\x1b[1;2D", {"-0.01"}, 0, ""},
        {"typed", "=2.5\r", {"=2.5"}, 0, "=2.5\n"},
        {"mended", "=3x\x7f\n", {"=3"}, 0, "=3x\b \b\n"},
        {"a lone escape", "\x1b", {}, 1, ""},
        {"two presses", "\x1b[C\x1b[C", {"+0.1", "+0.1"}, 0, ""},
    };
    for (const Case& c : cases) {
        TerminalKeys keys;
        std::vector<std::string> lines;
        int escapes = 0;
        std::string echo;
        const auto each = [&](const TerminalKeys::Result& r) {
            if (!r.line.empty()) {
                lines.push_back(r.line);
            }
            escapes += r.escape ? 1 : 0;
            echo += r.echo;
        };
        // feed reports each result through the callback. Only flush yields a pending lone escape,
        // since within the fed bytes it could still have been the start of a sequence.
        keys.feed(c.bytes, each);
        if (const auto lone = keys.flush()) {
            each(*lone);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(escapes, c.escapes) << c.name;
        EXPECT_EQ(echo, c.echo) << c.name;
    }
}

}  // namespace
