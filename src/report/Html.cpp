#include "Html.h"

#include "logreading/Windows1252.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace report {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

bool IsNoncharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// One character of text, as it may stand in a page.
void AppendCharacter(std::string& out, char32_t c) {
    switch (c) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    case '"':
        out += "&quot;";
        return;
    case '\'':
        out += "&#39;";
        return;
    default:
        break;
    }
    if (c < 0x20) {
        AppendUtf8(out, 0x2400 + c);
    } else if (c == 0x7F) {
        AppendUtf8(out, 0x2421);
    } else if ((c >= 0x80 && c <= 0x9F) || IsNoncharacter(c)) {
        AppendUtf8(out, kReplacement);
    } else {
        AppendUtf8(out, c);
    }
}

// The code point of the well-formed UTF-8 sequence at the front of `text`
// (taking it off), or none (taking one byte off).
char32_t TakeUtf8(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 < 0x80) {
        text.remove_prefix(1);
        return b0;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        least = 0x10000;
    }
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return kReplacement;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        text.remove_prefix(1);
        return kReplacement;
    }
    text.remove_prefix(length);
    return c;
}

bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

} // namespace

void AppendHtml(std::string& out, std::string_view text) {
    while (!text.empty()) {
        // Runs of plain ASCII, the common case, go in at once.
        std::size_t plain = 0;
        while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain]))) {
            ++plain;
        }
        out.append(text.data(), plain);
        text.remove_prefix(plain);
        if (!text.empty()) {
            AppendCharacter(out, TakeUtf8(text));
        }
    }
}

void AppendLogHtml(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPlain(c)) {
            out += ch;
        } else {
            AppendCharacter(out, logreading::Windows1252CodePoint(c));
        }
    }
}

std::string Html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtml(out, text);
    return out;
}

std::string Decimal(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "";
    }
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        return "";
    }
    std::string text(buffer, end);
    // No "-0.0": a value that rounds to zero has no sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

} // namespace report
