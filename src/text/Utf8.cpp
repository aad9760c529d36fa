/*
 * Checks and decodes UTF-8 and measures it in terminal columns. ValidSequenceLength is the one
 * judge of what is valid; DecodeSequence trusts the length it gives and tests nothing itself.
 * FirstCharacter joins the two into a width and a byte length, on which the column functions step
 * through a text. A bad byte counts as one character of one column, so those loops move on by at
 * least a byte and end on any input.
 */
#include "Utf8.h"

#include <array>
#include <utility>
#include <vector>

namespace text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks and the joiners and selectors that join characters; the
// ranges that matter for names, not the whole of Unicode's tables.
constexpr std::array<Range, 12> kZeroWidth = {{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x0591, 0x05BD},
    {0x0610, 0x061A},
    {0x064B, 0x065F},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
    {0xE0100, 0xE01EF},
}};

// East Asian wide and full-width characters, and emoji.
constexpr std::array<Range, 17> kWide = {{
    {0x1100, 0x115F},
    {0x231A, 0x231B},
    {0x2329, 0x232A},
    {0x23E9, 0x23EC},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x3FFFD},
}};

// The ranges must be in ascending order and must not overlap: the search gives up at the first
// range that begins above `cp`. A new range put in the wrong place could go unseen.
template <std::size_t N> bool InRanges(const std::array<Range, N>& ranges, char32_t cp) {
    for (const Range& r : ranges) {
        if (cp < r.first) {
            return false;
        }
        if (cp <= r.last) {
            return true;
        }
    }
    return false;
}

// The columns and the length in bytes of the character at the start of
// `utf8` (not empty).
std::pair<std::size_t, std::size_t> FirstCharacter(std::string_view utf8) {
    const auto b = static_cast<unsigned char>(utf8[0]);
    if (b < 0x80) {
        return {1, 1};
    }
    const std::size_t length = ValidSequenceLength(utf8);
    if (length == 0) {
        return {1, 1};
    }
    return {CodePointColumns(DecodeSequence(utf8.data(), length)), length};
}

} // namespace

std::size_t ValidSequenceLength(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The range the second byte must fall in; the later ones are always
    // 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They end
    // in the last branch with stray continuation bytes and everything from 0xF5 up.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (c == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) {
            // Below 0x90 the code point would be under U+10000, which fits in three bytes.
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // The size is tested first, so no byte past the end is read. A sequence cut off by the end of
    // the text counts as invalid.
    if (bytes.size() < length || s[1] < low || s[1] > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = ValidSequenceLength(bytes.substr(i));
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Precondition: `length` comes from ValidSequenceLength and is not 0, as any value but 1 to 3
// reads four bytes. The lead byte loses its length bits and each later byte gives six: E2 82 AC is
// 0x2000 | 0x80 | 0x2C, so U+20AC.
char32_t DecodeSequence(const char* at, std::size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(at);
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return (char32_t{s[0] & 0x1FU} << 6) | (s[1] & 0x3FU);
    case 3:
        return (char32_t{s[0] & 0x0FU} << 12) | (char32_t{s[1] & 0x3FU} << 6) | (s[2] & 0x3FU);
    default:
        return (char32_t{s[0] & 0x07U} << 18) | (char32_t{s[1] & 0x3FU} << 12) |
               (char32_t{s[2] & 0x3FU} << 6) | (s[3] & 0x3FU);
    }
}

std::size_t CodePointColumns(char32_t cp) {
    // Both tables begin at U+0300 or above, so Latin text skips the searches. Control characters
    // count one column here too.
    if (cp < 0x300) {
        return 1;
    }
    if (InRanges(kZeroWidth, cp)) {
        return 0;
    }
    return InRanges(kWide, cp) ? 2 : 1;
}

std::size_t Columns(std::string_view utf8) {
    std::size_t columns = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // ASCII takes one column and one byte, so it needs no decoding.
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++columns;
            ++i;
            continue;
        }
        const auto [width, length] = FirstCharacter(utf8.substr(i));
        columns += width;
        i += length;
    }
    return columns;
}

std::size_t PrefixOfColumns(std::string_view utf8, std::size_t columns) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto [width, length] = FirstCharacter(utf8.substr(i));
        // A wide character that would cross the limit is left out whole: two 3-byte wide
        // characters with 3 columns give 3 bytes. Combining marks add nothing, so they still join
        // a prefix that is already full.
        if (used + width > columns) {
            break;
        }
        used += width;
        i += length;
    }
    return i;
}

std::size_t SuffixOfColumns(std::string_view utf8, std::size_t columns) {
    // The characters' starts, walked back from the end.
    std::vector<std::pair<std::size_t, std::size_t>> starts; // offset, columns
    // Widths are found going forward, because FirstCharacter can read a character only from its
    // first byte.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [width, length] = FirstCharacter(utf8.substr(i));
        starts.emplace_back(i, width);
        i += length;
    }
    std::size_t used = 0;
    // Stays at the end of the text, an empty suffix, when not even the last character fits.
    std::size_t from = utf8.size();
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (used + it->second > columns) {
            break;
        }
        used += it->second;
        from = it->first;
    }
    return from;
}

} // namespace text
