// Handles and checks that the Windows versions of the file functions share.
// Windows only.
#pragma once

#include "FileSystem.h"
#include "WideText.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <windows.h>

namespace platform::windows {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr DWORD kHiddenAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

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

// The UTF-16 form of `path` for the Windows functions; a path too long for
// them as it stands is made full and given the "\\?\" form, which lifts the
// limit of MAX_PATH characters.
inline std::wstring ExtendedPath(const std::string& path) {
    std::wstring wide = Widen(path);
    // Folders end some characters below MAX_PATH, as a file must fit in them.
    constexpr std::size_t kLongest = MAX_PATH - 14;
    if (wide.size() < kLongest || wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide;
    }
    // The "\\?\" form takes neither "/" nor "." and "..": the full path
    // first, which has none of them.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share
    }
    return L"\\\\?\\" + full;
}

inline bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_INVALID_DRIVE;
}

// Errors that another program holding the file open gives, which pass.
inline bool IsBusyError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

inline void SetReason(std::string* reason, DWORD error) {
    if (reason != nullptr) {
        *reason = ErrorText(error);
    }
}

// True while another program holds `path` open so that it cannot be
// replaced. Asked before each replace, as a failed ReplaceFileW may leave
// files of its own behind (Wine's does).
inline bool HeldByAnother(const std::wstring& path) {
    const HANDLE probe =
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return IsBusyError(::GetLastError());
    }
    ::CloseHandle(probe);
    return false;
}

// A handle that can ask what `path` is without reading or locking it.
inline Handle OpenForQuery(const std::wstring& path) {
    return Handle(::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// True when `handle` is an ordinary file on a disk, not a folder, pipe or device.
inline bool IsRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opens the regular file at `path` for reading; when it cannot, says what is there.
inline Handle OpenRegularFile(const std::string& path, PathKind* kind, DWORD* error) {
    const std::wstring wide = ExtendedPath(path);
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

inline bool WriteAll(HANDLE file, std::string_view data) {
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
inline std::wstring FinalPath(const std::wstring& path) {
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

} // namespace platform::windows
