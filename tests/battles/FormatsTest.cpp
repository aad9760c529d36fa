// CSV, JSON Lines and the text table, and the orders of `battlelog list`.
#include "battles/Formats.h"

#include "TextLines.h"

#include <gtest/gtest.h>
#include <sstream>

namespace battles {
namespace {

using Texts = std::vector<std::string>;
using testsupport::Columns;
using testsupport::Lines;

// A comma, a quote or a line break brings on the quotes, and quotes inside are doubled. A list is
// one cell joined by "; ", quoted here only for the comma in "Bo, Jr". A null and an empty text
// both come out as nothing, so CSV cannot tell them apart.
TEST(CsvTest, QuotesOnlyWhatNeedsIt) {
    const std::vector<Cell> cells = {std::string("plain"),
                                     std::string("a,b"),
                                     std::string("say \"hi\""),
                                     std::string("two\r\nlines"),
                                     std::int64_t{-12},
                                     true,
                                     std::monostate{},
                                     Texts{"Ann", "Bo, Jr"},
                                     std::string("")};
    EXPECT_EQ(CsvLine(cells),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",-12,true,,\"Ann; Bo, Jr\",\r\n");
}

// The form of a value follows from its cell, not from its column, which gives only the key: a null
// is written as null and a list as an array. Control characters are escaped, while UTF-8 passes
// through unchanged.
TEST(JsonTest, EscapesAndTypesEachCell) {
    const std::vector<Column> columns = {
        {"t", "", false}, {"n", "", true}, {"b", "", false}, {"z", "", false}, {"l", "", false}};
    const std::vector<Cell> cells = {std::string("q\"\\\x01\t\xC3\xA9"), std::int64_t{7}, false,
                                     std::monostate{}, Texts{"a", "b"}};
    EXPECT_EQ(JsonLine(columns, cells),
              "{\"t\":\"q\\\"\\\\\\u0001\\t\xC3\xA9\",\"n\":7,\"b\":false,\"z\":null,"
              "\"l\":[\"a\",\"b\"]}\n");
}

TEST(TextEncodingTest, LogTextsAndFileNamesBecomeUtf8) {
    EXPECT_EQ(TextFromLog("J\xF6rgen \x80"), "J\xC3\xB6rgen \xE2\x82\xAC");
    EXPECT_EQ(FileNameText("caf\xC3\xA9.log"), "caf\xC3\xA9.log"); // UTF-8 stays
    // Bytes that are not UTF-8 are quoted, never to read as another name.
    EXPECT_EQ(FileNameText("caf\xE9.log"), "\"caf\\xE9.log\"");
    // FileNameForDisplay is for reading only: this result equals the name of a different file, one
    // whose name really is UTF-8, which is why FileNameText quotes the byte instead.
    EXPECT_EQ(FileNameForDisplay("caf\xE9.log"), "caf\xC3\xA9.log"); // for the eye: decoded
}

// Whole, the table takes 28 + 4 + 27 columns and two gaps of 2, 63 in all, so 200 leaves it uncut.
// Numbers and their heading stand to the right, and the last column is not padded.
TEST(TextTableTest, FitsTheWidthByShorteningTheWidestTexts) {
    const std::vector<Column> columns = {
        {"name", "Name", false}, {"n", "N", true}, {"file", "File", false}};
    const std::vector<Texts> rows = {
        {"A rather long name for a map", "7", "some/folder/battle-0001.log"},
        {"Short", "1234", "b.log"}};
    EXPECT_EQ(TextTable(columns, rows, 200),
              "Name                             N  File\n"
              "----------------------------  ----  ---------------------------\n"
              "A rather long name for a map     7  some/folder/battle-0001.log\n"
              "Short                         1234  b.log\n");
    // Of the 40 columns the number takes 4 and the gaps 4, which leaves 32 for both texts. The
    // path gets 20 of them, an ellipsis and its last 19 characters, and the name has to do with
    // the other 12.
    const std::string narrow = TextTable(columns, rows, 40, 2);
    for (const auto& line : Lines(narrow)) {
        EXPECT_LE(Columns(line), 40U) << line;
    }
    const auto lines = Lines(narrow);
    // Stops the test here if a line is missing, since the checks below index into the list.
    ASSERT_EQ(lines.size(), 4U);
    // Texts end in an ellipsis, file paths begin with one and keep their names.
    EXPECT_NE(lines[2].find("\xE2\x80\xA6  "), std::string::npos) << lines[2];
    // The literal is split because "de" are hexadecimal digits: written in one piece, they would
    // be read as part of the escape before them.
    EXPECT_NE(lines[2].find("  \xE2\x80\xA6"
                            "der/battle-0001.log"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("1234"), std::string::npos);
}

// The number needs 9 of the 16 columns and the gap 2, so the text is left with 5: four letters and
// the ellipsis. The heading "Attackers" is cut to the same width.
TEST(TextTableTest, ShortensHeadingsTooButNeverNumbers) {
    const std::vector<Column> columns = {{"a", "Attackers", false}, {"n", "Number", true}};
    const auto lines = Lines(TextTable(columns, {{"Alexander the Great", "123456789"}}, 16));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "Atta\xE2\x80\xA6     Number");
    EXPECT_EQ(lines[2], "Alex\xE2\x80\xA6  123456789");
}

// True when a cell of `line` (cells are two spaces apart) was cut to fewer
// than `columns` columns.
bool CutBelow(const std::string& line, std::size_t columns) {
    // Walks the line cell by cell. A cell ends at the next two spaces, so single spaces within a
    // text do not split it, and the whole run of padding after it is skipped. Cells without an
    // ellipsis are passed over however short they are.
    std::size_t from = 0;
    while (from < line.size()) {
        std::size_t end = line.find("  ", from);
        end = end == std::string::npos ? line.size() : end;
        const std::string cell = line.substr(from, end - from);
        if (cell.find("\xE2\x80\xA6") != std::string::npos && Columns(cell) < columns) {
            return true;
        }
        from = line.find_first_not_of(' ', end);
        from = from == std::string::npos ? line.size() : from;
    }
    return false;
}

// The last figure of a column sets the order of leaving: Notes with 2 goes before Style with 1.
// Player, Battles and File carry no such mark and stay at each width tried here.
TEST(TextTableTest, LeavesOutTheLeastNeededColumnsBeforeCuttingANameShort) {
    const std::vector<Column> columns = {
        {"player", "Player", false},
        {"battles", "Battles", true},
        {"style", "Style", false, true, 1},
        {"notes", "Notes", false, true, 2},
        {"file", "File", false},
    };
    const std::vector<Texts> rows = {{"Sir Reginald of the Long Name", "12",
                                      "High Period, Florins 10000", "Played at night",
                                      "logs/clan/2003/battle-0001.log"},
                                     {"Bo", "3", "Early", "", "b.log"}};
    struct Case {
        std::size_t width;
        std::vector<std::string> headings; // the first line
    };
    // Uncut, the five columns take 29 + 7 + 26 + 15 + 30 and four gaps of 2, 115 in all. That is
    // why 120 must show no ellipsis while 80 has to cut.
    const std::vector<Case> cases = {
        {kAnyWidth, {"Player", "Battles", "Style", "Notes", "File"}},
        {120, {"Player", "Battles", "Style", "Notes", "File"}},
        {80, {"Player", "Battles", "Style", "Notes", "File"}}, // cut, to ten at the least
        {60, {"Player", "Battles", "Style", "File"}},          // Notes leaves first
        {45, {"Player", "Battles", "File"}},
        {30, {}}, // nothing left to leave out: cut further
    };
    for (const Case& c : cases) {
        const std::string table = TextTable(columns, rows, c.width, 4);
        const auto lines = Lines(table);
        ASSERT_EQ(lines.size(), 4U) << table;
        std::vector<std::string> headings;
        // Splitting at spaces gives one entry per column only because each heading here is a
        // single word. The ellipsis of a shortened heading is taken off.
        std::istringstream words(lines[0]);
        for (std::string word; words >> word;) {
            headings.push_back(word.substr(0, word.find("\xE2\x80\xA6")));
        }
        // An empty list means that the headings are not checked, as at width 30, where they may be
        // cut as well.
        if (!c.headings.empty()) {
            EXPECT_EQ(headings, c.headings) << table;
        }
        for (const auto& line : lines) {
            EXPECT_LE(Columns(line), c.width) << table;
            // From 45 upwards, leaving columns out has to be enough to keep each shortened cell at
            // ten columns or more. Below that only the total width is held to.
            if (c.width >= 45) {
                EXPECT_FALSE(CutBelow(line, 10)) << table;
            }
        }
        if (c.width >= 120) {
            EXPECT_EQ(table.find("\xE2\x80\xA6"), std::string::npos) << table;
        }
    }
}

// The two numbers and their gap need 9 + 2 + 9 = 20 columns, more than any width tried. The limit
// wins over keeping numbers whole; how they are shortened is left open here.
TEST(TextTableTest, NeverPassesTheWidthEvenWhenTheNumbersAloneDoNot) {
    const std::vector<Column> columns = {{"n", "Number", true}, {"m", "More", true}};
    for (const std::size_t width : {10U, 5U, 1U}) {
        for (const auto& line : Lines(TextTable(columns, {{"123456789", "987654321"}}, width))) {
            EXPECT_LE(Columns(line), width) << line;
        }
    }
}

// ESC and BEL appear as their visible symbols, so a text from a log cannot send a command to the
// terminal. Each symbol takes one column, which makes the first name 6 wide; the two Japanese
// characters take 4 and get 2 spaces of padding.
TEST(TextTableTest, ShowsControlCharactersAndCountsWideOnesTwice) {
    const std::vector<Column> columns = {{"name", "Name", false}, {"n", "N", true}};
    const std::string table =
        TextTable(columns, {{"\x1B]0;x\x07", "1"}, {"\xE6\x97\xA5\xE6\x9C\xAC", "2"}}, kAnyWidth);
    EXPECT_EQ(table, "Name    N\n"
                     "------  -\n"
                     "\xE2\x90\x9B]0;x\xE2\x90\x87  1\n"
                     "\xE6\x97\xA5\xE6\x9C\xAC    2\n");
}

BattleSummary Dated(std::string file, std::optional<BattleDateTime> date,
                    std::int64_t modifiedSeconds, std::string map = "",
                    std::optional<std::int64_t> lasted = std::nullopt) {
    BattleSummary b;
    b.file = std::move(file);
    b.date = date;
    // The file time is held in nanoseconds. The largest value used here, 2,000,000,000 seconds,
    // becomes 2 * 10^18 and still fits in 64 bits.
    b.modified = modifiedSeconds * 1'000'000'000;
    b.map = std::move(map);
    b.lastedSeconds = lasted;
    return b;
}

std::vector<std::string> Files(const std::vector<BattleSummary>& battles) {
    std::vector<std::string> files;
    for (const auto& b : battles) {
        files.push_back(b.file);
    }
    return files;
}

// "old" has a file time far later than its date, which must not count because the log is dated.
// "undated-same" falls on the very second of "old", so the two tie. The last argument turns the
// whole order round, ties included.
TEST(SortBattlesTest, NewestFirstWithUndatedLogsByTheirFileTime) {
    // 2003-01-23 17:49:45 UTC is 1043344185.
    std::vector<BattleSummary> battles = {
        Dated("old", BattleDateTime{2003, 1, 23, 17, 49, 45}, 2000000000),
        Dated("undated-later", std::nullopt, 1043344186),
        Dated("new", BattleDateTime{2004, 1, 1, 0, 0, 0}, 0),
        Dated("undated-same", std::nullopt, 1043344185),
    };
    SortBattles(battles, ListSort::Date, false);
    EXPECT_EQ(Files(battles), (Texts{"new", "undated-later", "old", "undated-same"}));
    SortBattles(battles, ListSort::Date, true);
    EXPECT_EQ(Files(battles), (Texts{"undated-same", "old", "undated-later", "new"}));
}

// The two battles on map B tie, and the later file time, 9 against 1, comes first although the
// maps themselves ascend.
TEST(SortBattlesTest, TextsAscendThenNewestFirst) {
    std::vector<BattleSummary> battles = {Dated("b-old", std::nullopt, 1, "B"),
                                          Dated("a", std::nullopt, 1, "A"),
                                          Dated("b-new", std::nullopt, 9, "B")};
    SortBattles(battles, ListSort::Map, false);
    EXPECT_EQ(Files(battles), (Texts{"a", "b-new", "b-old"}));
}

// A missing length goes to the end and is not taken as 0, which would put it first.
TEST(SortBattlesTest, LengthsShortestFirstUnknownLast) {
    std::vector<BattleSummary> battles = {Dated("none", std::nullopt, 1, "", std::nullopt),
                                          Dated("long", std::nullopt, 1, "", 900),
                                          Dated("short", std::nullopt, 1, "", 60)};
    SortBattles(battles, ListSort::Lasted, false);
    EXPECT_EQ(Files(battles), (Texts{"short", "long", "none"}));
}

// A list stays an array with one name or none, and texts that were not set are written as "" and
// not as null.
TEST(ListCellsTest, WritesTheDateInIsoFormAndNullsWhatIsUnknown) {
    BattleSummary b = Dated("x.log", BattleDateTime{2003, 1, 23, 17, 49, 45}, 0, "Sicily", 1588);
    b.valid = true;
    b.attackers = {"J\xF6rgen"};
    b.playerCount = 2;
    EXPECT_EQ(JsonLine(ListColumns(), ListCells(b)),
              "{\"file\":\"x.log\",\"valid\":true,\"date\":\"2003-01-23T17:49:45\",\"map\":"
              "\"Sicily\",\"type\":\"\","
              "\"style\":\"\",\"host\":\"\",\"attackers\":[\"J\xC3\xB6rgen\"],\"defenders\":[],"
              "\"winner\":\"\","
              "\"lasted_s\":1588,\"players\":2}\n");
    // Without a date and a length the row still has its twelve cells, two of them now empty, so
    // the later columns keep their places.
    b.date.reset();
    b.lastedSeconds.reset();
    EXPECT_EQ(CsvLine(ListCells(b)), "x.log,true,,Sicily,,,,J\xC3\xB6rgen,,,,2\r\n");
}

} // namespace
} // namespace battles
