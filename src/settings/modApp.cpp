#include "modApp.h"

#include "Module_INI.h"
#include "platform/FileSystem.h"
#include "platform/MachineRegistry.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/RegularFile.h"
#include "platform/Utf16.h"

#include <optional>
#include <string_view>

namespace settings {
namespace {

constexpr std::string_view kSettingsFileName = "LogPath.INI";
constexpr std::string_view kSection = "Logfile Path";
constexpr std::string_view kKey = "Dir";

// The game is a 32-bit program: its installer writes to the registry's
// 32-bit view, which is asked first.
constexpr std::string_view kGameKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe";
constexpr std::string_view kGameValue = "Path";
// The 8-bit read of the value: its text and terminating zero must fit here.
constexpr std::size_t kRegistryBufferBytes = 256;

std::string& IniFilePathState() {
    static std::string path;
    return path;
}

// Beside the program when a settings file is already there (a portable
// copy, a build folder), else in the user's configuration folder: an
// installed program's folder is no place to write.
std::string SettingsFileLocation() {
    const std::string programFolder = platform::ProgramFolder();
    if (!programFolder.empty()) {
        std::string beside = platform::JoinPath(programFolder, kSettingsFileName);
        if (platform::FileExists(beside)) {
            return beside;
        }
    }
    const std::string config = platform::UserConfigFolder();
    if (config.empty()) {
        return {};
    }
    return platform::JoinPath(platform::JoinPath(config, "battlelog"), kSettingsFileName);
}

// The game's "logfiles" folder named by its registry entry in `view`.
std::optional<std::string> GameLogFolder(const platform::MachineRegistry& registry,
                                         platform::MachineRegistry::View view) {
    const auto data = registry.ReadString(kGameKey, kGameValue, view);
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
    const auto folder = registry.LocalPath(platform::Utf16ToUtf8(text) + "\\logfiles");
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

    const platform::MachineRegistry registry = platform::MachineRegistry::Default();
    using View = platform::MachineRegistry::View;
    for (const View view : {View::Bit32, View::Bit64}) {
        if (auto folder = GameLogFolder(registry, view)) {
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
    if (const std::size_t slash = path.find_last_of(platform::kPathSeparator);
        slash != std::string::npos && slash > 0 && !platform::FileExists(path)) {
        platform::MakePrivateFolders(path.substr(0, slash));
    }
    RegisterIniFile(kSection, path);
    // In the system's separators, whoever named it.
    WriteIniValue(kKey, platform::NativePath(folder));
}

void ResetLogFolderState() {
    IniFilePathState().clear();
}

} // namespace settings
