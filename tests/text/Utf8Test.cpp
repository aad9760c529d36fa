// UTF-8 checks and terminal widths.
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text {
namespace {

TEST(Utf8Test, ValidOnlyWhenEverySequenceIsWholeAndShortest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},         {"J\xC3\xBCrgen", true}, {"\xF0\x9F\x98\x80", true},
        {"caf\xE9", false},      {"\xC3", false},         {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
        {"\x80", false},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(IsValidUtf8(bytes), valid) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Test, ColumnsCountWideCharactersTwiceAndCombiningMarksNot) {
    EXPECT_EQ(Columns("Bob"), 3U);
    EXPECT_EQ(Columns("J\xC3\xBCrgen"), 6U);
    EXPECT_EQ(Columns("\xE6\x97\xA5\xE6\x9C\xAC"), 4U); // 日本
    EXPECT_EQ(Columns("e\xCC\x81"), 1U);                // e and a combining acute
    EXPECT_EQ(Columns("caf\xE9"), 4U);
}

TEST(Utf8Test, PrefixesAndSuffixesEndBetweenCharacters) {
    const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC.log"; // 日本.log, 8 columns
    EXPECT_EQ(PrefixOfColumns(name, 3), 3U);                 // 日 only: 本 would make 4
    EXPECT_EQ(PrefixOfColumns(name, 4), 6U);
    EXPECT_EQ(SuffixOfColumns(name, 6), 3U); // 本.log
    EXPECT_EQ(SuffixOfColumns(name, 5), 6U); // .log: 本 would make 6
}

} // namespace
} // namespace text
