#include "ProgramFolder.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

std::string ExecutableFolder() {
    // A path may be longer than MAX_PATH: grow the buffer until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    // "C:\battlelog.exe" lies in "C:\", which keeps its separator.
    return Narrow(path.substr(0, slash == 2 && path[1] == L':' ? slash + 1 : slash));
}

} // namespace platform
