// Field lines: a label of known length, then a value trimmed of spaces.
#include "logreading/LogFormatError.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"

#include <gtest/gtest.h>
#include <string>

namespace logreading {
namespace {

// Log state sits behind free functions, not in the fixture, so a log opened by one test would
// still be open for the next. gtest runs TearDown after a failed test too.
class ReadLogFieldTest : public testing::Test {
protected:
    void TearDown() override { CloseLogFile(); }
};

// The line is given without its line end, which the loop adds before opening it as a log of one
// line.
struct FieldCase {
    const char* name;
    std::string line;
    std::string prefix;
    std::string value;
};

// Both "Date::" and "Datum:" are six characters long, so the value starts at offset 6 for either.
// Trimming comes after the cut and takes spaces alone, which is why "\tname\t" keeps its tabs.
TEST_F(ReadLogFieldTest, DropsTheLabelsLengthAndTrimsSpaces) {
    const FieldCase cases[] = {
        {"label, one space, value", "Battle Type:: Custom Battle",
         "Battle Type::", "Custom Battle"},
        {"spaces around the date", "Date::   12/03/2003  ", "Date::", "12/03/2003"},
        {"another label of the same length", "Datum:  12/03/2003 ", "Date::", "12/03/2003"},
        {"the label is not compared at all", "xxxxxxvalue", "Date::", "value"},
        {"only the label", "Host::", "Host::", ""},
        {"the label and spaces", "Host::     ", "Host::", ""},
        {"tabs stay", "Host::\tname\t", "Host::", "\tname\t"},
        {"spaces outside tabs go", "Host::  \t name \t  ", "Host::", "\t name \t"},
        {"inner spaces stay", "Host::  a  b  ", "Host::", "a  b"},
        {"empty prefix: the whole line trimmed", "  whole line  ", "", "whole line"},
        {"empty prefix, empty line", "", "", ""},
        {"high bytes count one each", "D\xe2t\xe9:: \xe9l\xe9", "Date::", "\xe9l\xe9"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLogBytes(c.line + "\r\n");
        EXPECT_EQ(ReadLogField(c.prefix, 1), c.value);
    }
}

// The limit is the label's length: "Host::" alone gives an empty value, while "Host:" with five
// characters against six fails. In the first log the next line would fit, so the failure also
// shows that a short line is not passed over in favour of a later one.
TEST_F(ReadLogFieldTest, ALineShorterThanTheLabelFails) {
    OpenLogBytes("Host\r\nHost::\r\n");
    EXPECT_THROW(ReadLogField("Host::", 1), LogFormatError);
    OpenLogBytes("Host:\r\n");
    EXPECT_THROW(ReadLogField("Host::", 1), LogFormatError);
    OpenLogBytes("\r\n");
    EXPECT_THROW(ReadLogField("H", 1), LogFormatError);
}

// The skip counts the line that is used: 2 passes over one line and takes the second. Reading goes
// on from there, so a following call with 1 gets the very next line.
TEST_F(ReadLogFieldTest, SkipReadsThatManyLinesAndUsesOnlyTheLast) {
    // The first line of a skip of 2 is not examined, even when it is too short.
    OpenLogBytes("x\r\nPlayer Type:: Human\r\nnext\r\n");
    EXPECT_EQ(ReadLogField("Player Type::", 2), "Human");
    EXPECT_EQ(ReadLogField("", 1), "next");

    OpenLogBytes("1\r\n2\r\n3\r\n4\r\nBattle Type:: Siege\r\nDate:: d\r\n");
    EXPECT_EQ(ReadLogField("Battle Type::", 5), "Siege");
    EXPECT_EQ(ReadLogField("Date::", 1), "d");
}

TEST_F(ReadLogFieldTest, EmptyPrefixWithSkipTwoConsumesExactlyTwoLines) {
    OpenLogBytes("one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(ReadLogField("", 2), "two");
    // A plain line read straight afterwards shows that the field read took nothing beyond its
    // second line.
    EXPECT_EQ(ReadLogLine(), "three");
}

TEST_F(ReadLogFieldTest, TheEndOfTheFileBeforeSkipLinesFails) {
    OpenLogBytes("one\r\n");
    EXPECT_THROW(ReadLogField("", 2), LogFormatError);
    // A last line without a line end still counts as a line.
    OpenLogBytes("Host:: x");
    EXPECT_EQ(ReadLogField("Host::", 1), "x");
    EXPECT_THROW(ReadLogField("", 1), LogFormatError) << "past the last line is no empty text";
    OpenLogBytes("");
    EXPECT_THROW(ReadLogField("", 1), LogFormatError);
}

// Commas alone are counted, so "a,," gives 3 although two entries are empty, and empty text gives
// 1. The longest case has 32766 commas and reaches 32767, the largest signed 16-bit number.
TEST(CountEntriesTest, OnePlusTheNumberOfCommas) {
    const std::pair<std::string, int> cases[] = {
        {"", 1},  {"Alice", 1},   {"Alice,Bob", 2}, {"a,,", 3},
        {",", 2}, {"a, b, c", 3}, {"a;b c\td", 1},  {std::string(32766, ','), 32767},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(CountEntries(text), count);
    }
}

TEST(CountEntriesTest, ListsBeyondSixteenBitsFail) {
    // Longer than 32767 characters, whatever it holds.
    EXPECT_NO_THROW(CountEntries(std::string(32767, 'a')));
    // Two limits are checked separately. This text would be a single entry and fails by its
    // length; the 32767 commas below pass the length limit but would make 32768 entries.
    EXPECT_THROW(CountEntries(std::string(32768, 'a')), LogFormatError);
    // More than 32767 entries.
    EXPECT_THROW(CountEntries(std::string(32767, ',')), LogFormatError);
}

} // namespace
} // namespace logreading
