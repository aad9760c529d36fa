#include "Paths.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include "WideText.h"

#include <windows.h>
#endif

namespace platform {

namespace fs = std::filesystem;

#ifdef _WIN32

// The platform layer's one conversion between UTF-8 and UTF-16, as at every
// other call of Windows: a path read back gives the same bytes.
fs::path FsPath(std::string_view path) {
    return fs::path(Widen(path));
}

std::string Utf8(const fs::path& path) {
    return Narrow(path.native());
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    const std::wstring wide = Widen(name);
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return Narrow(value);
        }
        value.resize(length); // the size it needs, its zero included
    }
    return std::nullopt;
}

#else

// The bytes are the name: no conversion at all.
fs::path FsPath(std::string_view path) {
    return fs::path(std::string(path));
}

std::string Utf8(const fs::path& path) {
    return path.native();
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

#endif

std::string NativePath(std::string_view path) {
    std::string native(path);
#ifdef _WIN32
    for (char& c : native) {
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return native;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path = NativePath(folder);
    if (!path.empty() && !IsPathSeparator(path.back())) {
        path += kPathSeparator;
    }
    path += NativePath(name);
    return path;
}

std::pair<std::string, std::string> SplitPath(std::string_view path) {
    std::size_t slash = std::string_view::npos;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) {
            slash = i - 1;
            break;
        }
    }
    if (slash == std::string_view::npos) {
        return {std::string(), std::string(path)};
    }
    std::size_t folderEnd = slash;
    if (slash == 0) {
        folderEnd = 1; // the root
    }
#ifdef _WIN32
    if (slash == 2 && path[1] == ':') {
        folderEnd = 3; // a drive's root, "C:\"
    }
#endif
    return {std::string(path.substr(0, folderEnd)), std::string(path.substr(slash + 1))};
}

std::string AbsolutePath(std::string_view path) {
#ifndef _WIN32
    // Absolute already: not taken apart by fs::path, whose cost grows with its
    // parts (a deep tree's paths have thousands).
    if (!path.empty() && path[0] == '/') {
        return std::string(path);
    }
#endif
    std::error_code error;
    const fs::path absolute = fs::absolute(FsPath(path), error);
    if (error) {
        return NativePath(path);
    }
    return NativePath(Utf8(absolute));
}

bool IsAbsolutePath(std::string_view path) {
    return FsPath(path).is_absolute();
}

} // namespace platform
