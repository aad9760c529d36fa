/*
 * Checks conversions between UTF-16, UTF-8 and Windows-1252 and a comparison that ignores case,
 * mostly on inputs where a simple mapping would fail.
 */
#include "platform/Utf16.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Utf16, ConvertsToUtf8AndBack) {
    const std::u16string text = u"M\u00e9di\u00e9val \u20ac \U0001F3F0";
    // Split because a hex escape takes in every hex digit after it, so "\xA9" followed by "d"
    // would read as one escape.
    const std::string utf8 = "M\xC3\xA9"
                             "di\xC3\xA9val \xE2\x82\xAC \xF0\x9F\x8F\xB0";
    EXPECT_EQ(platform::Utf16ToUtf8(text), utf8);
    EXPECT_EQ(platform::Utf8ToUtf16(utf8), text);
    // A lone surrogate, and bytes that are not UTF-8, lose nothing else.
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, u'\xD800') + u"a"), "\xEF\xBF\xBD"
                                                                          "a");
    EXPECT_EQ(platform::Utf8ToUtf16("a\xE9z\xC0\x80"), u"a\u00e9z\u00c0\u0080");
}

TEST(Utf16, ConvertsToWindows1252OneByteEach) {
    EXPECT_EQ(platform::Utf16ToWindows1252(u"\u00e9\u20ac\u0081\u2122"), "\xE9\x80\x81\x99");
    // The surrogate pair gives one "?", not two; U+0080 gets none of its own, as byte 0x80 is the
    // euro sign.
    EXPECT_EQ(platform::Utf16ToWindows1252(u"\u4e2d\U0001F3F0\u0080"), "???");
}

TEST(Utf16, ComparesNamesIgnoringCase) {
    EXPECT_TRUE(platform::EqualIgnoringCase(u"Medieval_TW.EXE", u"medieval_tw.exe"));
    EXPECT_TRUE(platform::EqualIgnoringCase(u"\u00c9\u0141\u0416", u"\u00e9\u0142\u0436"));
    // These differ by 0x20, as Latin-1 letter pairs do, but are signs without case.
    EXPECT_FALSE(platform::EqualIgnoringCase(u"\u00d7", u"\u00f7"));
    EXPECT_FALSE(platform::EqualIgnoringCase(u"ab", u"abc"));
}

} // namespace
