/*
 * Maps each byte to a code point, through the table for 0x80 to 0x9F and by its own value
 * elsewhere, and writes that code point as one to three bytes of UTF-8.
 */
#include "Windows1252.h"

#include <array>
#include <cstdint>

namespace logreading {
namespace {

// Code points of 0x80 to 0x9F; the bytes Windows-1252 leaves undefined keep
// their own value.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char32_t Windows1252CodePoint(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
            continue;
        }
        const std::uint32_t cp = (b < 0xA0) ? kHighControls[b - 0x80] : b;
        if (cp < 0x800) {
            // 0xE9 becomes C3 A9: the upper bits go into the first byte, the low six into the
            // second.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // 0x80 maps to 0x20AC and becomes E2 82 AC. The table's largest value is 0x2122, so
            // three bytes are enough.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace logreading
