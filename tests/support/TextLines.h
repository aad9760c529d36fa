// What tests of written text share: its lines, and how many columns a line
// of UTF-8 takes on a terminal.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// `text`'s lines, without their "\n".
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The characters of `line` (UTF-8), one column each.
inline std::size_t Columns(const std::string& line) {
    std::size_t n = 0;
    for (const char c : line) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

} // namespace testsupport
