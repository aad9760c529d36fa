// Texts from other people's games reach a page only as text.
#include "report/Html.h"

#include <gtest/gtest.h>

namespace report {
namespace {

struct Case {
    std::string_view input;
    std::string_view html;
};

TEST(HtmlTest, MarkupAndControlsBecomeText) {
    const Case cases[] = {
        {"plain Bob", "plain Bob"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"</script><script>", "&lt;/script&gt;&lt;script&gt;"},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
        {"&amp;", "&amp;amp;"},
        {std::string_view("a\0b", 3), "a\xE2\x90\x80"
                                      "b"}, // NUL as its picture
        {"tab\there", "tab\xE2\x90\x89here"},
        {"\x1B[2J", "\xE2\x90\x9B[2J"}, // ESC
        {"\x7F", "\xE2\x90\xA1"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                           // UTF-8 kept
        {"caf\xE9", "caf\xEF\xBF\xBD"},                           // not UTF-8
        {"\xC2\x85", "\xEF\xBF\xBD"},                             // a C1 control
        {"\xEF\xB7\x90", "\xEF\xBF\xBD"},                         // a noncharacter
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Html(c.input), c.html) << c.input;
    }
}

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
