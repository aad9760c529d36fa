// A log's own bytes reach a page decoded and as text only; numbers read the
// same everywhere.
#include "report/Html.h"

#include <gtest/gtest.h>

namespace report {
namespace {

struct Case {
    std::string_view input;
    std::string_view html;
};

TEST(HtmlTest, LogBytesAreDecodedAsWindows1252) {
    const Case cases[] = {
        {"Sm\xE9"
         "agol",
         "Sm\xC3\xA9"
         "agol"},
        {"\x80", "\xE2\x82\xAC"}, // the euro sign
        {"\x81", "\xEF\xBF\xBD"}, // undefined in the code page
        {"<b>\x93x\x94</b>", "&lt;b&gt;\xE2\x80\x9Cx\xE2\x80\x9D&lt;/b&gt;"},
        {"\x01", "\xE2\x90\x81"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendLogHtml(out, c.input);
        EXPECT_EQ(out, c.html) << c.input;
    }
}

TEST(HtmlTest, DecimalIsTheSameEverywhere) {
    EXPECT_EQ(Decimal(12.345, 1), "12.3");
    EXPECT_EQ(Decimal(-0.04, 1), "0.0");
    EXPECT_EQ(Decimal(-1.25, 2), "-1.25");
    EXPECT_EQ(Decimal(25, 0), "25");
    EXPECT_EQ(Decimal(1.0 / 0.0, 1), "");
}

} // namespace
} // namespace report
