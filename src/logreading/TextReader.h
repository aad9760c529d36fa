// Cuts one line of text into pieces, in two independent ways: entries
// separated by runs of tabs (getNextEntry), and tokens separated by runs of
// commas, spaces and tabs (getNextToken, counted in advance by CountTokens).
// Positions count characters from 1 and are 16-bit: on a text longer than
// 32767 characters an operation that would hold a position or count above
// 32767 fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logreading {

class TextReader {
public:
    TextReader() { Class_Initialize(); }

    // The next token, or the empty text when none is left (then isEOL() is
    // true). Also sets isEOL() when the token just returned ends the text.
    std::string getNextToken();

    // The next tab-separated entry; leading tabs and runs of tabs are
    // skipped, so no empty entry is ever returned. Throws LogFormatError when
    // none is left.
    std::string_view getNextEntry();

    // How many tokens the text holds (maximal runs of non-separators).
    std::int16_t CountTokens() const;

    // Takes a new line, trimmed of surrounding spaces (tabs stay), and starts
    // both positions afresh.
    void setTxt(std::string_view txt);

    // Starts both positions again at the beginning of the same text.
    void resetPos();

    bool isEOL() const { return eol; }

private:
    void Class_Initialize();
    static bool isSeparator(char ch) { return ch == ',' || ch == ' ' || ch == '\t'; }

    std::int32_t tokenPos = 0;
    std::int32_t entryPos = 0;
    std::string text;
    bool eol = false;
};

} // namespace logreading
