/*
 * Finds entries in lines longer than 64 characters by scanning, and tokens in lines of any length
 * one character at a time. Entries and tokens keep separate positions, so reading one kind does
 * not move the other. Position 0 means that nothing was read yet; each search steps forward first,
 * which also takes it past the separator that ended the piece before.
 */
#include "TextReader.h"

#include "LogFormatError.h"

namespace logreading {

void TextReader::Class_Initialize() {
    eol = false;
    tokenPos = 0;
    entryPos = 0;
    storage.clear();
    text = storage;
}

void TextReader::resetPos() {
    tokenPos = 0;
    entryPos = 0;
    eol = false;
    startsAhead = entryStarts;
    endsAhead = entryEnds;
}

void TextReader::noEntryLeft() {
    // Where the walk over the trailing tabs would have ended.
    entryPos = static_cast<std::int32_t>(text.size()) + 1;
    throw LogFormatError("no entry left");
}

std::string_view TextReader::getNextEntryByScanning() {
    const auto length = static_cast<std::int32_t>(text.size());
    // Positions live in 16 bits: on a longer text, an operation that would
    // hold one past 32767 fails.
    const auto checked = [length](std::int32_t pos) {
        if (pos > kMaxPosition && length > kMaxPosition) {
            throw LogFormatError("text position out of range");
        }
        return pos;
    };
    do {
        entryPos = checked(entryPos + 1);
    } while (entryPos <= length && text[entryPos - 1] == '\t');
    if (entryPos > length) {
        noEntryLeft();
    }
    const auto start = static_cast<std::size_t>(entryPos - 1);
    const auto tab = text.find('\t', start);
    if (tab != std::string_view::npos) {
        // The position rests on the tab itself: a tab at index 70 gives 71, and the next call
        // begins at position 72, which is index 71.
        entryPos = checked(static_cast<std::int32_t>(tab) + 1);
        return text.substr(start, tab - start);
    }
    entryPos = checked(length);
    return text.substr(start);
}

std::string TextReader::getNextToken() {
    const auto length = static_cast<std::int32_t>(text.size());
    const auto step = [this, length] {
        if (tokenPos + 1 > kMaxPosition && length > kMaxPosition) {
            throw LogFormatError("text position out of range");
        }
        ++tokenPos;
    };
    do {
        step();
    } while (tokenPos <= length && isSeparator(text[tokenPos - 1]));
    if (tokenPos > length) {
        eol = true;
        return {};
    }
    std::string token;
    while (tokenPos <= length && !isSeparator(text[tokenPos - 1])) {
        token += text[tokenPos - 1];
        step();
    }
    // In "a," the token stops at position 2, the length, so one trailing separator still counts as
    // the end. In "a,,," the flag stays false until the next call returns the empty text.
    if (tokenPos >= length) {
        eol = true;
    }
    return token;
}

std::int16_t TextReader::CountTokens() const {
    if (text.size() > static_cast<std::size_t>(kMaxPosition)) {
        throw LogFormatError("text too long to count");
    }
    std::int16_t count = 0;
    bool previousWasSeparator = true;
    for (const char ch : text) {
        const bool separator = isSeparator(ch);
        // Only the first character of a run counts. At most 32767 characters hold at most 16384
        // tokens, so the 16-bit count cannot overflow.
        if (!separator && previousWasSeparator) {
            ++count;
        }
        previousWasSeparator = separator;
    }
    return count;
}

} // namespace logreading
