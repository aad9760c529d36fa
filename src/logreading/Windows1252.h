// Decoding the logs' 8-bit text for display and JSON.
#pragma once

#include <string>
#include <string_view>

namespace logreading {

// Decodes Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the code points of the same
// value, so every byte maps to exactly one character.
std::string Windows1252ToUtf8(std::string_view bytes);

// The code point of one Windows-1252 byte, with the same rule.
char32_t Windows1252CodePoint(unsigned char byte);

} // namespace logreading
