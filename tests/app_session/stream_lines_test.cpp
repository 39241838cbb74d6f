/*
 * Feeds streamLines a stream's reports in order and checks which info lines and notices each
 * report yields. A single StreamShown carries what has already been said from one call to the
 * next, so an unchanged report yields nothing.
 */
#include "app/session/stream_lines.h"

#include <gtest/gtest.h>

namespace {

// A stream's life as its reports come, and what each one makes the program say.
TEST(StreamLines, SaysEachChangeOnce) {
    const auto report = [](const char* station, const char* title, bool connected, int gaps,
                           const char* problem, double retry) {
        platform::StreamReport r;
        r.tags = {station, title};
        r.connected = connected;
        r.gaps = gaps;
        r.problem = problem;
        r.retryInSeconds = retry;
        return r;
    };
    // Each step is a report and the lines it must give: a repeated report says nothing, the first
    // drop says "dropped out", each later failure with a new retry time is said again, a zero
    // retry with the same problem says nothing, and reconnecting gives "back" plus any new title.
    const struct {
        platform::StreamReport report;
        std::vector<std::string> info, notices;
    } steps[] = {
        {report("Test Radio", "Song A", true, 0, "", 0),
         {"station: Test Radio", "title: Song A"},
         {}},
        {report("Test Radio", "Song A", true, 0, "", 0), {}, {}},
        {report("Test Radio", "Song B", true, 0, "", 0), {"title: Song B"}, {}},
        {report("Test Radio", "Song B", false, 1, "the stream ended", 1),
         {},
         {"Internet stream dropped out: the stream ended; trying again in 1 s"}},
        {report("Test Radio", "Song B", false, 1, "the server refused the connection", 2),
         {},
         {"Internet stream: the server refused the connection; trying again in 2 s"}},
        {report("Test Radio", "Song B", false, 1, "the server refused the connection", 4),
         {},
         {"Internet stream: the server refused the connection; trying again in 4 s"}},
        {report("Test Radio", "Song B", false, 1, "the server refused the connection", 0), {}, {}},
        {report("Test Radio", "Song C", true, 1, "", 0),
         {"title: Song C"},
         {"Internet stream back"}},
    };
    // This one object must live across all the steps; a fresh one per step would say the station
    // and title every time.
    StreamShown shown;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Tags a failure with the step index.
        SCOPED_TRACE(i);
        const StreamLines lines = streamLines(steps[i].report, shown);
        EXPECT_EQ(lines.info, steps[i].info);
        EXPECT_EQ(lines.notices, steps[i].notices);
    }
}

}  // namespace
