// Parsing a whole log without side effects: the record and, for a log that
// fails, why, returned as data. Nothing is shown and nothing shared is
// touched, so any number of threads may parse at once.
#pragma once

#include "BattleRecords.h"

#include <string>
#include <string_view>

namespace platform {
class FolderCursor;
}

namespace logreading {

// The error of a log too large to be held in memory.
inline constexpr std::string_view kNoMemoryMessage = "not enough memory to read it";

struct ParseResult {
    // What was read; record.Valid is false when the log failed.
    BattleRecord record;
    // Empty when valid; otherwise why, as one short line: kInvalidLogMessage
    // ("Invalid logfile format") for a log that does not have the expected
    // form, or why the file could not be read ("no such file", "not a
    // regular file", "cannot be opened: Permission denied", ...).
    std::string error;
    // For a log that does not have the expected form, where and what failed
    // ("line 17: not a number"); empty otherwise.
    std::string detail;
};

// Parses the log at `path` on the calling thread. Only a regular file whose
// name is not hidden is read, as OpenLogFile reads it, but the file's type is
// checked on the opened file, which was opened without blocking: a FIFO or
// device put in its place cannot hang the call. A log too large to be held
// in memory fails with kNoMemoryMessage rather than throwing.
// With `cursor`, the file is opened from the folder it holds (see
// platform::FolderCursor).
ParseResult ParseLogFile(const std::string& path, platform::FolderCursor* cursor = nullptr);

// The same for a log held in memory.
ParseResult ParseLogBytes(std::string bytes);

} // namespace logreading
