/*
 * Works out where a Wine prefix lies and turns Windows paths into Linux paths inside it. A path
 * goes first through the drive's link, then one component at a time, each looked up in the folder
 * that the earlier ones led to. The object holds only the prefix's folder and the disk is read on
 * each resolution, so changes there are seen at once. An empty folder means that no prefix could
 * be found, and resolving then answers empty.
 */
#include "WinePrefix.h"

#include "FileSystem.h"
#include "Utf16.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // Reached when HOME is unset or empty. The entry belongs to the C library, so its text is
    // copied into the returned string.
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// lstat does not follow links, so a link whose target is missing still counts as present and keeps
// its spelling.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that equals `name` but for case; the smallest such
// name when there are several, so that the answer does not depend on the
// order of the folder's entries. Empty when there is none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
    const std::u16string wanted = Utf8ToUtf16(name);
    std::string best;
    std::error_code error;
    // With the error code, a folder that is missing or unreadable ends the loop instead of
    // throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string candidate = it->path().filename().string();
        if (EqualIgnoringCase(Utf8ToUtf16(candidate), wanted) &&
            (best.empty() || candidate < best)) {
            best = std::move(candidate);
        }
    }
    return best;
}

} // namespace

WinePrefix::WinePrefix(std::string folder) : folder_(std::move(folder)) {}

WinePrefix WinePrefix::Default() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return WinePrefix(prefix);
    }
    const std::string home = HomeFolder();
    // Without a home folder the prefix stays empty rather than becoming "/.wine" at the root.
    return WinePrefix(home.empty() ? std::string() : home + "/.wine");
}

std::string WinePrefix::SystemRegistryFile() const {
    return folder_ + "/system.reg";
}

std::optional<std::string> WinePrefix::ResolveWindowsPath(std::string_view windowsPath) const {
    if (folder_.empty() || windowsPath.size() < 2 || windowsPath[1] != ':') {
        return std::nullopt;
    }
    const char letter = windowsPath[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        return std::nullopt;
    }
    const char lower = static_cast<char>(letter >= 'a' ? letter : letter - 'A' + 'a');
    // The drive's own folder rather than its link, so that the result reads
    // as the user knows it ("~/.wine/drive_c/...").
    const std::string link = folder_ + "/dosdevices/" + lower + ":";
    if (!FolderExists(link)) {
        return std::nullopt;
    }
    std::error_code error;
    // Also proves that `drive` is not empty on success, which `pathOf` needs for its call of
    // back().
    const std::string drive = std::filesystem::canonical(link, error).string();
    if (error) {
        return std::nullopt;
    }

    // Components found so far below the drive, each in its spelling on disk.
    std::vector<std::string> found;
    const auto pathOf = [&drive](const std::vector<std::string>& components) {
        std::string path = drive;
        for (const std::string& component : components) {
            // A drive may link to "/" itself; "home" must then give "/home", not "//home".
            if (path.back() != '/') {
                path += '/';
            }
            path += component;
        }
        return path;
    };
    // Starts behind the colon, so "C:Games" resolves like "C:\Games".
    std::size_t pos = 2;
    while (pos < windowsPath.size()) {
        if (IsSeparator(windowsPath[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < windowsPath.size() && !IsSeparator(windowsPath[end])) {
            ++end;
        }
        const std::string component(windowsPath.substr(pos, end - pos));
        pos = end;
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            // Works on the names alone: "C:\Games\..\Temp" drops "Games" and goes on to "Temp"
            // without asking whether "Games" exists.
            if (!found.empty()) {
                found.pop_back();
            }
            continue;
        }
        const std::string parent = pathOf(found);
        // The exact spelling goes first: it saves listing the folder, and it wins when neighbours
        // differ only in case.
        if (Exists(parent + (parent.back() == '/' ? "" : "/") + component)) {
            found.push_back(component);
        } else if (std::string other = FindNameIgnoringCase(parent, component); !other.empty()) {
            found.push_back(std::move(other));
        } else {
            found.push_back(component);
        }
    }
    return pathOf(found);
}

} // namespace platform
