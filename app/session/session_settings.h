#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/format/wave_format.h"

class unaIniAbstractStorage;

// Everything the program keeps between runs, with the defaults of a first start.
// A device is kept by index and, beside it, by its own name ("deviceName"):
// the name, when a device has it now, wins over the index, which changes when
// a card moves to another port or the sound server restarts.
struct SessionSettings {
    int playbackDeviceId = -1;
    std::string playbackDeviceName;
    PcmSampling playbackSampling{44100, 16, 2};
    std::string playbackFileName;
    int captureDeviceId = -1;
    std::string captureDeviceName;
    PcmSampling captureSampling{44100, 16, 2};
    std::string captureFileName;
    // An Internet stream to record instead of a sound card; empty: the card.
    std::string captureUrl;
    // The streams recorded last, the latest first (at most kRecentUrls).
    std::vector<std::string> recentUrls;
    bool saveToFile = false;
    int64_t delayMs = 4;
    std::string language;
    int width = 3, height = 3, left = 4, top = 4;
    std::string initialSaveDir = "./";
    std::string skin;
};

inline constexpr std::size_t kRecentUrls = 5;

// Puts `url` first among the recent streams (once), keeping at most kRecentUrls.
void rememberUrl(std::vector<std::string>& recent, const std::string& url);

// Reads every key in the stored order; absent or malformed keys give the defaults.
SessionSettings readSessionSettings(unaIniAbstractStorage& store);

// Writes the keys in the order the program always has: playback, recording
// (the save flag last), the delay, the window, the skin; then [stream] (the
// stream in use, recent1..5) when there is a stream to keep. The delay is written
// as decimal text of its milliseconds. initialSaveDir is written when chosen.
void writeSessionSettings(unaIniAbstractStorage& store, const SessionSettings& settings,
                          double delaySeconds);

// Stores the folder of a chosen WAV file for the next save dialog.
void writeInitialSaveDir(unaIniAbstractStorage& store, const std::string& directory);

// Decimal text of a number with at most 15 significant digits and no
// trailing zeros ("2350", "0.5", "1").
std::string shortDecimalText(double value);
