#include "FileSystem.h"

#include "WideText.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>
#include <shlobj.h>

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kHiddenAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes now, reporting whether the close succeeded.
    bool Close() { return ::CloseHandle(release()) != 0; }

private:
    HANDLE handle_;
};

// A temporary file that is deleted unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) {
            ::DeleteFileW(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::wstring& path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::wstring path_;
};

bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE;
}

// Errors that another program holding the file open gives, which pass.
bool IsBusyError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

void SetReason(std::string* reason, DWORD error) {
    if (reason != nullptr) {
        *reason = ErrorText(error);
    }
}

// True while another program holds `path` open so that it cannot be
// replaced. Asked before each replace, as a failed ReplaceFileW may leave
// files of its own behind (Wine's does).
bool HeldByAnother(const std::wstring& path) {
    const HANDLE probe = ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return IsBusyError(::GetLastError());
    }
    ::CloseHandle(probe);
    return false;
}

// A handle that can ask what `path` is without reading or locking it.
Handle OpenForQuery(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// True when `handle` is an ordinary file on a disk, not a folder, pipe or device.
bool IsRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opens the regular file at `path` for reading; when it cannot, says what is there.
Handle OpenRegularFile(const std::string& path, PathKind* kind, DWORD* error) {
    const std::wstring wide = Widen(path);
    // Backup semantics open a folder too, so that it can be told from a refusal.
    Handle file(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        *error = ::GetLastError();
        *kind = IsMissingError(*error) ? PathKind::Missing : PathKind::Unknown;
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        *kind = PathKind::Other;
    } else if (!::GetFileInformationByHandle(file.get(), &info)) {
        *error = ::GetLastError();
        *kind = PathKind::Unknown;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *kind = PathKind::Folder;
    } else {
        *kind = PathKind::RegularFile;
        return file;
    }
    return Handle(INVALID_HANDLE_VALUE);
}

bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) {
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

// The path a symbolic link or junction at `path` leads to, else `path` itself.
std::wstring FinalPath(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    const Handle file = OpenForQuery(path);
    if (!file.valid()) {
        return path;
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file.get(), final.data(),
                                                         static_cast<DWORD>(final.size()), 0);
        if (length == 0) {
            return path;
        }
        if (length < final.size()) {
            final.resize(length);
            return final;
        }
        final.resize(length + 1);
    }
}

} // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !IsPathSeparator(path.back())) {
        path += kPathSeparator;
    }
    path += name;
    return path;
}

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const Handle file = OpenForQuery(Widen(path));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.valid() && IsRegularFile(file.get()) &&
           ::GetFileInformationByHandle(file.get(), &info) &&
           (info.dwFileAttributes & kHiddenAttributes) == 0;
}

bool FolderExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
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
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (fd >= 0) {
        file.release(); // the descriptor owns it now
    } else {
        if (kind != nullptr) {
            *kind = PathKind::Unknown;
        }
        SetReason(reason, ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

std::optional<std::string> ReadWholeFile(const std::string& path, bool* missing) {
    DWORD error = 0;
    PathKind kind = PathKind::Unknown;
    const Handle file = OpenRegularFile(path, &kind, &error);
    if (missing != nullptr) {
        *missing = kind == PathKind::Missing;
    }
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, got);
    }
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    // Replacing a link itself would cut it; replace what it points to.
    const std::wstring target = FinalPath(Widen(path));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        const Handle file = OpenForQuery(target);
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ||
            !file.valid() || !IsRegularFile(file.get())) {
            return false;
        }
    }

    std::wstring folder = L".";
    if (const std::size_t slash = target.find_last_of(L"\\/"); slash != std::wstring::npos) {
        folder = target.substr(0, slash + 1);
    }
    wchar_t temporaryName[MAX_PATH + 1] = {};
    if (::GetTempFileNameW(folder.c_str(), L"blv", 0, temporaryName) == 0) {
        return false;
    }
    TemporaryFile temporary(temporaryName);
    {
        Handle file(::CreateFileW(temporary.path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || !WriteAll(file.get(), content) || !::FlushFileBuffers(file.get()) ||
            !file.Close()) {
            return false;
        }
    }

    // Another program (a virus scanner, an editor) may hold the old file for
    // a moment: try again for about a second.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) {
            ::Sleep(50);
        }
        if (exists && HeldByAnother(target)) {
            continue;
        }
        BOOL moved = FALSE;
        if (exists) {
            // Keeps the old file's attributes and permissions.
            moved = ::ReplaceFileW(target.c_str(), temporary.path().c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                   nullptr, nullptr);
        }
        if (!moved && (!exists || ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                       ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)) {
            moved = ::MoveFileExW(temporary.path().c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (moved) {
            temporary.Release();
            return true;
        }
        if (!IsBusyError(::GetLastError())) {
            return false;
        }
    }
    return false;
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    const std::wstring wide = Widen(folder);
    // Each folder on the way down, past the drive ("C:\") or the share ("\\server\share\").
    std::size_t start = 0;
    if (wide.size() >= 2 && wide[1] == L':') {
        start = 2;
    } else if (wide.starts_with(L"\\\\") || wide.starts_with(L"//")) {
        start = wide.find_first_of(L"\\/", wide.find_first_of(L"\\/", 2) + 1);
    }
    for (std::size_t at = wide.find_first_of(L"\\/", start + 1); start != std::wstring::npos;
         at = wide.find_first_of(L"\\/", at + 1)) {
        ::CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
        if (at == std::wstring::npos) {
            break;
        }
    }
    return FolderExists(folder);
}

bool CreateEmptyFile(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        MakeFolders(path.substr(0, slash));
    }
    const Handle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    const Handle created = OpenForQuery(Widen(path));
    return created.valid() && IsRegularFile(created.get());
}

bool IsWritableFolder(const std::string& folder) {
    if (!FolderExists(folder)) {
        return false;
    }
    // Only trying tells: the folder's permissions are not in its attributes.
    const std::wstring probe =
        Widen(JoinPath(folder, ".battlelog-probe-" + std::to_string(::GetCurrentProcessId())));
    const Handle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                        FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr));
    return file.valid();
}

std::string UserConfigFolder() {
    // The variable first, as a user or a test may point it elsewhere.
    std::wstring appData(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", appData.data(),
                                                   static_cast<DWORD>(appData.size()));
    if (length > 0 && length < appData.size()) {
        appData.resize(length);
        return Narrow(appData);
    }
    wchar_t* known = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK) {
        folder = Narrow(known);
    }
    ::CoTaskMemFree(known);
    return folder;
}

} // namespace platform
