#include "modApp.h"

#include "Module_INI.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/RegularFile.h"
#include "platform/Utf16.h"
#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace settings {
namespace {

constexpr std::string_view kSettingsFileName = "LogPath.INI";
constexpr std::string_view kSection = "Logfile Path";
constexpr std::string_view kKey = "Dir";

// The game is a 32-bit program: in a 64-bit prefix its installer writes
// below Wow6432Node, in a 32-bit one below the key itself.
constexpr std::array<std::string_view, 2> kGameKeys = {
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe",
};
constexpr std::string_view kGameValue = "Path";
// The 8-bit read of the value: its text and terminating zero must fit here.
constexpr std::size_t kRegistryBufferBytes = 256;

std::string& IniFilePathState() {
    static std::string path;
    return path;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The user's configuration folder as the XDG base directories define it:
// XDG_CONFIG_HOME when it is an absolute path, else ~/.config (the home
// folder from HOME, else from the user database).
std::string ConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return Join(home, ".config");
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        return Join(entry->pw_dir, ".config");
    }
    return {};
}

// Beside the program when a settings file is already there (a portable
// copy, a build folder), else in the user's configuration folder: an
// installed program's folder is no place to write.
std::string SettingsFileLocation() {
    const std::string programFolder = platform::ProgramFolder();
    if (!programFolder.empty()) {
        std::string beside = Join(programFolder, kSettingsFileName);
        if (platform::FileExists(beside)) {
            return beside;
        }
    }
    const std::string config = ConfigHome();
    if (config.empty()) {
        return {};
    }
    return Join(Join(config, "battlelog"), kSettingsFileName);
}

// The game's "logfiles" folder named by the registry entry below `key`.
std::optional<std::string> GameLogFolder(const platform::WinePrefix& prefix,
                                         const platform::WineRegistry& registry,
                                         std::string_view key) {
    const auto data = registry.ReadLocalMachineString(key, kGameValue);
    if (!data) {
        return std::nullopt;
    }
    // What the 8-bit read reports: the value in the code page with its zero.
    const std::size_t size = platform::Utf16ToWindows1252(*data).size() + 1;
    if (size > kRegistryBufferBytes) {
        return std::nullopt;
    }
    // The text ends at its first zero (a multi-string gives its first string).
    const std::u16string_view text = std::u16string_view(*data).substr(0, data->find(u'\0'));
    if (text.empty()) {
        return std::nullopt;
    }
    const auto folder = prefix.ResolveWindowsPath(platform::Utf16ToUtf8(text) + "\\logfiles");
    if (!folder || !platform::FolderExists(*folder)) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

const std::string& IniFilePath() {
    return IniFilePathState();
}

std::string FindLogFolder() {
    IniFilePathState() = SettingsFileLocation();
    const std::string& path = IniFilePathState();
    if (platform::FileExists(path)) {
        RegisterIniFile(kSection, path);
        std::string folder = ReadIniValue(kKey, "");
        if (platform::FolderExists(folder)) {
            return folder;
        }
    }

    const platform::WinePrefix prefix = platform::WinePrefix::Default();
    const platform::WineRegistry registry = platform::WineRegistry::ForPrefix(prefix);
    for (const std::string_view key : kGameKeys) {
        if (auto folder = GameLogFolder(prefix, registry, key)) {
            return std::move(*folder);
        }
    }

    platform::ShowMessage("Cannot find MTW folder", platform::kProgramTitle,
                          platform::MessageIcon::None);
    return {};
}

void SaveLogFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    if (IniFilePathState().empty()) {
        IniFilePathState() = SettingsFileLocation();
    }
    const std::string& path = IniFilePathState();
    if (path.empty()) {
        return;
    }
    // The file itself comes whole from the write, or not at all: an empty
    // one made first would stay behind when the write fails.
    if (const std::size_t slash = path.find_last_of('/');
        slash != std::string::npos && slash > 0 && !platform::FileExists(path)) {
        platform::MakePrivateFolders(path.substr(0, slash));
    }
    RegisterIniFile(kSection, path);
    WriteIniValue(kKey, folder);
}

void ResetLogFolderState() {
    IniFilePathState().clear();
}

} // namespace settings
