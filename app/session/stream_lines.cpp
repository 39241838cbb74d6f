/*
 * Compares a stream report with what `shown` holds, returns only the lines for what changed, then
 * stores the report in `shown`, so each change is printed once across calls.
 */
#include "app/session/stream_lines.h"

#include <cmath>

StreamLines streamLines(const platform::StreamReport& report, StreamShown& shown) {
    StreamLines lines;
    // A cleared tag is still stored in `shown`, so a station or title that returns is printed
    // again.
    if (report.tags.station != shown.tags.station && !report.tags.station.empty()) {
        lines.info.push_back("station: " + report.tags.station);
    }
    if (report.tags.title != shown.tags.title && !report.tags.title.empty()) {
        lines.info.push_back("title: " + report.tags.title);
    }
    shown.tags = report.tags;
    const auto retry = [&] {
        return report.retryInSeconds > 0
                   ? "; trying again in " +
                         std::to_string(int(std::lround(report.retryInSeconds))) + " s"
                   : std::string();
    };
    // A rising gap count always gives a drop-out line; otherwise a disconnected report speaks only
    // for a new problem or a new positive retry time.
    if (report.gaps > shown.gaps) {
        lines.notices.push_back("Internet stream dropped out: " + report.problem + retry());
        shown.problem = report.problem;
    } else if (!report.connected &&
               (report.problem != shown.problem ||
                (report.retryInSeconds != shown.retryInSeconds && report.retryInSeconds > 0))) {
        lines.notices.push_back("Internet stream: " + report.problem + retry());
        shown.problem = report.problem;
    }
    if (report.connected && !shown.connected) {
        lines.notices.push_back("Internet stream back");
        // Clearing the problem lets the same problem be reported again at the next drop-out.
        shown.problem.clear();
    }
    shown.retryInSeconds = report.retryInSeconds;
    shown.gaps = report.gaps;
    shown.connected = report.connected;
    return lines;
}
