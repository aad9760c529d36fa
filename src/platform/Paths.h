// Paths as the program holds them: std::strings of the system's bytes, which
// are UTF-8 on Windows (its UTF-16 names converted once, at each call) and
// the names' own bytes elsewhere. std::filesystem::path is made from such a
// string only by FsPath, and read back only by Utf8: anywhere else, a
// std::string would be taken in the ANSI code page on Windows, which turns
// "Zoë" into "ZoÃ«" and loses "Ł" and "日本" altogether.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The separator this system writes between the parts of a path: "\" on
// Windows, "/" elsewhere. Windows also reads "/".
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// True when `c` separates the parts of a path on this system.
constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The path that the program's string `path` names.
std::filesystem::path FsPath(std::string_view path);

// The program's string for `path`: UTF-8 on Windows, the bytes elsewhere.
std::string Utf8(const std::filesystem::path& path);

// `path` with the system's own separator only: on Windows every "/" becomes
// "\" (a doubled separator stays doubled); elsewhere `path` as it is.
std::string NativePath(std::string_view path);

// `folder` followed by `name`, with one separator between them (none is
// added when `folder` is empty or already ends in one), in the system's
// separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder and the last name of `path`, split at its last separator: the
// folder keeps its separator only when it is a root ("/", "C:\"), and is
// empty when `path` has no separator; the name is empty when `path` ends in
// a separator.
std::pair<std::string, std::string> SplitPath(std::string_view path);

// `path` made absolute against the working folder (its drive's, on
// Windows), in the system's separator: its parts as written elsewhere, "."
// and ".." resolved as Windows does there; `path` itself (in the system's
// separator) when the system cannot tell the working folder.
std::string AbsolutePath(std::string_view path);

// True when `path` is absolute on this system.
bool IsAbsolutePath(std::string_view path);

// The value of the environment variable `name` as the program's string (on
// Windows from the UTF-16 environment), or nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

} // namespace platform
