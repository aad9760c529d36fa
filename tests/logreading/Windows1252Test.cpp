// Decoding the logs' Windows-1252 text to UTF-8.
#include "logreading/Windows1252.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace logreading {
namespace {

TEST(Windows1252Test, DecodesEachByteToItsCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain ASCII 0-9 \t~", "plain ASCII 0-9 \t~"},
        {std::string("\0\x1f\x7f", 3), std::string("\0\x1f\x7f", 3)},
        {"Ren\xe9", "Ren\xc3\xa9"}, // é
        {"M\xfcller", "M\xc3\xbc"
                      "ller"},                        // ü
        {"\xdeorvald", "\xc3\x9eorvald"},             // Þ
        {"\x80", "\xe2\x82\xac"},                     // €
        {"\x8a\x9a\x9f", "\xc5\xa0\xc5\xa1\xc5\xb8"}, // Š š Ÿ
        {"\x85\x99", "\xe2\x80\xa6\xe2\x84\xa2"},     // … ™
        {"\x91\x92\x93\x94", "\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c\xe2\x80\x9d"},
        {"\x83\x88\x98", "\xc6\x92\xcb\x86\xcb\x9c"}, // ƒ ˆ ˜
        {"\xa0\xa9\xbf", "\xc2\xa0\xc2\xa9\xc2\xbf"}, // no-break space © ¿
        {"\xff", "\xc3\xbf"},                         // ÿ
        // The five bytes Windows-1252 leaves undefined keep their own value.
        {"\x81", "\xc2\x81"},
        {"\x8d", "\xc2\x8d"},
        {"\x8f", "\xc2\x8f"},
        {"\x90", "\xc2\x90"},
        {"\x9d", "\xc2\x9d"},
    };
    for (const auto& [bytes, utf8] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(Windows1252ToUtf8(bytes), utf8);
    }
}

// Every byte gives exactly one well-formed UTF-8 character, and different
// bytes give different characters.
TEST(Windows1252Test, EveryByteGivesOneDistinctCharacter) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = Windows1252ToUtf8(std::string(1, static_cast<char>(b)));
        ASSERT_FALSE(utf8.empty());
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        EXPECT_EQ(utf8.size(), length) << b;
        for (std::size_t i = 1; i < utf8.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned char>(utf8[i]) & 0xC0, 0x80) << b;
        }
        EXPECT_TRUE(seen.insert(utf8).second) << b;
    }
}

} // namespace
} // namespace logreading
