/*
 * Formats dates, durations and whole numbers as decimal text. The Put functions write at a given
 * position and hand back the new end, so each call starts where the last one stopped and no
 * terminator is written. The Append functions run them on a small stack buffer and append exactly
 * the characters produced.
 */
#include "Dates.h"

#include <charconv>

namespace text {
namespace {

char* PutNumber(char* out, std::int64_t n) {
    return std::to_chars(out, out + 24, n).ptr;
}

// 7 gives "07", while 123 and -5 fall through to PutNumber and stay "123" and "-5".
char* PutTwoDigits(char* out, std::int64_t n) {
    if (n >= 0 && n < 100) {
        *out++ = static_cast<char>('0' + n / 10);
        *out++ = static_cast<char>('0' + n % 10);
        return out;
    }
    return PutNumber(out, n);
}

} // namespace

char* PutIsoDate(char* out, int year, int month, int day, int hour, int minute, int second,
                 char between) {
    // PutNumber pads nothing, so the missing zeros go in first: year 45 gets two, then "45".
    if (year >= 0 && year < 1000) {
        for (int pad = year < 10 ? 3 : year < 100 ? 2 : 1; pad > 0; --pad) {
            *out++ = '0';
        }
    }
    out = PutNumber(out, year);
    *out++ = '-';
    out = PutTwoDigits(out, month);
    *out++ = '-';
    out = PutTwoDigits(out, day);
    *out++ = between;
    out = PutTwoDigits(out, hour);
    *out++ = ':';
    out = PutTwoDigits(out, minute);
    *out++ = ':';
    return PutTwoDigits(out, second);
}

char* PutClock(char* out, std::int64_t seconds) {
    out = PutNumber(out, seconds / 3600);
    *out++ = ':';
    // Whole minutes, less those already counted as hours: 3725 seconds give 1, 62 % 60 = 2 and 5,
    // so "1:02:05".
    out = PutTwoDigits(out, seconds / 60 % 60);
    *out++ = ':';
    return PutTwoDigits(out, seconds % 60);
}

void AppendIsoDate(std::string& out, int year, int month, int day, int hour, int minute, int second,
                   char between) {
    char date[kDateRoom];
    out.append(date, PutIsoDate(date, year, month, day, hour, minute, second, between));
}

void AppendClock(std::string& out, std::int64_t seconds) {
    char clock[kDateRoom];
    out.append(clock, PutClock(clock, seconds));
}

void AppendNumber(std::string& out, std::int64_t n) {
    char digits[24];
    out.append(digits, PutNumber(digits, n));
}

} // namespace text
