// The conversion of numbers written in a log.
#include "logreading/LogFormatError.h"
#include "logreading/modLogFile.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace logreading {
namespace {

// Runs ToLogNumber over three tables of texts, each its own suite of the one parameterised test. A
// case either names the int the text must give or holds nullopt, and then the test expects a
// LogFormatError. Together the tables fix the accepted range, -32768 to 32767, and the rounding of
// fractions.
struct NumberCase {
    std::string text;
    std::optional<int> value; // nullopt: a failure
};

// GoogleTest finds this through the argument's namespace. The quotes make leading and trailing
// spaces visible in a failure.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ToLogNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ToLogNumberTest, Converts) {
    const NumberCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(ToLogNumber(c.text), *c.value);
    } else {
        EXPECT_THROW(ToLogNumber(c.text), LogFormatError);
    }
}

// Leading zeros do not count towards the range, and spaces may surround the number, though not
// other white space (see the tabs in kFailures).
const NumberCase kPlain[] = {
    {"0", 0},
    {"7", 7},
    {"250", 250},
    {"32767", 32767},
    {"-32768", -32768},
    {"+12", 12},
    {"-12", -12},
    {"-0", 0},
    {"007", 7},
    {"0000000000000000000250", 250},
    {"-000032768", -32768},
    {"  42", 42},
    {"42   ", 42},
    {"  -42  ", -42},
};
INSTANTIATE_TEST_SUITE_P(Plain, ToLogNumberTest, testing::ValuesIn(kPlain));

// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, but even a distant digit
// breaks it. The range applies after rounding: 32767.5 would become 32768 and fails, while
// -32768.5 becomes -32768 and passes.
const NumberCase kFractions[] = {
    {"2.4", 2},
    {"2.5", 2},
    {"2.6", 3},
    {"3.5", 4},
    {"0.5", 0},
    {"1.5", 2},
    {"-2.5", -2},
    {"-3.5", -4},
    {"2.50000000000000000001", 3},
    {"2.49999999999999999999", 2},
    {"2.000", 2},
    {"-0.4", 0},
    {"12.0 ", 12},
    {"32766.5", 32766},
    {"32767.4", 32767},
    {"32767.5", std::nullopt},
    {"-32768.5", -32768},
    {"-32768.50001", std::nullopt},
    {"-32767.5", -32768},
};
INSTANTIATE_TEST_SUITE_P(Fractions, ToLogNumberTest, testing::ValuesIn(kFractions));

// The last text is built with its length, as the NUL would otherwise end it.
const NumberCase kFailures[] = {
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"32768", std::nullopt},
    {"-32769", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"+-1", std::nullopt},
    {"- 1", std::nullopt},
    {"1 2", std::nullopt},
    {"\t1", std::nullopt},
    {"1\t", std::nullopt},
    {"1e3", std::nullopt},
    {"1E3", std::nullopt},
    {"1,000", std::nullopt},
    {"1 000", std::nullopt},
    {"2,5", std::nullopt},
    {"0x10", std::nullopt},
    {"&H10", std::nullopt},
    {".5", std::nullopt},
    {"5.", std::nullopt},
    {"1.2.3", std::nullopt},
    {"12abc", std::nullopt},
    {"abc", std::nullopt},
    {"YES", std::nullopt},
    {"(5)", std::nullopt},
    {"5-", std::nullopt},
    {"\xbd", std::nullopt},
    {std::string("1\0", 2), std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Failures, ToLogNumberTest, testing::ValuesIn(kFailures));

} // namespace
} // namespace logreading
