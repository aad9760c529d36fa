/*
 * Writes log bytes and numbers as page text, independent of the locale.
 */
#include "Html.h"

#include "logreading/Windows1252.h"
#include "text/Escapes.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace report {

void AppendLogHtml(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // The unsigned value keeps bytes from 0x80 up from comparing as negative; they are decoded
        // below, as are control bytes.
        if (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') {
            out += ch;
        } else {
            text::AppendHtmlCharacter(out, logreading::Windows1252CodePoint(c));
        }
    }
}

std::string Decimal(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "";
    }
    // The largest double has 309 digits before the point, which leaves room for a sign and 89
    // decimals.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        return "";
    }
    std::string text(buffer, end);
    // No "-0.0": a value that rounds to zero has no sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        // With one decimal, -0.04 arrives as "-0.0" and leaves as "0.0".
        text.erase(0, 1);
    }
    return text;
}

} // namespace report
