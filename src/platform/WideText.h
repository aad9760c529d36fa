// UTF-8 paths and texts to and from the UTF-16 of the Windows functions.
// Windows only; wchar_t holds UTF-16 there.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-16 form of the UTF-8 `text` (see Utf8ToUtf16 for malformed bytes).
std::wstring Widen(std::string_view text);

// The UTF-8 form of the UTF-16 `text` (see Utf16ToUtf8).
std::string Narrow(std::wstring_view text);

// The system's text for the Windows error code `error`, in UTF-8, without
// its line end.
std::string ErrorText(unsigned long error);

} // namespace platform
