// Conversions between the UTF-16 text of the Windows registry, the UTF-8 of
// Linux file names, and the Windows-1252 code page of the 8-bit registry
// functions.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Encodes UTF-16 as UTF-8. A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes UTF-8 to UTF-16. A byte that does not start a well-formed sequence
// stands for the code point of its own value (as if it were Latin-1), so
// that no byte is lost.
std::u16string Utf8ToUtf16(std::string_view text);

// Converts UTF-16 to Windows-1252, one byte for each character, as the
// 8-bit Windows functions do: a character the code page lacks becomes "?",
// a surrogate pair one "?" too. The five bytes the code page leaves
// undefined stand for the code points of their own value.
std::string Utf16ToWindows1252(std::u16string_view text);

// True when `a` and `b` are the same names to Windows: equal once letters
// are folded to lower case. Folds the letters of ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic; any other character compares exactly.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace platform
