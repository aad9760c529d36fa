// Text made safe for a page: every text that came from a log (names, maps,
// hosts, unit types) or from the command line passes through here on its
// way into HTML, so that none of it can become markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace report {

// Appends UTF-8 `text` to `out` as HTML text, fit both for an element's
// content and for a quoted attribute value: & < > " ' as character
// references; control characters as their visible pictures (U+2400 on);
// bytes that are not UTF-8, C1 controls and noncharacters as U+FFFD, so that
// the page stays valid whatever the text held.
void AppendHtml(std::string& out, std::string_view text);

// The same for a log's own Windows-1252 bytes, decoded on the way.
void AppendLogHtml(std::string& out, std::string_view bytes);

// AppendHtml into a new string.
std::string Html(std::string_view text);

// A number as decimal text with `decimals` places, the same in every locale;
// one that rounds to zero has no sign. Empty for infinities and NaN.
std::string Decimal(double value, int decimals);

} // namespace report
