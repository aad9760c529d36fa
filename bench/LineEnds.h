// The plain pass the parser is measured against: read a log's bytes and find
// every line end (CR LF, lone CR, lone LF), doing nothing with the lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

struct LineCount {
    std::size_t lines = 0;
    // The sum of the lines' lengths, so that no work can be left out.
    std::size_t bytes = 0;
};

// Finds the line ends of bytes held in memory and adds them to `count`.
void CountLineEnds(std::string_view bytes, LineCount& count);

// Reads the file at `path` in large chunks, finding its line ends as it
// goes; false when it cannot be read.
bool CountFileLineEnds(const std::string& path, LineCount& count);

} // namespace bench
