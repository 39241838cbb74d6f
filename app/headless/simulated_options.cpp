/*
 * Splits the text on commas and skips empty items; each item is a key, '=' and a value. The first
 * item with an unknown key, a value out of range or a missing value stops parsing with an error. A
 * repeated key overrides the earlier one. "speed=2,,clicks=0.5" sets speed 2 and a click period of
 * 0.5 s; "speed=0" fails because it is below 0.01.
 */
#include "app/headless/simulated_options.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// A finite number in [low, high], or nullopt.
std::optional<double> number(const std::string& text, double low, double high) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading whitespace and accepts no '+', so "capture-skew=+50" is refused.
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || !std::isfinite(value) || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

SimulatedOptionsResult parseSimulatedOptions(const std::string& text) {
    SimulatedOptionsResult result;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        std::optional<double> parsed;
        // parsed is assigned only when the key matches, so a matching key with a bad value falls
        // through to the error branch.
        if (key == "capture-skew" && (parsed = number(value, -100000, 100000))) {
            result.options.captureSkewPpm = *parsed;
        } else if (key == "playback-skew" && (parsed = number(value, -100000, 100000))) {
            result.options.playbackSkewPpm = *parsed;
        } else if (key == "speed" && (parsed = number(value, 0.01, 1000))) {
            result.options.speed = *parsed;
        } else if (key == "clicks" && (parsed = number(value, 0.01, 3600))) {
            result.options.clickPeriod = *parsed;
        } else if (key == "record" && !value.empty()) {
            result.options.recordFile = value;
        } else {
            result.error = "QUILLANVERO_WAVE_DRIVER: cannot use \"" + item +
                           "\" (simulated options: capture-skew=PPM, playback-skew=PPM, "
                           "speed=FACTOR, clicks=SECONDS, record=FILE.wav)";
            return result;
        }
    }
    return result;
}
