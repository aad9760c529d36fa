// The escapes that make text safe where it goes: JSON strings, CSV fields
// that a spreadsheet opens, a terminal, a web page, and file names that are
// not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Appends `utf8` as a JSON string in quotes: '"', '\' and the characters
// below U+0020 escaped (\b, \f, \n, \r, \t, else \u00XX in lower case),
// everything else as it is.
inline void AppendJsonString(std::string& out, std::string_view utf8);
// The escape of one byte below 0x20, '"' or '\\' in a JSON string, in the
// spelling above.
void AppendJsonEscape(std::string& out, unsigned char c);

// AppendJsonString for a text that holds a character to escape.
void AppendEscapedJsonString(std::string& out, std::string_view utf8);

// True when a spreadsheet would take a CSV text field holding `field` for a
// formula: it begins with "=", "+", "-", "@", a tab or a CR.
bool LooksLikeFormula(std::string_view field);

// Appends `field` as one CSV text field (RFC 4180): quoted, its quotes
// doubled, when it holds a comma, a quote, CR or LF. A field that looks like
// a formula gets a leading "'" first, so that a spreadsheet shows it as the
// text it is. Numbers are not text fields: they are written as they are.
void AppendCsvField(std::string& out, std::string_view field);

// Appends the UTF-8 text `utf8` as a terminal may show it: every control
// character made visible, so that none can move the cursor, clear the
// screen, set the window's title or turn text round. The C0 controls and
// DEL become their pictures (ESC is "␛", U+241B); the C1 controls, the
// Unicode line and paragraph separators and the marks that change the
// direction or joining of text become "<U+XXXX>". A byte that is not part of
// valid UTF-8 becomes "<XX>" (its value in hex).
void AppendVisible(std::string& out, std::string_view utf8);
std::string Visible(std::string_view utf8);

// Appends UTF-8 `utf8` to `out` as HTML text, fit both for an element's
// content and for a quoted attribute value: & < > " ' as character
// references; control characters as their visible pictures (U+2400 on);
// bytes that are not UTF-8, C1 controls and noncharacters as U+FFFD, so that
// the page stays valid whatever the text held.
void AppendHtml(std::string& out, std::string_view utf8);
std::string Html(std::string_view utf8);

// One character as AppendHtml writes it, for a text decoded on its way (a
// log's Windows-1252 bytes, say).
void AppendHtmlCharacter(std::string& out, char32_t c);

// A file name (bytes) as UTF-8 text that names it alone. A name that is
// valid UTF-8 and does not begin with '"' stays as it is. Any other is
// written in quotes, the way git quotes such paths: each byte that is not
// part of valid UTF-8 as "\xHH" (upper-case hex), '"' as "\"" and '\' as
// "\\", the rest as it is. The quoted forms begin with '"' and the plain
// ones never do, so two names never give the same text, and the name's
// bytes can always be had back.
void AppendFileName(std::string& out, std::string_view name);
std::string FileName(std::string_view name);

// A file name as a message on a terminal names it: FileName, its control
// characters made visible.
std::string ShownFileName(std::string_view name);

// Inline: a list writes a dozen strings a row, most with nothing to escape.
inline void AppendJsonString(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == '"' || b == '\\') {
            AppendEscapedJsonString(out, utf8);
            return;
        }
    }
    out += '"';
    out += utf8;
    out += '"';
}

} // namespace text
