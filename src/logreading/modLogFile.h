// The open battle log, its reading primitives, and the parser that turns it
// into a BattleRecord.
//
// One log at most is open at a time for the whole program: the operations
// below work on ProgramLogReader() (LogReader.h), for the viewer's one thread;
// code that reads logs on several threads owns a LogReader each, or calls
// ParseLogFile (ParseLog.h). A log is read strictly
// forwards, one line at a time: a line ends at CR LF, at a lone CR or at a lone
// LF, the line end is not part of the line, and a last line without a line end
// is still a line. A line longer than kMaxLineLength bytes is a format failure.
#pragma once

#include "BattleRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace logreading {

// The longest line a log may hold; a longer one makes the log invalid
// without being held in memory whole.
inline constexpr std::size_t kMaxLineLength = 1024 * 1024;

// The message shown, once, for a log that fails to parse.
inline constexpr std::string_view kInvalidLogMessage = "Invalid logfile format";

// Non-zero exactly while a log is open.
std::int32_t LogFileNumber();

// Closes the open log, if any. Never fails.
void CloseLogFile();

// Reads the next line of the open log and returns it; the view stays valid
// until the next read or until the log is closed. Throws LogFormatError at
// the end of the file, when no log is open, on a read error, and for a line
// longer than kMaxLineLength.
std::string_view ReadLogLine();

// Reads `skip` lines (at least 1) and uses only the last: drops its first
// prefix.size() characters, whatever they are (only the label's length
// counts), and returns the rest with leading and trailing spaces removed
// (spaces only; tabs stay). Throws LogFormatError when the file ends before
// `skip` lines were read, or when the last line is shorter than `prefix`.
std::string ReadLogField(std::string_view prefix, std::int16_t skip);

// The number of entries in a comma-separated list: 1 plus the number of
// commas. Throws LogFormatError for a text longer than 32767 characters or a
// count above 32767.
std::int16_t CountEntries(std::string_view text);

// Converts a number written in the log: optional spaces, an optional sign,
// decimal digits with an optional fraction of "." and digits, optional spaces. The
// fraction rounds to the nearest integer, halves to even. Throws
// LogFormatError for anything else and for a value outside -32768 to 32767.
std::int16_t ToLogNumber(std::string_view text);

// Reads the whole open log. Always returns, with Valid false when the log was
// not read in full (after showing "Invalid logfile format" once), and always
// leaves the log closed.
BattleRecord ReadBattleLog();

// Reads one player section and its units from the current position. Always
// returns; a failure shows the message and returns the record as filled so
// far with Valid false. Does not close the log.
PlayerRecord ReadPlayerSection();

// Reads one unit section. Throws LogFormatError on any failure.
UnitRecord ReadUnitSection();

} // namespace logreading
