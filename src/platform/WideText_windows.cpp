/*
 * Adapts the UTF-16 conversions to wchar_t strings and turns Windows error codes into readable
 * UTF-8 messages.
 */
#include "Utf16.h"
#include "WideText.h"

#include <windows.h>

namespace platform {

std::wstring Widen(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    // Both unit types are 16 bits wide on Windows, so units are copied one for one.
    return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view text) {
    return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::string ErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a new buffer's address through the cast pointer;
    // the text is copied out before LocalFree releases it.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    // A code without a system message still gives a usable text, such as "error 12345".
    return text.empty() ? "error " + std::to_string(error) : Narrow(text);
}

} // namespace platform
