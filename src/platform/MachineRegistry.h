// The machine-wide part of the Windows registry (HKEY_LOCAL_MACHINE) as this
// program can reach it: Windows' own registry, or on other systems that of
// the default Wine prefix; and the paths it holds, as paths of this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class MachineRegistry {
public:
    // The two views a 64-bit Windows gives of the registry: the one 32-bit
    // programs see, and its own.
    enum class View { Bit32, Bit64 };

    // On Windows, the system's registry. Elsewhere, the registry of the Wine
    // prefix that Wine uses by default (see WinePrefix::Default), looked up
    // afresh on each call.
    static MachineRegistry Default();

    // The data of the string value `valueName` of the key `keyPath` (below
    // HKEY_LOCAL_MACHINE, "\" between its parts, UTF-8), as UTF-16 text
    // without a terminating zero (a multi-string keeps the zeros between its
    // strings), in the view `view` (the installer of a 32-bit program writes
    // to the 32-bit one; a 32-bit system or Wine prefix has one view, which
    // both name). Empty when the key or the value is absent, or the value
    // holds no text.
    std::optional<std::u16string> ReadString(std::string_view keyPath, std::string_view valueName,
                                             View view) const;

    // The path of this system that the Windows path `windowsPath` (UTF-8, as
    // read from the registry) names: the path itself on Windows, the path
    // inside the Wine prefix elsewhere (see WinePrefix::ResolveWindowsPath).
    // Empty when it cannot name one.
    std::optional<std::string> LocalPath(std::string_view windowsPath) const;

private:
    explicit MachineRegistry(std::string wineFolder) : wineFolder_(std::move(wineFolder)) {}

    std::string wineFolder_; // the Wine prefix's folder; unused on Windows
};

} // namespace platform
