// UTF-8 as output needs it: whether bytes are valid UTF-8, and how many
// columns a text takes on a terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// True when `bytes` are valid UTF-8: no stray or missing continuation bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The length in bytes of the valid UTF-8 sequence at the start of `bytes`;
// 0 when it begins with a byte that starts none (or `bytes` is empty).
std::size_t ValidSequenceLength(std::string_view bytes);

// The code point of the valid sequence of `length` bytes at `at`.
char32_t DecodeSequence(const char* at, std::size_t length);

// The columns a code point takes on a terminal: 0 for combining marks, 2 for
// the wide characters of East Asian scripts and emoji, 1 for the rest.
std::size_t CodePointColumns(char32_t cp);

// The columns the UTF-8 text `utf8` takes on a terminal (a byte that is not
// part of a valid sequence counts one, as the replacement character it shows
// as).
std::size_t Columns(std::string_view utf8);

// The byte length of the longest start of `utf8` that takes at most
// `columns` columns, ending between characters.
std::size_t PrefixOfColumns(std::string_view utf8, std::size_t columns);

// The byte offset where the longest end of `utf8` that takes at most
// `columns` columns begins.
std::size_t SuffixOfColumns(std::string_view utf8, std::size_t columns);

} // namespace text
