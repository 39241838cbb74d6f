#pragma once

#include <optional>
#include <string>

// The options of QUILLANVERO_WAVE_DRIVER="simulated:OPTIONS", comma-separated:
//   capture-skew=PPM, playback-skew=PPM   the cards' clocks run this much fast
//   speed=FACTOR                          the platform clock sped up
//   clicks=PERIOD                         a 5 ms 1 kHz burst every PERIOD s of the recording card
//   record=FILE.wav                       everything played, on the recording's time line
struct SimulatedOptions {
    double captureSkewPpm = 0.0;
    double playbackSkewPpm = 0.0;
    double speed = 1.0;
    std::optional<double> clickPeriod;
    std::optional<std::string> recordFile;
};

struct SimulatedOptionsResult {
    SimulatedOptions options;
    std::string error;  // empty when the text was understood
};

// `text` is what follows "simulated:" (may be empty).
SimulatedOptionsResult parseSimulatedOptions(const std::string& text);
