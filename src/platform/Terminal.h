// Whether the standard streams go to a terminal, and how wide it is.
#pragma once

#include <cstddef>

namespace platform {

enum class StandardStream { Output, Error };

// True when `stream` is a terminal (not a file or a pipe).
bool IsTerminal(StandardStream stream);

// The width in characters of the terminal that standard output goes to;
// 0 when it goes to none or the width is unknown.
std::size_t TerminalColumns();

} // namespace platform
