/*
 * Rebuilds the argument list from the process's UTF-16 command line and expands wildcards as a
 * Unix shell would have done. An argument with a wildcard in its last part goes through Expand,
 * whose search handle is closed on every way out. Other arguments, and patterns without a match,
 * are passed on as typed, converted by Narrow.
 */
#include "Console.h"
#include "WideText.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose definitions it needs.
#include <shellapi.h>

namespace platform {
namespace {

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::FindClose(handle_);
        }
    }
    // A copy would close the same search handle a second time.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The paths that `pattern` matches, its folder part kept as written.
std::vector<std::string> Expand(const std::wstring& pattern) {
    const std::size_t slash = pattern.find_last_of(L"\\/:");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : pattern.substr(0, slash + 1);
    std::vector<std::string> paths;
    WIN32_FIND_DATAW found{};
    const FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) {
        return paths;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            paths.push_back(Narrow(folder + found.cFileName));
        }
    } while (::FindNextFileW(find.get(), &found));
    // Sorted after the conversion, as the order in which the search returns names depends on the
    // file system.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // A null result means that the command line could not be split; the loop is then skipped and
    // the list stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const std::wstring argument = wide[i];
        const std::size_t last = argument.find_last_of(L"\\/:");
        const std::size_t wildcard = argument.find_first_of(L"*?");
        // The first wildcard must come after the last separator: a\*.txt is expanded, a*\b.txt is
        // not.
        if (wildcard != std::wstring::npos && (last == std::wstring::npos || wildcard > last)) {
            std::vector<std::string> matches = Expand(argument);
            if (!matches.empty()) {
                arguments.insert(arguments.end(), matches.begin(), matches.end());
                continue;
            }
        }
        arguments.push_back(Narrow(argument));
    }
    ::LocalFree(wide);
    return arguments;
}

void UseBinaryConsole() {
    // Flushed before the switch, so that text already buffered is written in the mode it was
    // printed under.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace platform
