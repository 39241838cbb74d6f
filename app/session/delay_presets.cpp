/*
 * Keeps named delays in the user's order, with names matched case-insensitively. Every lookup,
 * save, rename and remove goes through the private search at(), and each stored delay passes
 * through delay_rules::onEditExit. readDelayPresets parses the [presets] section text line by line
 * into a DelayPresets, skipping bad or duplicate lines. writeDelayPresets turns it back into
 * NAME=value lines ending in CR LF. The change-mode pair reads and writes the "change" key of the
 * [delay] section.
 */
#include "app/session/delay_presets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/session/delay_rules.h"
#include "app/session/session_settings.h"
#include "framework/ini/ini_storage.h"
#include "platform/profile/profile_text.h"

namespace {

constexpr std::string_view kSection = "presets";

// Equal lengths, then byte-by-byte comparison through std::tolower. The unsigned char cast keeps
// bytes above 127 valid arguments for tolower.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Rejects an empty name, one with leading or trailing blanks (trimming changes its length), and
// one holding '=', '[', ']', ';', CR or LF. Example: " Satellite" and "Sat;1" both fail.
bool DelayPresets::validName(std::string_view name) {
    const std::string_view trimmed = qv::profile::trimBlanks(name);
    return !trimmed.empty() && trimmed.size() == name.size() &&
           name.find_first_of("=[]\r\n;") == std::string_view::npos;
}

// The first entry whose name matches ignoring case, or end() when none does.
std::vector<DelayPreset>::iterator DelayPresets::at(std::string_view name) {
    return std::find_if(presets_.begin(), presets_.end(),
                        [name](const DelayPreset& p) { return sameName(p.name, name); });
}

std::optional<DelayPreset> DelayPresets::find(std::string_view name) const {
    for (const DelayPreset& p : presets_) {
        if (sameName(p.name, name)) {
            return p;
        }
    }
    return std::nullopt;
}

bool DelayPresets::save(const std::string& name, double seconds) {
    if (!validName(name)) {
        return false;
    }
    // Example: 4.2004 is stored as 4.2, 0 or -3 as 0.05, and 700 as 600.
    seconds = delay_rules::onEditExit(seconds).seconds;
    if (const auto found = at(name); found != presets_.end()) {
        // A case-insensitive hit replaces only the seconds: saving "satellite" over "Satellite"
        // keeps the old spelling and position.
        found->seconds = seconds;
    } else {
        presets_.push_back({name, seconds});
    }
    return true;
}

bool DelayPresets::rename(std::string_view from, const std::string& to) {
    const auto found = at(from);
    const auto clash = at(to);
    // A clash with the same entry is allowed, so "sat" can be renamed to "Sat". A missing source,
    // an invalid new name or another entry with the new name gives false with nothing changed.
    if (found == presets_.end() || !validName(to) || (clash != presets_.end() && clash != found)) {
        return false;
    }
    found->name = to;
    return true;
}

bool DelayPresets::remove(std::string_view name) {
    const auto found = at(name);
    if (found == presets_.end()) {
        return false;
    }
    presets_.erase(found);
    return true;
}

DelayPresets readDelayPresets(unaIniAbstractStorage& store) {
    DelayPresets presets;
    const std::string text = store.readSectionText(kSection);
    std::size_t start = 0;
    while (start < text.size()) {
        // CR and LF each end a line, so a CR LF pair leaves an empty line between them, which the
        // '=' test skips.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string name(qv::profile::trimBlanks(line.substr(0, equals)));
        std::string value(qv::profile::trimBlanks(line.substr(equals + 1)));
        // Turns a decimal comma into a point, so "4,20" parses like "4.20".
        std::replace(value.begin(), value.end(), ',', '.');
        char* parsed = nullptr;
        const double seconds = std::strtod(value.c_str(), &parsed);
        // Skips empty values, values with trailing text such as "4.2s", and repeats of a name
        // already read, so the first occurrence wins. save() also drops names that fail validName.
        if (value.empty() || parsed != value.c_str() + value.size() || presets.find(name)) {
            continue;
        }
        presets.save(name, seconds);
    }
    return presets;
}

void writeDelayPresets(unaIniAbstractStorage& store, const DelayPresets& presets) {
    std::string text;
    for (const DelayPreset& p : presets.all()) {
        text += p.name + "=" + shortDecimalText(p.seconds) + "\r\n";
    }
    store.writeSectionText(kSection, text);
}

DelayChangeMode readDelayChangeMode(unaIniAbstractStorage& store) {
    store.setSection("delay");
    // A missing key reads as "jump". The value is trimmed and compared ignoring case, so " GLIDE "
    // selects glide and anything else jump.
    const std::string text(qv::profile::trimBlanks(store.getString("change", "jump")));
    return sameName(text, "glide") ? DelayChangeMode::glide : DelayChangeMode::jump;
}

void writeDelayChangeMode(unaIniAbstractStorage& store, DelayChangeMode mode) {
    store.setSection("delay");
    store.setString("change", mode == DelayChangeMode::glide ? "glide" : "jump");
}
