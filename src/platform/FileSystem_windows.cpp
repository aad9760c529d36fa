/*
 * Answers the same questions through Windows calls, widening each path first. Attributes decide
 * what is hidden, and a file opened as a Windows handle is handed over to a C runtime descriptor.
 * No folder is held between opens, so the cursor merely forwards.
 */
#include "FileSystem.h"
#include "WideText.h"
#include "WindowsFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>
// After windows.h, whose definitions it needs.
#include <shlobj.h>

namespace platform {

using namespace windows;

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const Handle file = OpenForQuery(Widen(path));
    BY_HANDLE_FILE_INFORMATION info{};
    // The order matters: the handle is tested before use, and `info` is filled before its
    // attributes are read.
    return file.valid() && IsRegularFile(file.get()) &&
           ::GetFileInformationByHandle(file.get(), &info) &&
           (info.dwFileAttributes & kHiddenAttributes) == 0;
}

bool FolderExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HasHiddenName(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return start < path.size() && path[start] == '.';
}

bool IsHidden(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kHiddenAttributes) != 0;
}

// `fd_` is never set on Windows, so there is nothing to close.
FolderCursor::~FolderCursor() = default;

int FolderCursor::openForReading(const std::string& path, PathKind* kind, std::string* reason) {
    return OpenFileForReading(path, kind, reason);
}

int OpenFileForReading(const std::string& path, PathKind* kind, std::string* reason) {
    DWORD error = 0;
    PathKind found = PathKind::Unknown;
    Handle file = OpenRegularFile(path, &found, &error);
    if (kind != nullptr) {
        *kind = found;
    }
    if (!file.valid()) {
        SetReason(reason, error);
        return -1;
    }
    // Binary mode keeps the C runtime from translating line ends or stopping at a Ctrl-Z. Once
    // this succeeds, closing the descriptor closes the handle too, so `file` must let go of it.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (fd >= 0) {
        file.release(); // the descriptor owns it now
    } else {
        if (kind != nullptr) {
            *kind = PathKind::Unknown;
        }
        // _open_osfhandle reports through errno, not a Windows error code, so a fixed code
        // supplies the text.
        SetReason(reason, ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

namespace {

// The folder the variable `name` names, else the known folder `id`.
std::string UserFolder(const char* name, const KNOWNFOLDERID& id) {
    // The variable first, as a user or a test may point it elsewhere.
    if (const std::optional<std::string> value = EnvironmentVariable(name);
        value && !value->empty()) {
        return NativePath(*value);
    }
    // Starts null because it is freed even when the lookup fails, and CoTaskMemFree accepts null;
    // the folder then stays empty.
    wchar_t* known = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, 0, nullptr, &known) == S_OK) {
        folder = Narrow(known);
    }
    ::CoTaskMemFree(known);
    return folder;
}

} // namespace

std::string UserConfigFolder() {
    return UserFolder("APPDATA", FOLDERID_RoamingAppData);
}

std::string UserCacheFolder() {
    return UserFolder("LOCALAPPDATA", FOLDERID_LocalAppData);
}

} // namespace platform
