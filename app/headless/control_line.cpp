/*
 * Turns one control line into a ControlLine or an error text. parseControlLine trims blanks, then
 * tries, in order, a number led by a sign, the four bare words and "preset NAME". numberOf reads
 * the number after swapping a comma for a point.
 */
#include "app/headless/control_line.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> numberOf(std::string_view text) {
    std::string plain(text);
    for (char& c : plain) {
        if (c == ',') {
            c = '.';
        }
    }
    double value = 0.0;
    // from_chars must consume the whole text, so "1.5s" and an empty string fail; "inf" and "nan"
    // parse but are then rejected as not finite.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || plain.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ControlParse parseControlLine(std::string_view text) {
    text = trimmed(text);
    ControlParse result;
    if (text.empty()) {
        return result;
    }
    const char first = text.front();
    if (first == '+' || first == '-' || first == '=') {
        const auto value = numberOf(trimmed(text.substr(1)));
        // from_chars itself accepts a leading minus, so "+-1" would parse; this check refuses a
        // second sign. For example, "-0,01" gives a nudge of -0.01 and "= 5" a set of 5.
        const bool signed_ =
            trimmed(text.substr(1)).starts_with('+') || trimmed(text.substr(1)).starts_with('-');
        if (!value || signed_) {
            result.error = "not a number of seconds: \"" + std::string(text) + "\"";
            return result;
        }
        ControlLine line;
        line.kind = first == '=' ? ControlLine::Kind::set : ControlLine::Kind::nudge;
        line.seconds = first == '-' ? -*value : *value;
        result.line = line;
        return result;
    }
    const struct {
        std::string_view word;
        ControlLine::Kind kind;
    } words[] = {{"heard", ControlLine::Kind::heard},
                 {"seen", ControlLine::Kind::seen},
                 {"glide", ControlLine::Kind::glide},
                 {"jump", ControlLine::Kind::jump}};
    for (const auto& w : words) {
        // Words must match whole and case-sensitively, so "Heard" is an unknown command.
        if (text == w.word) {
            result.line = ControlLine{w.kind, 0.0, {}};
            return result;
        }
    }
    if (text.starts_with("preset ") || text.starts_with("preset\t")) {
        // Skips the six letters of "preset". "preset   " leaves an empty name and falls through to
        // the unknown-command error.
        const std::string_view name = trimmed(text.substr(6));
        if (!name.empty()) {
            result.line = ControlLine{ControlLine::Kind::preset, 0.0, std::string(name)};
            return result;
        }
    }
    result.error = "unknown command: \"" + std::string(text) +
                   "\" (try +0.1, -0.01, =12.35, heard, seen, preset NAME, glide, jump)";
    return result;
}
