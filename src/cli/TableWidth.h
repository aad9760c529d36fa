// The width a command's table is fitted to.
#pragma once

#include <cstddef>

namespace cli {

// When standard output is a terminal, its width (or $COLUMNS, or 80, when
// the terminal does not tell); otherwise battles::kAnyWidth, so that a file,
// a pipe or cron gets every text whole.
std::size_t TableWidth(bool outIsTerminal);

} // namespace cli
