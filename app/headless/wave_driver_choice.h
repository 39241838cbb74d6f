#pragma once

#include <string>

// QUILLANVERO_WAVE_DRIVER=simulated makes the program use simulated sound
// cards (a sine on the recording side): for machines without one, for
// screenshots and for trying the program out; "simulated:OPTIONS" sets their
// clocks, signal and a recording of what they play (simulated_options.h).
// Otherwise the system's sound devices are used. Returns why the variable
// could not be used, or an empty text.
std::string chooseWaveDriverFromEnvironment();

// Replaces the sound cards by simulated ones: a sine on the recording side.
void useSimulatedWaveDriver();

// True when at least one recording and one playback device can be opened in
// the usual format (the default devices are tried).
bool soundDevicesUsable();
