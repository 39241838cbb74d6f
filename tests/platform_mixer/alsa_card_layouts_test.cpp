// Layouts of real cards, from their element lists as `amixer scontents`
// shows them (name, index, capabilities, enumeration items).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/mixer/alsa_mixer_layout.h"

using namespace qv::platform;

namespace {

// One row of amixer's listing. fromAmixer splits capabilities at spaces, and items holds the
// enumeration texts.
struct AmixerElement {
    const char* name;
    unsigned index;
    const char* capabilities;  // amixer's words, plus "mono"
    std::vector<std::string> items;
};

// What the handle reads from alsa-lib for such an element: a common volume
// ("volume") or switch counts once, as playback.
AlsaElement fromAmixer(const AmixerElement& row) {
    // Fields that no capability word sets keep AlsaElement's defaults.
    AlsaElement e;
    e.name = row.name;
    e.index = row.index;
    e.sourceNames = row.items;
    std::istringstream words(row.capabilities);
    // Words are handled in order. commonVolume is reassigned on each "volume" or "pvolume", so the
    // last of them decides it.
    for (std::string word; words >> word;) {
        if (word == "pvolume" || word == "volume") {
            e.playbackVolume = true;
            e.commonVolume = word == "volume";
        } else if (word == "pvolume-joined" || word == "volume-joined") {
            e.playbackVolumeJoined = true;
        } else if (word == "pswitch" || word == "switch") {
            e.playbackSwitch = true;
        } else if (word == "pswitch-joined" || word == "switch-joined") {
            e.playbackSwitchJoined = true;
        } else if (word == "cvolume") {
            e.captureVolume = true;
        } else if (word == "cvolume-joined") {
            e.captureVolumeJoined = true;
        } else if (word == "cswitch") {
            e.captureSwitch = true;
        } else if (word == "cswitch-joined") {
            e.captureSwitchJoined = true;
        } else if (word == "enum" || word == "penum") {
            // "enum" and "penum" only make an enumeration, while "cenum" also marks it as the
            // capture source.
            e.enumerated = true;
        } else if (word == "cenum") {
            e.enumerated = true;
            e.captureSource = true;
        } else if (word == "mono") {
            e.playbackChannels = 1;
            e.captureChannels = 1;
        } else {
            // An unknown word fails the test, but parsing continues with the next word.
            ADD_FAILURE() << "unknown capability " << word;
        }
    }
    return e;
}

// Converts rows in order, so an element's position in the layout is its row's index.
AlsaMixerLayout layoutOf(const std::vector<AmixerElement>& card) {
    std::vector<AlsaElement> elements;
    for (const AmixerElement& row : card) {
        elements.push_back(fromAmixer(row));
    }
    return buildAlsaMixerLayout(std::move(elements));
}

// An onboard HDA codec with two converters (Realtek ALC892 on a desktop board).
const std::vector<AmixerElement> kHdaCodec = {
    {"Master", 0, "pvolume pvolume-joined pswitch pswitch-joined mono", {}},
    {"Headphone", 0, "pvolume pswitch", {}},
    {"PCM", 0, "pvolume", {}},
    {"Front", 0, "pvolume pswitch", {}},
    {"Line", 0, "pvolume pswitch", {}},
    {"Front Mic", 0, "pvolume pswitch", {}},
    {"Front Mic Boost", 0, "volume", {}},
    {"Rear Mic", 0, "pvolume pswitch", {}},
    {"Rear Mic Boost", 0, "volume", {}},
    {"IEC958", 0, "pswitch pswitch-joined mono", {}},
    {"Capture", 0, "cvolume cswitch", {}},
    {"Capture", 1, "cvolume cswitch", {}},
    {"Auto-Mute Mode", 0, "enum", {"Disabled", "Enabled"}},
    {"Loopback Mixing", 0, "enum", {"Disabled", "Enabled"}},
    {"Input Source", 0, "cenum", {"Front Mic", "Rear Mic", "Line"}},
    {"Input Source", 1, "cenum", {"Front Mic", "Rear Mic", "Line"}},
};

// A USB audio codec whose selector is a plain enumeration by name (C-Media CM6206).
const std::vector<AmixerElement> kUsbCodec = {
    {"Speaker", 0, "pvolume pswitch", {}},
    {"Mic", 0, "pvolume pswitch cvolume cswitch mono", {}},
    {"Line", 0, "pvolume pswitch cvolume cswitch", {}},
    {"IEC958 In", 0, "cswitch cswitch-joined mono", {}},
    {"Auto Gain Control", 0, "pswitch pswitch-joined mono", {}},
    {"PCM Capture Source", 0, "enum", {"Mic", "Line", "IEC958 In", "Mixer"}},
};

// A USB headset: its microphone has a capture volume, no switch, no selector.
const std::vector<AmixerElement> kNoCaptureSwitch = {
    {"Speaker", 0, "pvolume pswitch", {}},
    {"Mic", 0, "cvolume cvolume-joined mono", {}},
};

// ALSA's pulse plug-in: the sound server's default sink and source.
const std::vector<AmixerElement> kPulsePlugin = {
    {"Master", 0, "pvolume pswitch", {}},
    {"Capture", 0, "cvolume cswitch", {}},
};

// Line names in layout order, so a comparison also checks ordering.
std::vector<std::string> names(const std::vector<AlsaLine>& lines) {
    std::vector<std::string> result;
    for (const AlsaLine& line : lines) {
        result.push_back(line.info.name);
    }
    return result;
}

// "volume:Front Mic Boost" and the like, for every control of a line.
std::vector<std::string> controls(const AlsaMixerLayout& layout, const AlsaLine& line) {
    std::vector<std::string> result;
    for (unsigned position : line.controls) {
        const AlsaControl& c = layout.controls[position];
        // Any control type other than volume, mute or mux prints as "list".
        const char* kind = c.info.type == control_type::volume ? "volume"
                           : c.info.type == control_type::mute ? "mute"
                           : c.info.type == control_type::mux  ? "mux"
                                                               : "list";
        // A captureSwitchList control is labelled by its first item element, and every other
        // control by its own element. This is why PulsePlugin expects "list:Capture".
        const unsigned element =
            c.role == AlsaControlRole::captureSwitchList ? c.itemElements.front() : c.element;
        result.push_back(std::string(kind) + ":" + layout.elements[element].name);
    }
    return result;
}

using Lines = std::vector<std::string>;

// Expected results: playbackSources are the names in sources[0], recordingControls belong to
// destinations[1], and recordingSourceControls hold one list per recording source, in the order of
// recordingSources.
struct CardCase {
    const char* card;
    const std::vector<AmixerElement>* elements;
    Lines playbackSources;
    Lines recordingControls;
    Lines recordingSources;
    std::vector<Lines> recordingSourceControls;
};

class AlsaCardLayout : public ::testing::TestWithParam<CardCase> {};

TEST_P(AlsaCardLayout, PutsEachElementOnItsSide) {
    const CardCase& c = GetParam();
    const AlsaMixerLayout layout = layoutOf(*c.elements);
    // Index 0 is the playback side and index 1 the recording side, both in sources and in
    // destinations.
    EXPECT_EQ(names(layout.sources[0]), c.playbackSources);
    EXPECT_EQ(controls(layout, layout.destinations[1]), c.recordingControls);
    // ASSERT, so the loop below never indexes sources[1] beyond what the layout built.
    ASSERT_EQ(names(layout.sources[1]), c.recordingSources);
    for (std::size_t s = 0; s < c.recordingSourceControls.size(); ++s) {
        EXPECT_EQ(controls(layout, layout.sources[1][s]), c.recordingSourceControls[s])
            << c.recordingSources[s];
    }
}

// The lambda names each instance after its card field, for example
// Cards/AlsaCardLayout.PutsEachElementOnItsSide/HdaCodec.
INSTANTIATE_TEST_SUITE_P(
    Cards, AlsaCardLayout,
    ::testing::Values(
        // "Capture" is the converter; the inputs' boosts are their recording
        // volumes; "Line" and the microphones keep their playback volume and mute.
        CardCase{"HdaCodec",
                 &kHdaCodec,
                 {"Headphone", "PCM", "Front", "Line", "Front Mic", "Rear Mic", "IEC958"},
                 {"volume:Capture", "mute:Capture", "mux:Input Source"},
                 {"Front Mic", "Rear Mic", "Line"},
                 {{"volume:Front Mic Boost"}, {"volume:Rear Mic Boost"}, {}}},
        CardCase{
            "UsbCodec",
            &kUsbCodec,
            {"Speaker", "Mic", "Line", "Auto Gain Control"},
            {"mux:PCM Capture Source"},
            {"Mic", "Line", "IEC958 In", "Mixer"},
            {{"volume:Mic", "mute:Mic"}, {"volume:Line", "mute:Line"}, {"mute:IEC958 In"}, {}}},
        CardCase{"NoCaptureSwitch", &kNoCaptureSwitch, {"Speaker"}, {}, {"Mic"}, {{"volume:Mic"}}},
        // "Capture" alone is the one recording line, with its volume and mute.
        CardCase{"PulsePlugin",
                 &kPulsePlugin,
                 {},
                 {"list:Capture"},
                 {"Capture"},
                 {{"volume:Capture", "mute:Capture"}}}),
    [](const auto& info) { return std::string(info.param.card); });

TEST(AlsaCardLayout, EveryInputSourceSelectorIsSetByTheOneChoice) {
    const AlsaMixerLayout layout = layoutOf(kHdaCodec);
    const AlsaLine& recording = layout.destinations[1];
    // The mux is the recording line's last control, as in HdaCodec's expected list.
    const AlsaControl& mux = layout.controls[recording.controls.back()];
    ASSERT_EQ(mux.role, AlsaControlRole::captureSourceMux);
    const int first = layout.findElement("Input Source", 0);
    const int second = layout.findElement("Input Source", 1);
    // Both Input Source elements, index 0 and index 1, drive the one mux.
    EXPECT_EQ(mux.selectors, (std::vector<unsigned>{unsigned(first), unsigned(second)}));
    // One row per selector; each gives the item index that selector uses for recording sources 0,
    // 1 and 2.
    EXPECT_EQ(mux.selectorItems, (std::vector<std::vector<int>>{{0, 1, 2}, {0, 1, 2}}));
    // A change on either selector concerns the choice.
    EXPECT_EQ(layout.controlsOfElement(unsigned(second)),
              (std::vector<std::uint32_t>{mux.info.controlId}));

    // Selectors with different items: each gets the items it has.
    const AlsaMixerLayout mixed =
        buildAlsaMixerLayout({fromAmixer({"Input Source", 0, "cenum", {"Mic", "Line"}}),
                              fromAmixer({"Input Source", 1, "cenum", {"Line", "Internal Mic"}})});
    // Both selectors are "cenum", so again a single mux covers them.
    const AlsaControl& both = mixed.controls[mixed.destinations[1].controls.back()];
    // Sources are the union of items in first-seen order: Mic and Line from the first selector,
    // then Internal Mic from the second.
    EXPECT_EQ(names(mixed.sources[1]), (Lines{"Mic", "Line", "Internal Mic"}));
    // −1 marks a source that a selector lacks. The second selector has no Mic, and its item 0 is
    // Line.
    EXPECT_EQ(both.selectorItems, (std::vector<std::vector<int>>{{0, 1, -1}, {-1, 0, 1}}));
}

TEST(AlsaCardLayout, OnlyEnumerationsNamedForTheCaptureSourceChooseIt) {
    const struct {
        AmixerElement element;
        bool chooses;
    } cases[] = {
        {{"Input Source", 0, "cenum", {"Mic"}}, true},
        {{"PCM Capture Source", 0, "enum", {"Mic"}}, true},
        {{"Capture Source", 0, "enum", {"Mic"}}, true},
        {{"Auto-Mute Mode", 0, "enum", {"Disabled"}}, false},
        {{"Channel Mode", 0, "enum", {"2ch"}}, false},
        {{"Input Source", 0, "cvolume", {}}, false},  // not an enumeration
    };
    // The first three are chosen, the two other enumerations are not, and the last one fails
    // because it is no enumeration at all.
    for (const auto& c : cases) {
        EXPECT_EQ(choosesCaptureSource(fromAmixer(c.element)), c.chooses) << c.element.name;
    }
}

}  // namespace
