/*
 * Reads and writes the kept settings through an INI store whose getters and setters act on the
 * section last set, so each group of keys must follow its own setSection call. Both audio sides
 * share one key set (readSide, writeSide) under [waveOut] and [waveIn]. The recent streams are
 * kept in order by rememberUrl and saved as recent1 to recent5.
 */
#include "app/session/session_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/ini/ini_storage.h"
#include "platform/profile/profile_text.h"

namespace {

std::string trimmed(const std::string& text) {
    return std::string(qv::profile::trimBlanks(text));
}

void readSide(unaIniAbstractStorage& store, int& deviceId, std::string& deviceName,
              PcmSampling& sampling, std::string& fileName) {
    // Missing keys give a first start's values: the mapper (-1), 44100 Hz, 16 bits and two
    // channels.
    deviceId = store.getInt("deviceId", -1);
    deviceName = trimmed(store.getString("deviceName"));
    sampling.samplesPerSec = store.getInt("pcmSamplesPerSecond", 44100);
    sampling.bitsPerSample = store.getInt("pcmBitsPerSample", 16);
    sampling.channels = store.getInt("pcmNumChannels", 2);
    fileName = trimmed(store.getString("fileName"));
}

void writeSide(unaIniAbstractStorage& store, int deviceId, const std::string& deviceName,
               const PcmSampling& sampling, const std::string& fileName) {
    store.setUnsigned("deviceId", uint32_t(deviceId));
    store.setString("deviceName", deviceName);
    store.setUnsigned("pcmSamplesPerSecond", uint32_t(sampling.samplesPerSec));
    store.setUnsigned("pcmBitsPerSample", uint32_t(sampling.bitsPerSample));
    store.setUnsigned("pcmNumChannels", uint32_t(sampling.channels));
    store.setString("fileName", fileName);
}

}  // namespace

std::string shortDecimalText(double value) {
    char text[64];
    // %.15g drops trailing zeros, so 2350.0 gives "2350"; it uses exponent form only for very
    // large or very small values.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

SessionSettings readSessionSettings(unaIniAbstractStorage& store) {
    SessionSettings s;
    store.setSection("waveOut");
    readSide(store, s.playbackDeviceId, s.playbackDeviceName, s.playbackSampling,
             s.playbackFileName);
    store.setSection("waveIn");
    readSide(store, s.captureDeviceId, s.captureDeviceName, s.captureSampling, s.captureFileName);
    // The save flag is read from [waveIn], right after the recording side, so it must stay after
    // that setSection.
    s.saveToFile = store.getBool("saveToFile", false);
    store.setSection("delay");
    s.delayMs = store.getInt64("delaysec", 4);
    store.setSection("form");
    s.language = store.getString("language");
    s.width = store.getInt("width", 3);
    s.height = store.getInt("height", 3);
    s.left = store.getInt("left", 4);
    s.top = store.getInt("top", 4);
    store.setSection("main");
    s.initialSaveDir = store.getString("initialSaveDir", "./");
    store.setSection("skin");
    s.skin = trimmed(store.getString("skin"));
    store.setSection("stream");
    s.captureUrl = trimmed(store.getString("url"));
    // Empty recentN keys are skipped and the list closes up: recent1=a, recent2 empty and
    // recent3=b give {a, b}.
    for (std::size_t i = 1; i <= kRecentUrls; ++i) {
        const std::string url = trimmed(store.getString("recent" + std::to_string(i)));
        if (!url.empty()) {
            s.recentUrls.push_back(url);
        }
    }
    return s;
}

void writeSessionSettings(unaIniAbstractStorage& store, const SessionSettings& s,
                          double delaySeconds) {
    store.setSection("waveOut");
    writeSide(store, s.playbackDeviceId, s.playbackDeviceName, s.playbackSampling,
              s.playbackFileName);
    store.setSection("waveIn");
    writeSide(store, s.captureDeviceId, s.captureDeviceName, s.captureSampling, s.captureFileName);
    store.setBool("saveToFile", s.saveToFile);
    store.setSection("delay");
    // Seconds become milliseconds here: 2.35 s is stored as "2350".
    store.setString("delaysec", shortDecimalText(delaySeconds * 1000.0));
    store.setSection("form");
    store.setString("language", s.language);
    store.setInt("width", s.width);
    store.setInt("height", s.height);
    store.setInt("left", s.left);
    store.setInt("top", s.top);
    store.setSection("skin");
    store.setString("skin", s.skin);
    // Without a stream or a recent one, [stream] is left alone; otherwise all five recent keys are
    // written, blank past the list's end, so older entries in the store are overwritten.
    if (!s.captureUrl.empty() || !s.recentUrls.empty()) {
        store.setSection("stream");
        store.setString("url", s.captureUrl);
        for (std::size_t i = 0; i < kRecentUrls; ++i) {
            store.setString("recent" + std::to_string(i + 1),
                            i < s.recentUrls.size() ? s.recentUrls[i] : std::string());
        }
    }
}

void rememberUrl(std::vector<std::string>& recent, const std::string& url) {
    if (url.empty()) {
        return;
    }
    // Removing any copy first keeps each URL once: {b, a, c} with a gives {a, b, c}.
    std::erase(recent, url);
    recent.insert(recent.begin(), url);
    if (recent.size() > kRecentUrls) {
        recent.resize(kRecentUrls);
    }
}

void writeInitialSaveDir(unaIniAbstractStorage& store, const std::string& directory) {
    store.setSection("main");
    store.setString("initialSaveDir", directory);
}
