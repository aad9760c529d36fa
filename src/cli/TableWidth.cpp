/*
 * Tries the sources of a width in turn, each reached when the one before gives nothing.
 */
#include "TableWidth.h"

#include "battles/Formats.h"
#include "platform/Terminal.h"

#include <cstdlib>

namespace cli {

std::size_t TableWidth(bool outIsTerminal) {
    if (!outIsTerminal) {
        return battles::kAnyWidth;
    }
    if (const std::size_t columns = platform::TerminalColumns(); columns > 0) {
        return columns;
    }
    if (const char* env = std::getenv("COLUMNS"); env != nullptr) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(env, &end, 10);
        // "120" is taken; "120x", "", "0" and "-5", which strtoul wraps to a huge number, fall
        // through to 80.
        if (end != env && *end == '\0' && n > 0 && n < 100000) {
            return n;
        }
    }
    return 80;
}

} // namespace cli
