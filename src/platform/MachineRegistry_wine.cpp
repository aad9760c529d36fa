/*
 * Looks up machine-wide registry strings in a Wine prefix. The object holds only the prefix's
 * folder: ReadString makes a WineRegistry from it on each call, and LocalPath has the prefix
 * resolve a Windows path.
 */
#include "MachineRegistry.h"
#include "WinePrefix.h"
#include "WineRegistry.h"

namespace platform {
namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, must match exactly.
bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(text[i]) != lower(start[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

MachineRegistry MachineRegistry::Default() {
    return MachineRegistry(WinePrefix::Default().Folder());
}

std::optional<std::u16string>
MachineRegistry::ReadString(std::string_view keyPath, std::string_view valueName, View view) const {
    const WineRegistry registry = WineRegistry::ForPrefix(WinePrefix(wineFolder_));
    // Wine keeps the 32-bit view of "Software" below "Software\Wow6432Node"
    // in a 64-bit prefix; a 32-bit prefix has the one view.
    constexpr std::string_view kSoftware = "Software\\";
    if (view == View::Bit32 && StartsWithIgnoringCase(keyPath, kSoftware)) {
        // The caller's spelling of the first part is replaced: "SOFTWARE\Foo" becomes
        // "Software\Wow6432Node\Foo".
        const std::string wow64 = std::string(kSoftware) + "Wow6432Node\\" +
                                  std::string(keyPath.substr(kSoftware.size()));
        // A miss is not final: the key as given is tried next, which is where a 32-bit prefix has
        // the value.
        if (auto data = registry.ReadLocalMachineString(wow64, valueName)) {
            return data;
        }
    }
    return registry.ReadLocalMachineString(keyPath, valueName);
}

std::optional<std::string> MachineRegistry::LocalPath(std::string_view windowsPath) const {
    return WinePrefix(wineFolder_).ResolveWindowsPath(windowsPath);
}

} // namespace platform
