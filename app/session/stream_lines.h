#pragma once

#include <string>
#include <vector>

#include "platform/netstream/stream_status.h"

// What the headless report has said of an Internet stream so far.
struct StreamShown {
    platform::StreamTags tags;
    int gaps = 0;
    bool connected = true;
    std::string problem;
    double retryInSeconds = 0;
};

// The lines a change of the stream's report gives, and what they said:
// "station: NAME" and "title: TEXT" for the standard output (`info`), and the
// drop-outs and tries for the error output (`notices`).
struct StreamLines {
    std::vector<std::string> info;
    std::vector<std::string> notices;
};
StreamLines streamLines(const platform::StreamReport& report, StreamShown& shown);
