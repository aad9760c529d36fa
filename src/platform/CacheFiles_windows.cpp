/*
 * Decides whether a folder is gone in two steps: the error for the path itself, then a lookup of
 * its root, which tells a deleted folder from a missing drive.
 */
#include "CacheFiles.h"
#include "WideText.h"

#include <filesystem>
#include <windows.h>

namespace platform {

void MakePrivateFile(const std::string&) {}

bool FolderIsGone(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    const std::wstring wide = Widen(folder);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return false;
    }
    // The drive or share must be there: one not attached now says nothing.
    const std::wstring root = std::filesystem::path(wide).root_path().wstring();
    // For C:\a\b the root is C:\, while a relative path such as a\b has none, so its absence is
    // not taken as proof and the answer is false.
    return !root.empty() && ::GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace platform
