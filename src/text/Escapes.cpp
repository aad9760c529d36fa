/*
 * Turns text of unknown content into a form fit for one destination: JSON, CSV, a terminal, HTML
 * or a quoted file name. The functions append to a caller's string, and those returning a string
 * wrap them. Where bytes may be invalid UTF-8, a loop asks ValidSequenceLength for the next
 * sequence, decodes it if need be and steps over it; a length of 0 means one bad byte, which is
 * replaced alone before the loop goes on. The JSON and CSV writers look at single bytes and pass
 * the others through unchecked.
 */
#include "Escapes.h"

#include "Utf8.h"

#include <algorithm>

namespace text {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

} // namespace

void AppendJsonEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    const char escape[] = {'\\', 'u', '0', '0', kLowerHex[c >> 4], kLowerHex[c & 0xF]};
    out.append(escape, sizeof escape);
}

namespace {

// The lead byte carries the length and the top bits, and each later byte carries six more bits
// under 0x80. U+241B becomes E2 90 9B. The value is not checked, so callers must pass a real code
// point.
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

// The code points beyond the C0 and C1 controls that change how the text
// around them is laid out: separators of lines and paragraphs, marks of
// direction, embeddings, overrides and isolates, invisible joiners.
bool IsLayoutControl(char32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0x061C || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

void AppendCodePointName(std::string& out, char32_t cp) {
    out += "<U+";
    std::string digits;
    // Takes hex digits from the low end and puts each in front, going on until the value is used
    // up and there are at least four: 0x85 gives "<U+0085>".
    for (char32_t n = cp; n > 0 || digits.size() < 4; n >>= 4) {
        digits.insert(digits.begin(), kHex[n & 0xF]);
    }
    out += digits;
    out += '>';
}

} // namespace

void AppendEscapedJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    // Start of the run not yet copied. Runs between escapes are appended whole, and each escape
    // moves the start past its byte.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            out.append(utf8.data() + plain, i - plain);
            AppendJsonEscape(out, c);
            plain = i + 1;
        }
    }
    // The run after the last escape, or the whole text when nothing was escaped.
    out.append(utf8.data() + plain, utf8.size() - plain);
    out += '"';
}

bool LooksLikeFormula(std::string_view field) {
    if (field.empty()) {
        return false;
    }
    switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void AppendCsvField(std::string& out, std::string_view field) {
    // Decided on the bare field, since the quotes added below would hide its first character.
    const bool formula = LooksLikeFormula(field);
    // One pass over the text; find_first_of would search the set anew for
    // every character.
    const bool plain = std::none_of(field.begin(), field.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (plain) {
        if (formula) {
            out += '\'';
        }
        out += field;
        return;
    }
    out += '"';
    // The apostrophe goes inside the quotes, because a reader of the CSV strips those before it
    // looks at the text: =A1,B1 becomes "'=A1,B1".
    if (formula) {
        out += '\'';
    }
    for (const char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void AppendVisible(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            if (b < 0x20) {
                AppendUtf8(out, 0x2400 + b); // "␀" to "␟"
            } else if (b == 0x7F) {
                AppendUtf8(out, 0x2421); // "␡"
            } else {
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const std::size_t length = ValidSequenceLength(utf8.substr(i));
        // Only the one byte is given up, so a good character right after it survives: the bytes E2
        // 41 give "<E2>A".
        if (length == 0) {
            out += '<';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            out += '>';
            ++i;
            continue;
        }
        const char32_t cp = DecodeSequence(utf8.data() + i, length);
        // C1 controls arrive as valid two-byte sequences (C2 80 to C2 9F), so they can be told
        // only after decoding.
        if ((cp >= 0x80 && cp < 0xA0) || IsLayoutControl(cp)) {
            AppendCodePointName(out, cp);
        } else {
            out.append(utf8.data() + i, length);
        }
        i += length;
    }
}

namespace {

bool IsNoncharacter(char32_t c) {
    // The second test masks off the lowest bit and the plane, and so catches the last two code
    // points of every plane, such as U+FFFE and U+1FFFF.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool IsPlainHtml(unsigned char c) {
    // Tab and line breaks are not plain either. They go through AppendHtmlCharacter and come out
    // as pictures, so a newline in the text does not stay a newline in the page's source.
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

void AppendHtmlCharacter(std::string& out, char32_t c) {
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

void AppendHtml(std::string& out, std::string_view utf8) {
    while (!utf8.empty()) {
        // Runs of plain ASCII, the common case, go in at once.
        std::size_t plain = 0;
        while (plain < utf8.size() && IsPlainHtml(static_cast<unsigned char>(utf8[plain]))) {
            ++plain;
        }
        out.append(utf8.data(), plain);
        utf8.remove_prefix(plain);
        if (utf8.empty()) {
            break;
        }
        // The first character is now one that IsPlainHtml refused: an ASCII character to escape,
        // with length 1, or the start of a longer or broken sequence.
        const std::size_t length = ValidSequenceLength(utf8);
        if (length == 0) {
            AppendUtf8(out, kReplacement);
            utf8.remove_prefix(1);
        } else {
            AppendHtmlCharacter(out, DecodeSequence(utf8.data(), length));
            utf8.remove_prefix(length);
        }
    }
}

std::string Html(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendHtml(out, utf8);
    return out;
}

std::string Visible(std::string_view utf8) {
    std::string out;
    AppendVisible(out, utf8);
    return out;
}

void AppendFileName(std::string& out, std::string_view name) {
    // An empty name stays empty. A valid name with a backslash or a quote further in also stays
    // bare, as only a leading quote marks the quoted form.
    if ((name.empty() || name.front() != '"') && IsValidUtf8(name)) {
        out += name;
        return;
    }
    out += '"';
    std::size_t i = 0;
    while (i < name.size()) {
        const auto b = static_cast<unsigned char>(name[i]);
        // These two are valid ASCII and would pass the check below unchanged, so they are caught
        // first. Without the doubled backslash, a literal \xFF in a name would read the same as an
        // escaped byte.
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t length = ValidSequenceLength(name.substr(i));
        if (length == 0) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++i;
            continue;
        }
        out.append(name.data() + i, length);
        i += length;
    }
    out += '"';
}

std::string FileName(std::string_view name) {
    std::string out;
    AppendFileName(out, name);
    return out;
}

std::string ShownFileName(std::string_view name) {
    // The order matters: FileName has already turned bad bytes into "\xHH", so Visible gets valid
    // UTF-8 and only has control and layout characters left to replace.
    return Visible(FileName(name));
}

} // namespace text
