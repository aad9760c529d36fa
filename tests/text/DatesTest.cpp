// Dates and lengths of time as every output writes them.
#include "text/Dates.h"

#include <gtest/gtest.h>

namespace text {
namespace {

// Appends each row of the table to an empty string and compares the whole text, so a lost zero, a
// wrong separator or a cut value shows as a difference.
TEST(DatesTest, IsoDatesPadToTheirFieldsAndWriteOddValuesWhole) {
    struct Case {
        int values[6];
        char between;
        const char* written;
    };
    const Case cases[] = {
        {{2003, 1, 23, 17, 49, 45}, 'T', "2003-01-23T17:49:45"},
        {{7, 1, 2, 3, 4, 5}, ' ', "0007-01-02 03:04:05"},
        {{12345, 100, 0, 0, 0, 0}, 'T', "12345-100-00T00:00:00"},
        {{-1, -2, 1, 1, 1, 1}, 'T', "-1--2-01T01:01:01"},
    };
    for (const Case& c : cases) {
        std::string out;
        const int* v = c.values;
        AppendIsoDate(out, v[0], v[1], v[2], v[3], v[4], v[5], c.between);
        EXPECT_EQ(out, c.written);
    }
}

TEST(DatesTest, ClocksCountHoursBeyondADay) {
    // Hours are neither padded nor turned into days: 1588 is 26 * 60 + 28, and 360059 is 100 *
    // 3600 + 59, which stays at 100 hours.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0:00:00"}, {1588, "0:26:28"}, {360059, "100:00:59"}};
    for (const auto& [seconds, written] : cases) {
        std::string out;
        AppendClock(out, seconds);
        EXPECT_EQ(out, written);
    }
}

} // namespace
} // namespace text
