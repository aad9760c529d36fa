// Dates and lengths of time as the outputs write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text {

// Room enough for any date or length of time written below.
inline constexpr std::size_t kDateRoom = 80;

// Writes "YYYY-MM-DDThh:mm:ss" (ISO 8601; `between` in place of the "T") at
// `out` and returns its end: the year as at least four digits, the others as
// at least two. Values out of those ranges are written whole, a minus sign
// and all. `out` has room for kDateRoom characters.
char* PutIsoDate(char* out, int year, int month, int day, int hour, int minute, int second,
                 char between = 'T');

// Writes a length of time as "h:mm:ss" (hours as many digits as they take)
// and returns its end; room for kDateRoom characters.
char* PutClock(char* out, std::int64_t seconds);

// The same, appended to `out`.
void AppendIsoDate(std::string& out, int year, int month, int day, int hour, int minute, int second,
                   char between = 'T');
void AppendClock(std::string& out, std::int64_t seconds);

// Appends a whole number in decimal.
void AppendNumber(std::string& out, std::int64_t n);

} // namespace text
