/*
 * Converts text between UTF-16, UTF-8 and Windows-1252, and compares UTF-16 names without regard
 * to case. Each conversion walks its input once, joins multi-unit sequences into a code point and
 * passes it to an append or lookup helper. Malformed input never stops a conversion: it is
 * replaced or carried over by value, and the walk goes on. The functions share nothing but
 * constant tables.
 */
#include "Utf16.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Takes the shortest form that fits, with six bits in each byte after the first. U+20AC needs
// three: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC. Callers must replace surrogates
// beforehand, as they are not checked here.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The remaining 20 bits are split in two halves of ten. U+1F600 leaves 0xF600, whose
        // halves 0x3D and 0x200 give D83D DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Code points of the bytes 0x80 to 0x9F; the undefined ones keep their value.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII and 0xA0 to 0xFF have the same values in both encodings. Other units are searched for in
// the table, where the index gives the byte: 0x20AC at index 0 becomes 0x80. Surrogates are not in
// it and end as "?".
char ToWindows1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

char16_t FoldCase(char16_t unit) {
    const auto in = [unit](char16_t first, char16_t last) { return unit >= first && unit <= last; };
    // 0x00D7 is the multiplication sign; adding 0x20 would make it equal to the division sign at
    // 0x00F7.
    if (in(u'A', u'Z') || (in(0x00C0, 0x00DE) && unit != 0x00D7) || in(0x0391, 0x03AB) ||
        in(0x0410, 0x042F)) {
        return static_cast<char16_t>(unit + 0x20);
    }
    if (in(0x0400, 0x040F)) {
        return static_cast<char16_t>(unit + 0x50);
    }
    // The small form of this letter lies in Latin-1, outside the pairs handled below.
    if (unit == 0x0178) {
        return 0x00FF;
    }
    // Latin Extended-A pairs its capitals and small letters, the capital first,
    // but for three runs that start on an odd code point.
    if (in(0x0100, 0x0137) || in(0x014A, 0x0177)) {
        // Capitals are even in these runs: 0x0100 becomes 0x0101, and 0x0101 stays as it is.
        return static_cast<char16_t>(unit | 1);
    }
    if (in(0x0139, 0x0148) || in(0x0179, 0x017E)) {
        // Capitals are odd in these runs: 0x0139 becomes 0x013A, and 0x013A stays as it is.
        return (unit & 1) != 0 ? static_cast<char16_t>(unit + 1) : unit;
    }
    return unit;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            const char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and keep length 0, which marks
        // them malformed. 0xC0 and 0xC1 could start only overlong forms.
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        }
        // The length is checked against the end of the text first, so the loop cannot read past
        // it.
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
        // The smallest value for each length exposes overlong forms: E0 80 80 decodes to 0, below
        // the 0x800 that three bytes require.
        wellFormed = wellFormed && cp >= kSmallest[length] && cp <= 0x10FFFF &&
                     !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!wellFormed) {
            // Only the lead byte is used up, so the bytes after it get their own chance: C3 41
            // gives U+00C3 and then "A".
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += length;
    }
    return out;
}

std::string Utf16ToWindows1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Skips the low half; the high half left in unit then yields the single "?" for the
            // pair.
            ++i;
        }
        out += ToWindows1252(unit);
    }
    return out;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Folding maps one unit to one unit, so texts of different lengths cannot match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace platform
