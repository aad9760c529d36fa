// The export's files as a reader finds them: whole, all of one export, and
// nothing of ours left beside them.
#include "battles/Export.h"

#include "LimitedThreads.h"
#include "TempDir.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sstream>

namespace battles {
namespace {

namespace fs = std::filesystem;

// Opened as binary so that the bytes compare as they are on disk, with no line ends translated. A
// file that cannot be opened reads as an empty text, so an absent file fails the searches for a
// log's name below instead of raising an error.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The smallest battle that reaches all three CSV files: the player gives players.csv a row and its
// default unit gives one to units.csv. Each of those rows carries the log's name, which is what
// the tests search for.
BattleSummary Battle(std::string file, std::string map) {
    BattleSummary b;
    b.file = std::move(file);
    b.valid = true;
    b.map = std::move(map);
    PlayerSummary p;
    p.name = "Alice";
    p.units.push_back(UnitSummary{});
    b.players.push_back(p);
    return b;
}

// Only the folder's direct entries, subfolders among them. They are sorted because a directory
// iterator promises no order, and the tests compare whole lists.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A complete export: nothing counts as exported until finish() has run, and the object is gone
// again when this returns.
void Export(const fs::path& folder, const BattleSummary& battle) {
    CsvExport out(folder.string());
    out.add(battle);
    out.finish();
}

// A first export leaves a known set in the folder. A second one is then made to fail at finish(),
// and the bytes kept from the first show whether any file was changed on the way.
TEST(CsvExportTest, TheThreeFilesAreReplacedTogetherOrNotAtAll) {
    const testsupport::TempDir temp;
    const fs::path folder = temp.path() / "out";
    Export(folder, Battle("old.log", "Kiev"));
    const std::string battles = ReadWhole(folder / "battles.csv");
    const std::string players = ReadWhole(folder / "players.csv");
    // Guards the comparisons below: two empty texts would be equal as well and prove nothing.
    ASSERT_NE(battles.find("old.log"), std::string::npos);

    // The last of the three cannot be put in place: none of them is.
    CsvExport out(folder.string());
    out.add(Battle("new.log", "Antioch"));
    fs::remove(folder / "units.csv");
    // A folder with something in it stands where units.csv goes. No file can be renamed over it,
    // and fs::remove would refuse it too because it is not empty, so the obstacle holds on every
    // platform.
    fs::create_directories(folder / "units.csv" / "in-the-way");
    EXPECT_THROW(out.finish(), ExportError);
    EXPECT_EQ(ReadWhole(folder / "battles.csv"), battles);
    EXPECT_EQ(ReadWhole(folder / "players.csv"), players);

    // With the obstacle gone a fresh export must succeed, even though the failed one is still
    // alive in this scope. A failure may therefore leave behind nothing that blocks the next
    // export to the same folder.
    fs::remove_all(folder / "units.csv");
    Export(folder, Battle("new.log", "Antioch"));
    EXPECT_NE(ReadWhole(folder / "battles.csv").find("new.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "players.csv").find("new.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "units.csv").find("new.log"), std::string::npos);
}

// Two exports run in a row, so the second meets both a foreign battles.csv, already replaced once,
// and whatever the first left of its own.
TEST(CsvExportTest, RegularFilesStandingThereAreReplacedAndNothingElseIsLeft) {
    const testsupport::TempDir temp;
    const fs::path folder = temp.path();
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // export starts.
    std::ofstream(folder / "battles.csv") << "someone else's";
    std::ofstream(folder / "notes.txt") << "mine";
    Export(folder, Battle("a.log", "Kiev"));
    Export(folder, Battle("b.log", "Kiev"));
    EXPECT_EQ(ReadWhole(folder / "notes.txt"), "mine");
    EXPECT_EQ(ReadWhole(folder / "battles.csv").find("a.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "battles.csv").find("b.log"), std::string::npos);
    // Beside the files, at most the one hidden folder that holds the last set.
    std::vector<std::string> names = Names(folder);
    // Erasing by value does nothing when the hidden folder is absent, so the list below holds with
    // or without it.
    std::erase(names, ".battlelog-export");
    EXPECT_EQ(names,
              (std::vector<std::string>{"battles.csv", "notes.txt", "players.csv", "units.csv"}));
    // The folder is allowed to be missing. Where it exists, the set of the first export must have
    // been removed once the second was in place, so at most one entry beginning with "g-" remains.
    if (fs::exists(folder / ".battlelog-export")) {
        std::size_t sets = 0;
        for (const auto& entry : fs::directory_iterator(folder / ".battlelog-export")) {
            sets += entry.path().filename().string().starts_with("g-") ? 1 : 0;
        }
        EXPECT_LE(sets, 1U);
    }
}

// The inner block destroys the export without finish(). Names() must come after it, since the
// cleaning up is the destructor's work, and here not even the hidden folder may stay.
TEST(CsvExportTest, AnExportNotFinishedLeavesNothingOfItsOwn) {
    const testsupport::TempDir temp;
    {
        CsvExport out(temp.path().string());
        out.add(Battle("a.log", "Kiev"));
    }
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{});
}

// The same rule for the database: neither the target nor any file that served while writing it may
// outlast the unfinished export.
TEST(SqliteExportTest, AnExportNotFinishedLeavesNothingOfItsOwn) {
    const testsupport::TempDir temp;
    {
        SqliteExport out((temp.path() / "battles.sqlite").string());
        out.add(Battle("a.log", "Kiev"));
    }
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{});
}

// A battle of `players` players with `units` units each, its texts and
// figures told apart by their places.
BattleSummary Fielded(std::string file, std::size_t players, std::size_t units) {
    // The byte 0x80 is the euro sign in the logs' encoding and not valid UTF-8 on its own, so the
    // database shows whether texts were converted: it must hold E2 82 AC instead.
    BattleSummary b = Battle(std::move(file), "K\x80iv");
    b.players.clear();
    for (std::size_t p = 0; p < players; ++p) {
        PlayerSummary player;
        player.name = "J\xFCrgen " + std::to_string(p);
        player.enemyKilled = static_cast<std::int64_t>(p);
        for (std::size_t u = 0; u < units; ++u) {
            UnitSummary unit;
            unit.type = "Spearmen";
            // Gives each unit a figure that tells its place, as long as a player has at most 100
            // units. Player 2, unit 22 gets 100 * 2 + 22 = 222; the database counts both from 1,
            // so that row is found as player 3, unit 23.
            unit.men = static_cast<std::int32_t>(100 * p + u);
            player.units.push_back(unit);
        }
        // The players table takes its units column from this field, so it is set beside the list.
        // The battle's own playerCount stays unset, which is why the battles table shows 0
        // players.
        player.unitCount = static_cast<std::int32_t>(units);
        b.players.push_back(player);
    }
    return b;
}

// The rows of one query, each as its values' SQL literals joined by "|".
std::vector<std::string> Rows(const fs::path& file, const char* sql) {
    // Read-only, so a missing file is reported and not created empty. SQLite can hand back a
    // handle even when opening fails, and it has to be closed on that path too.
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    // A statement that does not compile is reported here and leaves st null. Stepping a null
    // statement returns an error, which ends the loop at once, and finalizing it does nothing.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            row += c > 0 ? "|" : "";
            // The type is asked for before the value is read, because reading a value as another
            // type can convert it and make the type meaningless. Texts get quotes, so '' differs
            // from NULL and '1' from 1. Whatever is neither null nor text is read as an integer,
            // so queries should not return fractions.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                row += "NULL";
                break;
            case SQLITE_TEXT:
                row += "'" +
                       std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + "'";
                break;
            default:
                row += std::to_string(sqlite3_column_int64(st, c));
                break;
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// With the writer's own thread, and where none can be made.
class SqliteWriterTest : public testing::TestWithParam<int> {
protected:
    // The parameter is a switch, not a number of threads: above 0 gives the default starter, 0 one
    // that is allowed no thread. Both must lead to the same database.
    platform::ThreadStarter starter() const {
        return GetParam() > 0 ? platform::ThreadStarter{}
                              : testsupport::LimitedThreads(0).starter();
    }
};

TEST_P(SqliteWriterTest, EveryRowIsWrittenWithItsValuesTypes) {
    const testsupport::TempDir temp;
    const fs::path file = temp.path() / "out.sqlite";
    // Unit rows beyond what one step inserts, and a remainder.
    const std::vector<BattleSummary> battles = {Fielded("a.log", 3, 23), Fielded("b.log", 1, 2)};
    BattleSummary failed;
    failed.file = "c.log";
    // An error that is set but empty must arrive as '' and not as NULL, which the two battles
    // without an error get.
    failed.error = "";
    {
        // The block ends the export's life before Rows() opens the file it wrote.
        SqliteExport out(file.string(), starter());
        for (const auto& b : battles) {
            out.add(b);
        }
        out.add(failed);
        out.finish();
    }
    EXPECT_EQ(
        Rows(file, "SELECT file, valid, error, date, map, players FROM battles ORDER BY file"),
        (std::vector<std::string>{"'a.log'|1|NULL|NULL|'K\xE2\x82\xACiv'|0",
                                  "'b.log'|1|NULL|NULL|'K\xE2\x82\xACiv'|0",
                                  "'c.log'|0|''|NULL|''|0"}));
    // An unset figure stays apart from a zero: enemy_killed was set to 0 for the first player and
    // reads 0, men_killed was never set and reads NULL.
    EXPECT_EQ(Rows(file, "SELECT file, player, name, won, enemy_killed, men_killed, units "
                         "FROM players ORDER BY file, player"),
              (std::vector<std::string>{"'a.log'|1|'J\xC3\xBCrgen 0'|0|0|NULL|23",
                                        "'a.log'|2|'J\xC3\xBCrgen 1'|0|1|NULL|23",
                                        "'a.log'|3|'J\xC3\xBCrgen 2'|0|2|NULL|23",
                                        "'b.log'|1|'J\xC3\xBCrgen 0'|0|0|NULL|2"}));
    // There are 3 * 23 + 2 = 71 units. Their men add up to 253 + 2553 + 4853 for the first log and
    // 0 + 1 for the second, 7660 in all; their numbers to 3 * 276 + 3 = 831. A row lost, doubled
    // or misnumbered at the edge of a batch would change these sums.
    EXPECT_EQ(Rows(file, "SELECT count(*), sum(men), sum(unit), min(type), max(type) FROM units"),
              (std::vector<std::string>{"71|7660|831|'Spearmen'|'Spearmen'"}));
    EXPECT_EQ(Rows(file, "SELECT men FROM units WHERE file = 'a.log' AND player = 3 AND unit = 23"),
              (std::vector<std::string>{"222"}));
}

// The error may surface in a later add() or only in finish(), depending on when the rows are
// written, so the whole life of the export stands inside the expectation.
TEST_P(SqliteWriterTest, ARowThatCannotBeWrittenFailsTheExportAndLeavesNothing) {
    const testsupport::TempDir temp;
    const fs::path file = temp.path() / "out.sqlite";
    std::ofstream(file) << "what was there";
    // The second "a.log" breaks the key; what comes after it is more than
    // the export holds before writing.
    EXPECT_THROW(
        {
            SqliteExport out(file.string(), starter());
            out.add(Fielded("a.log", 1, 1));
            out.add(Fielded("a.log", 1, 1));
            for (int i = 0; i < 500; ++i) {
                // 500 battles of 8 players with 16 units each make 64,000 unit rows.
                out.add(Fielded("b" + std::to_string(i) + ".log", 8, 16));
            }
            out.finish();
        },
        ExportError);
    // The export has been destroyed while the error was passed on, so this sees the folder after
    // its cleaning up.
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"out.sqlite"});
    EXPECT_EQ(ReadWhole(file), "what was there");
}

INSTANTIATE_TEST_SUITE_P(Threads, SqliteWriterTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param > 0 ? "OwnThread" : "NoThread";
                         });

