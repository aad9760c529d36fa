// The export's files as a reader finds them: whole, all of one export, and
// nothing of ours left beside them.
#include "battles/Export.h"

#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace battles {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Export(const fs::path& folder, const BattleSummary& battle) {
    CsvExport out(folder.string());
    out.add(battle);
    out.finish();
}

TEST(CsvExportTest, TheThreeFilesAreReplacedTogetherOrNotAtAll) {
    const testsupport::TempDir temp;
    const fs::path folder = temp.path() / "out";
    Export(folder, Battle("old.log", "Kiev"));
    const std::string battles = ReadWhole(folder / "battles.csv");
    const std::string players = ReadWhole(folder / "players.csv");
    ASSERT_NE(battles.find("old.log"), std::string::npos);

    // The last of the three cannot be put in place: none of them is.
    CsvExport out(folder.string());
    out.add(Battle("new.log", "Antioch"));
    fs::remove(folder / "units.csv");
    fs::create_directories(folder / "units.csv" / "in-the-way");
    EXPECT_THROW(out.finish(), ExportError);
    EXPECT_EQ(ReadWhole(folder / "battles.csv"), battles);
    EXPECT_EQ(ReadWhole(folder / "players.csv"), players);

    fs::remove_all(folder / "units.csv");
    Export(folder, Battle("new.log", "Antioch"));
    EXPECT_NE(ReadWhole(folder / "battles.csv").find("new.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "players.csv").find("new.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "units.csv").find("new.log"), std::string::npos);
}

TEST(CsvExportTest, RegularFilesStandingThereAreReplacedAndNothingElseIsLeft) {
    const testsupport::TempDir temp;
    const fs::path folder = temp.path();
    std::ofstream(folder / "battles.csv") << "someone else's";
    std::ofstream(folder / "notes.txt") << "mine";
    Export(folder, Battle("a.log", "Kiev"));
    Export(folder, Battle("b.log", "Kiev"));
    EXPECT_EQ(ReadWhole(folder / "notes.txt"), "mine");
    EXPECT_EQ(ReadWhole(folder / "battles.csv").find("a.log"), std::string::npos);
    EXPECT_NE(ReadWhole(folder / "battles.csv").find("b.log"), std::string::npos);
    // Beside the files, at most the one hidden folder that holds the last set.
    std::vector<std::string> names = Names(folder);
    std::erase(names, ".battlelog-export");
    EXPECT_EQ(names,
              (std::vector<std::string>{"battles.csv", "notes.txt", "players.csv", "units.csv"}));
    if (fs::exists(folder / ".battlelog-export")) {
        std::size_t sets = 0;
        for (const auto& entry : fs::directory_iterator(folder / ".battlelog-export")) {
            sets += entry.path().filename().string().starts_with("g-") ? 1 : 0;
        }
        EXPECT_LE(sets, 1U);
    }
}

TEST(CsvExportTest, AnExportNotFinishedLeavesNothingOfItsOwn) {
    const testsupport::TempDir temp;
    {
        CsvExport out(temp.path().string());
        out.add(Battle("a.log", "Kiev"));
    }
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{});
}

TEST(SqliteExportTest, AnExportNotFinishedLeavesNothingOfItsOwn) {
    const testsupport::TempDir temp;
    {
        SqliteExport out((temp.path() / "battles.sqlite").string());
        out.add(Battle("a.log", "Kiev"));
    }
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{});
}

} // namespace
} // namespace battles
