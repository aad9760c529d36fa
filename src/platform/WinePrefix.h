// A Wine prefix: the folder where Wine keeps one Windows installation (its
// registry files, and its drives as links under "dosdevices").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WinePrefix {
public:
    // The prefix in `folder`; nothing is checked until it is used.
    explicit WinePrefix(std::string folder);

    // The prefix Wine itself uses by default: the folder named by the
    // environment variable WINEPREFIX when it is set and not empty, else
    // "~/.wine" (the home folder from HOME, else from the user database).
    // Read afresh on every call.
    static WinePrefix Default();

    // The prefix's folder as given.
    const std::string& Folder() const { return folder_; }

    // The file holding the prefix's HKEY_LOCAL_MACHINE hive: "system.reg".
    std::string SystemRegistryFile() const;

    // The Linux path that the Windows path `windowsPath` (UTF-8, such as
    // "C:\Games\Medieval\logfiles") names inside this prefix, as Wine maps
    // it: the drive letter through the link "dosdevices/<letter>:" (letter
    // in lower case) to the drive's folder, named without links (such as
    // "<prefix>/drive_c"), then each component, matched case-insensitively when
    // its exact spelling is missing. "\" and "/" both separate components;
    // empty components (a doubled separator) and "." are skipped, ".." goes
    // up one level but never above the drive. A component found under no
    // spelling keeps its own, so the result may name nothing. Empty when the
    // path does not start with a drive letter and ":" or the drive has no
    // link to an existing folder.
    std::optional<std::string> ResolveWindowsPath(std::string_view windowsPath) const;

private:
    std::string folder_;
};

} // namespace platform
