/*
 * Covers the named delay presets kept in the "presets" section of the ini file, the delay change
 * mode read and written under the "delay" section, and TapSync, which turns a pair of taps into a
 * delay change. Preset names match without regard to case and keep their order of entry.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/session/delay_presets.h"
#include "app/session/tap_sync.h"
#include "framework/ini/ini_file.h"

namespace {

TEST(DelayPresets, RoundTripThroughTheIniKeepingOrderAndSkippingBadLines) {
    QTemporaryDir scratch;
    const std::string path = scratch.filePath(QStringLiteral("s.ini")).toStdString();
    {
        unaIniFile file(path);
        // Traced against the expected list: spaces around "=" are dropped and "31,5" reads as
        // 31.5; "broken" has no "=" and "Empty=" no value, so both are skipped; 900 is cut to 600
        // and 0.01 raised to 0.05; "satellite=9" repeats a name in another case and is dropped,
        // the first entry kept.
        file.writeSectionText("presets",
                              "Satellite=4.20\nStreaming = 31,5\nbroken\nEmpty=\nBig=900\n"
                              "satellite=9\nTiny=0.01\n");
    }
    unaIniFile file(path);
    DelayPresets presets = readDelayPresets(file);
    const std::vector<DelayPreset> expected{
        {"Satellite", 4.2}, {"Streaming", 31.5}, {"Big", 600.0}, {"Tiny", 0.05}};
    EXPECT_EQ(presets.all(), expected);

    // 2.3456 s is kept to the millisecond and reads back as 2.346.
    EXPECT_TRUE(presets.save("Cable", 2.3456));
    // Saving under an existing name in another case replaces only the delay; the stored spelling
    // "Satellite" and its place stay.
    EXPECT_TRUE(presets.save("SATELLITE", 4.25));  // same name, new delay
    // Names containing "=", empty names and names with a leading space are refused.
    EXPECT_FALSE(presets.save("a=b", 1));
    EXPECT_FALSE(presets.save("", 1));
    EXPECT_FALSE(presets.save(" padded", 1));
    // The old name is looked up without regard to case.
    EXPECT_TRUE(presets.rename("cable", "Cable TV"));
    // A new name that matches another preset in any case is refused.
    EXPECT_FALSE(presets.rename("Cable TV", "streaming")) << "a name in use";
    EXPECT_FALSE(presets.rename("nothing", "New"));
    EXPECT_TRUE(presets.remove("Tiny"));
    EXPECT_FALSE(presets.remove("Tiny"));
    writeDelayPresets(file, presets);

    unaIniFile again(path);
    // The renamed preset keeps its place after the stored ones, and the removed "Tiny" is gone.
    const std::vector<DelayPreset> after{
        {"Satellite", 4.25}, {"Streaming", 31.5}, {"Big", 600.0}, {"Cable TV", 2.346}};
    EXPECT_EQ(readDelayPresets(again).all(), after);
    ASSERT_TRUE(readDelayPresets(again).find("cable tv"));
}

// A missing key and an unknown value both read as jump; only a stored glide gives glide.
TEST(DelayPresets, ChangeModeIsJumpUnlessGlideIsStored) {
    QTemporaryDir scratch;
    unaIniFile file(scratch.filePath(QStringLiteral("s.ini")).toStdString());
    EXPECT_EQ(readDelayChangeMode(file), DelayChangeMode::jump);
    writeDelayChangeMode(file, DelayChangeMode::glide);
    EXPECT_EQ(readDelayChangeMode(file), DelayChangeMode::glide);
    file.setSection("delay");
    // An unknown value is written straight into the "change" key of the "delay" section to check
    // that it falls back to jump.
    file.setString("change", "sideways");
    EXPECT_EQ(readDelayChangeMode(file), DelayChangeMode::jump);
}

// A tap of one kind followed by a tap of the other kind changes the delay by the time between
// them: heard then seen adds it, seen then heard takes it off. A second tap more than a minute
// later, or a repeat of the same kind, gives no change.
TEST(TapSync, ThePairChangesTheDelayByTheTimeBetweenWithinAMinute) {
    using namespace std::chrono_literals;
    // A default time point is enough, since only the time between the taps counts.
    const TapSync::Clock::time_point t0{};
    struct Case {
        const char* name;
        TapSync::Tap first, second;
        std::chrono::milliseconds between;
        std::optional<double> change;
    };
    const Case cases[] = {
        {"heard first: more delay", TapSync::Tap::heard, TapSync::Tap::seen, 1500ms, 1.5},
        {"seen first: less delay", TapSync::Tap::seen, TapSync::Tap::heard, 250ms, -0.25},
        {"too late", TapSync::Tap::heard, TapSync::Tap::seen, 61s, std::nullopt},
        {"the same tap twice starts over", TapSync::Tap::heard, TapSync::Tap::heard, 1s,
         std::nullopt},
    };
    for (const Case& c : cases) {
        TapSync taps;
        // The first tap never gives a change; it is left waiting until its partner comes.
        EXPECT_FALSE(taps.tap(c.first, t0)) << c.name;
        EXPECT_EQ(taps.waiting(t0), c.first) << c.name;
        const auto change = taps.tap(c.second, t0 + c.between);
        ASSERT_EQ(change.has_value(), c.change.has_value()) << c.name;
        if (change) {
            EXPECT_NEAR(*change, *c.change, 1e-9) << c.name;
            // A completed pair leaves nothing waiting.
            EXPECT_FALSE(taps.waiting(t0 + c.between)) << c.name;
        }
    }
}

}  // namespace