// Many rows are handed over and finish() is never called, so the destructor may run while writing
// is under way. It has to stop that work before it can remove the files. No time is measured here.
TEST(SqliteExportTest, AnExportLeftWithRowsStillToWriteEndsAtOnce) {
    const testsupport::TempDir temp;
    {
        SqliteExport out((temp.path() / "battles.sqlite").string());
        for (int i = 0; i < 500; ++i) {
            out.add(Fielded("b" + std::to_string(i) + ".log", 8, 16));
        }
    }
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{});
}

TEST(ExportTargetsTest, ALogIsKnownByEveryNameTheSystemGivesItAndByNoOther) {
    const testsupport::TempDir temp;
    const std::string log = (temp.path() / "Battle.log").string();
    const std::string other = (temp.path() / "Other.log").string();
    std::ofstream(log) << "the same bytes";
    // The same bytes as the log, and so the same size: only the identity of the file can tell the
    // two apart, not its content.
    std::ofstream(other) << "the same bytes";
    // Windows' names do not tell letter cases apart: there, this names the log.
    const std::string upper = (temp.path() / "BATTLE.LOG").string();
    // Asks the file system itself, since whether letter case matters depends on the volume as well
    // as on the platform. Where it does, BATTLE.LOG does not exist and must not match.
    const bool caseBlind = platform::FileExists(upper);
#ifdef _WIN32
    EXPECT_TRUE(caseBlind);
#endif
    BattleSummary read;
    read.file = log;
    // The length of "the same bytes". The copy below has size 0, and the log must be recognised
    // all the same.
    read.size = 14;
    BattleSummary unknownSize = read;
    unknownSize.size = 0;
    struct Case {
        std::string target;
        const BattleSummary* log;
        bool same;
    };
    const Case cases[] = {
        {log, &read, true},
        {log, &unknownSize, true},
        {upper, &read, caseBlind},
        {other, &read, false},
        {(temp.path() / "missing.sqlite").string(), &read, false},
    };
    for (const Case& c : cases) {
        // The first target names a file that was never created, so a match has to come from the
        // second. The answer must be that target as it was spelled, not the log's own name.
        const ExportTargets targets({other + ".csv", c.target});
        const std::string* found = targets.sameFileAs(*c.log);
        EXPECT_EQ(found != nullptr, c.same) << c.target;
        if (found != nullptr) {
            EXPECT_EQ(*found, c.target);
        }
    }
}

} // namespace
} // namespace battles
