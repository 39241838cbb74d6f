/*
 * Works out the path of the settings file from an IniFileEnvironment, which ofThisProcess() fills
 * from the running process: the program's path through /proc/self/exe, the current directory,
 * XDG_CONFIG_HOME, the home folder and a test for a writable folder. settingsFilePath() uses a
 * given name as it is or under the current directory. Without a name it falls back to
 * defaultSettingsFile(), which tries the program's folder if writable, then the configuration
 * home, then the program's folder regardless, then the current directory.
 */
#include "framework/ini/settings_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/profile/profile_text.h"

namespace {

constexpr const char* kApplicationFolder = "quillanvero";
constexpr const char* kApplicationFile = "quillanvero.ini";

// Tells an unset variable (nullopt) from one set to an empty string.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> homeFolder() {
    // An empty HOME counts as unset; the password database is asked next, with a 16384-byte buffer
    // for its strings, and nullopt comes back when that lookup fails.
    if (auto home = environmentVariable("HOME"); home && !home->empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

// $XDG_CONFIG_HOME, or ~/.config; relative values do not count.
std::optional<std::filesystem::path> configurationHome(const IniFileEnvironment& environment) {
    // Example: XDG_CONFIG_HOME=config is relative and ignored, so with HOME=/home/u the result is
    // /home/u/.config; an empty HOME is not absolute either and gives nullopt.
    if (environment.xdgConfigHome && !environment.xdgConfigHome->empty() &&
        std::filesystem::path(*environment.xdgConfigHome).is_absolute()) {
        return std::filesystem::path(*environment.xdgConfigHome);
    }
    if (environment.home && std::filesystem::path(*environment.home).is_absolute()) {
        return std::filesystem::path(*environment.home) / ".config";
    }
    return std::nullopt;
}

std::filesystem::path besideProgram(const IniFileEnvironment& environment) {
    // Only the file name loses its extension: a dot in a folder name stays.
    auto file = environment.programPath;
    // Example: /opt/app.v2/run.bin gives /opt/app.v2/run.ini.
    return file.replace_extension(".ini");
}

std::filesystem::path defaultSettingsFile(const IniFileEnvironment& environment) {
    const bool programKnown = !environment.programPath.empty();
    // isWritableFolder may be empty in a hand-built environment; the folder then counts as not
    // writable.
    if (programKnown && environment.isWritableFolder &&
        environment.isWritableFolder(environment.programPath.parent_path())) {
        return besideProgram(environment);
    }
    if (const auto configHome = configurationHome(environment)) {
        const auto folder = *configHome / kApplicationFolder;
        std::error_code
            ignored;  // a folder that cannot be made loses the writes, as a read-only one
        std::filesystem::create_directories(folder, ignored);
        return folder / kApplicationFile;
    }
    // Without a configuration home the program's folder is used even when it is not writable.
    if (programKnown) {
        return besideProgram(environment);
    }
    // With the current directory unknown this is the bare relative file name.
    return environment.currentDirectory / kApplicationFile;
}

}  // namespace

IniFileEnvironment IniFileEnvironment::ofThisProcess() {
    IniFileEnvironment environment;
    std::error_code error;
    // On failure these calls leave the paths empty, which the rest treats as unknown.
    environment.programPath = std::filesystem::read_symlink("/proc/self/exe", error);
    environment.currentDirectory = std::filesystem::current_path(error);
    environment.xdgConfigHome = environmentVariable("XDG_CONFIG_HOME");
    environment.home = homeFolder();
    environment.isWritableFolder = [](const std::filesystem::path& folder) {
        std::error_code ignored;
        // An installed program (its data in ../share/quillanvero) never writes
        // beside itself: root can write /usr/bin, but the package owns it.
        if (std::filesystem::is_directory(folder / ".." / "share" / "quillanvero", ignored)) {
            return false;
        }
        // Creating a file in a folder needs search (X) permission as well as write permission.
        return std::filesystem::is_directory(folder, ignored) &&
               ::access(folder.c_str(), W_OK | X_OK) == 0;
    };
    return environment;
}

std::filesystem::path settingsFilePath(std::string_view fileName, bool makeAbsolute,
                                       const IniFileEnvironment& environment) {
    // Trimmed first: a name of blanks alone means "no name", not the current folder.
    const auto name = qv::profile::trimBlanks(fileName);
    if (name.empty()) {
        return defaultSettingsFile(environment);
    }
    // Example: "my.ini" with current directory /tmp gives /tmp/my.ini; "conf/my.ini" or "C:my.ini"
    // is kept as given, relative or not.
    if (makeAbsolute && name.find_first_of(":\\/") == std::string_view::npos) {
        return environment.currentDirectory / std::string(name);
    }
    return std::filesystem::path(std::string(name));
}
