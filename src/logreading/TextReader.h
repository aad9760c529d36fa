// Cuts one line of text into pieces, in two independent ways: entries
// separated by runs of tabs (getNextEntry), and tokens separated by runs of
// commas, spaces and tabs (getNextToken, counted in advance by CountTokens).
// Positions count characters from 1 and are 16-bit: on a text longer than
// 32767 characters an operation that would hold a position or count above
// 32767 fails.
#pragma once

#include "ByteMask.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace logreading {

class TextReader {
public:
    TextReader() { Class_Initialize(); }
    // The line may be the caller's bytes, so a copy could outlive them.
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The next token, or the empty text when none is left (then isEOL() is
    // true). Also sets isEOL() when the token just returned ends the text.
    std::string getNextToken();

    // The next tab-separated entry; leading tabs and runs of tabs are
    // skipped, so no empty entry is ever returned. Throws LogFormatError when
    // none is left. The view stays valid until the next setTxt.
    std::string_view getNextEntry();

    // How many tokens the text holds (maximal runs of non-separators).
    std::int16_t CountTokens() const;

    // Takes a new line, trimmed of surrounding spaces (tabs stay), and starts
    // both positions afresh.
    void setTxt(std::string_view txt);

    // As setTxt, but without a copy: `txt` must stay valid, unchanged, while
    // this line is read (as a line of the open log does until the next read).
    void setLine(std::string_view txt);

    // Starts both positions again at the beginning of the same text.
    void resetPos();

    bool isEOL() const { return eol; }

private:
    static constexpr std::int32_t kMaxPosition = 32767;
    // Texts up to this length have their tabs marked in a 64-bit mask.
    static constexpr std::size_t kMaskedLength = 64;

    void Class_Initialize();
    static bool isSeparator(char ch) { return ch == ',' || ch == ' ' || ch == '\t'; }
    // getNextEntry on a text too long for the mask; past kMaxPosition every
    // position is checked.
    std::string_view getNextEntryByScanning();
    [[noreturn]] void noEntryLeft();

    // setTxt and setLine: the line trimmed, copied or not, and every
    // position afresh.
    void takeLine(std::string_view txt, bool copy);

    std::int32_t tokenPos = 0;
    std::int32_t entryPos = 0;
    // The line being read: `storage`, or the caller's bytes for setLine.
    std::string_view text;
    std::string storage;
    bool eol = false;
    // For a text of up to kMaskedLength characters: bit i of entryStarts
    // marks text[i] as the first character of an entry, of entryEnds as the
    // last one. The "ahead" masks keep the entries not yet handed out, and
    // stand in for entryPos, which only a longer text uses.
    std::uint64_t entryStarts = 0;
    std::uint64_t entryEnds = 0;
    std::uint64_t startsAhead = 0;
    std::uint64_t endsAhead = 0;
};

// Soldier lines are cut here, millions of times for a folder of logs, so the
// common case (a short line) stays inline and finds entries by bit tricks.

inline void TextReader::setTxt(std::string_view txt) {
    takeLine(txt, true);
}

inline void TextReader::setLine(std::string_view txt) {
    takeLine(txt, false);
}

inline void TextReader::takeLine(std::string_view txt, bool copy) {
    std::size_t first = 0;
    std::size_t last = txt.size();
    while (first < last && txt[first] == ' ') {
        ++first;
    }
    while (last > first && txt[last - 1] == ' ') {
        --last;
    }
    const std::size_t length = last - first;
    if (length <= kMaskedLength) {
        // From the caller's bytes rather than the fresh copy, whose stores
        // the wide loads would have to wait for.
        const std::uint64_t others =
            LowBits(length) & ~ByteMask(txt.data() + first, length, '\t', '\t');
        entryStarts = others & ~(others << 1);
        entryEnds = others & ~(others >> 1);
        startsAhead = entryStarts;
        endsAhead = entryEnds;
    }
    if (copy) {
        storage.assign(txt.data() + first, length);
        text = storage;
    } else {
        text = txt.substr(first, length);
    }
    tokenPos = 0;
    entryPos = 0;
    eol = false;
}

inline std::string_view TextReader::getNextEntry() {
    const std::size_t length = text.size();
    if (length > kMaskedLength) {
        return getNextEntryByScanning();
    }
    // Each entry is taken off the masks in turn, so one entry's place does
    // not wait on the search for the one before.
    if (startsAhead == 0) {
        noEntryLeft();
    }
    const auto start = static_cast<std::size_t>(__builtin_ctzll(startsAhead));
    const auto last = static_cast<std::size_t>(__builtin_ctzll(endsAhead));
    startsAhead &= startsAhead - 1;
    endsAhead &= endsAhead - 1;
    return std::string_view(text.data() + start, last + 1 - start);
}

} // namespace logreading
