#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class unaIniAbstractStorage;

// Named delays ("Satellite" 4.20 s, "Streaming" 31.50 s), kept in the
// settings' [presets] section as NAME=SECONDS lines, in the user's order.
struct DelayPreset {
    std::string name;
    double seconds = 0.0;
    bool operator==(const DelayPreset&) const = default;
};

class DelayPresets {
  public:
    DelayPresets() = default;
    explicit DelayPresets(std::vector<DelayPreset> presets) : presets_(std::move(presets)) {}

    const std::vector<DelayPreset>& all() const { return presets_; }
    // By name, ignoring case.
    std::optional<DelayPreset> find(std::string_view name) const;
    // Adds or, for a name already there, replaces the delay. False for a name
    // the ini cannot keep (empty, or holding '=', '[', ']' or a line break).
    bool save(const std::string& name, double seconds);
    bool rename(std::string_view from, const std::string& to);
    bool remove(std::string_view name);

    static bool validName(std::string_view name);

  private:
    std::vector<DelayPreset>::iterator at(std::string_view name);
    std::vector<DelayPreset> presets_;
};

// Malformed lines are skipped; delays are held to the edit's rules.
DelayPresets readDelayPresets(unaIniAbstractStorage& store);
void writeDelayPresets(unaIniAbstractStorage& store, const DelayPresets& presets);

// [delay] change=jump|glide: how a new delay is reached (jump when absent or unknown).
enum class DelayChangeMode { jump, glide };
DelayChangeMode readDelayChangeMode(unaIniAbstractStorage& store);
void writeDelayChangeMode(unaIniAbstractStorage& store, DelayChangeMode mode);
