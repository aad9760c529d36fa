// A list kept compactly gives the summaries back whole, in the order of
// SortBattles, and writes the same bytes as the summaries themselves.
#include "battles/ListRows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace battles {
namespace {

// Summaries with ties on every key (maps, hosts, dates, lengths), logs with
// neither a date nor a length, failed ones, and files in several folders.
std::vector<BattleSummary> Battles(int count = 1500) {
    std::vector<BattleSummary> battles;
    for (int i = 0; i < count; ++i) {
        BattleSummary b;
        // Folders whose names order otherwise than the paths they begin.
        static const char* const kFolders[] = {"logs/", "logs.x/", "logs/sub/", "", "logs-"};
        b.file = kFolders[i % 5] + std::to_string((i * 7919) % count) + ".log";
        b.order = static_cast<std::size_t>(i);
        b.size = 1000 + static_cast<std::uint64_t>(i);
        b.modified = std::int64_t{1'000'000'000} * (i % 50);
        b.valid = i % 97 != 0;
        b.error = b.valid ? "" : "Invalid logfile format";
        if (i % 11 != 0) {
            b.date = BattleDateTime{2003, 1 + i % 12, 1 + i % 28, i % 24, 0, 0};
        }
        b.map = "Map " + std::to_string(i % 5);
        b.type = i % 2 == 0 ? "Historical" : "Custom";
        b.style = "Style " + std::to_string(i % 3);
        b.host = "Host \xE9" + std::to_string(i % 17);
        b.attackers = {"A" + std::to_string(i % 13)};
        b.defenders = {"D" + std::to_string(i % 7), "E"};
        b.victoryFor = i % 3 == 0 ? "ATTACKERS" : "DEFENDERS";
        if (i % 13 != 0) {
            b.lastedSeconds = (i % 40) * 60;
        }
        b.playerCount = 3;
        battles.push_back(std::move(b));
    }
    return battles;
}

TEST(ListRowsTest, SortsAsSortBattlesAndWritesTheSameBytes) {
    const std::vector<BattleSummary> battles = Battles();
    for (const ListSort key :
         {ListSort::Date, ListSort::Map, ListSort::Type, ListSort::Style, ListSort::Host,
          ListSort::Winner, ListSort::Lasted, ListSort::File}) {
        for (const bool reverse : {false, true}) {
            std::vector<BattleSummary> expected = battles;
            SortBattles(expected, key, reverse);
            ListRows rows(key);
            // In batches, as the index hands them over.
            for (std::size_t from = 0; from < battles.size(); from += 128) {
                rows.add(std::vector<BattleSummary>(
                    battles.begin() + static_cast<std::ptrdiff_t>(from),
                    battles.begin() +
                        static_cast<std::ptrdiff_t>(std::min(battles.size(), from + 128))));
            }
            rows.sort(reverse);
            std::vector<BattleSummary> sorted;
            platform::ParallelFor pool(3);
            rows.summaries(0, rows.size(), sorted, &pool);
            ASSERT_TRUE(sorted == expected) << static_cast<int>(key) << " " << reverse;
            for (const OutputFormat format :
                 {OutputFormat::Csv, OutputFormat::Json, OutputFormat::Table}) {
                std::string kept;
                std::string whole;
                WriteList(rows, format, 120, [&](std::string_view t) { kept += t; });
                WriteList(expected, format, 120, [&](std::string_view t) { whole += t; });
                EXPECT_EQ(kept, whole) << static_cast<int>(format);
            }
        }
    }
}

// More rows than are made into summaries at once.
TEST(ListRowsTest, ALongListIsWrittenBlockByBlockTheSame) {
    std::vector<BattleSummary> battles = Battles(20000);
    ListRows rows(ListSort::Date);
    rows.add(std::vector<BattleSummary>(battles));
    rows.sort(false);
    SortBattles(battles, ListSort::Date, false);
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Table}) {
        std::string kept;
        std::string whole;
        WriteList(rows, format, 100, [&](std::string_view t) { kept += t; });
        WriteList(battles, format, 100, [&](std::string_view t) { whole += t; });
        EXPECT_TRUE(kept == whole) << static_cast<int>(format);
    }
}

TEST(ListRowsTest, AnEmptyListWritesItsHeadingsAlone) {
    ListRows rows(ListSort::Date);
    rows.sort(false);
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Json, OutputFormat::Table}) {
        std::string kept;
        std::string whole;
        WriteList(rows, format, 80, [&](std::string_view t) { kept += t; });
        WriteList(std::vector<BattleSummary>(), format, 80,
                  [&](std::string_view t) { whole += t; });
        EXPECT_EQ(kept, whole);
    }
}

// Each battle once: the rows of the copies that do not count go, the others
// carry their counts, and the bytes are those of the summaries with the
// same counts (in a long list, written block by block).
TEST(ListRowsTest, KeptCopiesWriteTheSameBytesAsTheSummariesWithTheirCounts) {
    const std::vector<BattleSummary> battles = Battles(6000);
    std::vector<std::uint32_t> copies(battles.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        copies[i] = static_cast<std::uint32_t>(i % 4); // 0: another copy counts
    }
    copies.pop_back(); // a log beyond the counts counts once
    std::vector<const BattleSummary*> kept;
    std::vector<std::size_t> counts;
    for (const BattleSummary& b : battles) {
        if (b.order >= copies.size() || copies[b.order] > 0) {
            kept.push_back(&b);
        }
    }
    SortBattles(kept, ListSort::Map, true);
    for (const BattleSummary* b : kept) {
        counts.push_back(b->order < copies.size() ? copies[b->order] : 1);
    }
    ListRows rows(ListSort::Map);
    for (std::size_t from = 0; from < battles.size(); from += 1000) {
        rows.add(
            std::vector<BattleSummary>(battles.begin() + static_cast<std::ptrdiff_t>(from),
                                       battles.begin() + static_cast<std::ptrdiff_t>(from + 1000)));
    }
    rows.keepOnly(copies);
    rows.sort(true);
    ASSERT_EQ(rows.size(), kept.size());
    for (const OutputFormat format : {OutputFormat::Csv, OutputFormat::Json, OutputFormat::Table}) {
        std::string fromRows;
        std::string whole;
        WriteListWithCopies(rows, format, 100, [&](std::string_view t) { fromRows += t; });
        WriteList(kept, counts, format, 100, [&](std::string_view t) { whole += t; });
        EXPECT_TRUE(fromRows == whole) << static_cast<int>(format);
    }
}

} // namespace
} // namespace battles
