// What a page needs beside the escapes of text/Escapes.h: a log's own bytes
// as HTML text, and numbers written alike in every locale.
#pragma once

#include <string>
#include <string_view>

namespace report {

// Appends a log's Windows-1252 bytes to `out` as HTML text, decoded on the
// way (text::AppendHtml's escapes).
void AppendLogHtml(std::string& out, std::string_view bytes);

// A number as decimal text with `decimals` places, the same in every locale;
// one that rounds to zero has no sign. Empty for infinities and NaN.
std::string Decimal(double value, int decimals);

} // namespace report
