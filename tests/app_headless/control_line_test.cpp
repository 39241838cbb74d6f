#include <gtest/gtest.h>

#include "app/headless/control_line.h"

namespace {

using Kind = ControlLine::Kind;

TEST(ControlLine, GoodLinesParse) {
    struct Case {
        const char* text;
        Kind kind;
        double seconds;
        const char* name;
    };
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
    for (const char* text : {"+", "+abc", "=", "=1.2.3", "+-1", "=nan", "=inf", "12", "hear",
                             "preset", "preset   ", "Heard", "+0.1 extra"}) {
        const ControlParse parsed = parseControlLine(text);
        EXPECT_FALSE(parsed.line) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << text;
    }
    for (const char* text : {"", "   ", "\r\n"}) {
        const ControlParse parsed = parseControlLine(text);
        EXPECT_FALSE(parsed.line) << '"' << text << '"';
        EXPECT_TRUE(parsed.error.empty()) << '"' << text << '"';
    }
}

}  // namespace
