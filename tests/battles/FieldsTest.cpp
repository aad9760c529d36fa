// The one definition of a battle's row: every writer over it gives what the
// cells of the same fields give.
#include "battles/Fields.h"

#include <gtest/gtest.h>
#include <set>
#include <span>
#include <stdexcept>

namespace battles {
namespace {

// The tests pick these by position: 0 is complete, 1 failed to read, 2 is the first with awkward
// values. Their texts hold commas, quotes, a leading "=" and bytes that are not UTF-8, so each
// rule for quoting and converting is put to use.
std::vector<BattleSummary> Summaries() {
    BattleSummary full;
    full.file = "logs/1v1.log";
    full.valid = true;
    full.date = BattleDateTime{2003, 1, 23, 17, 49, 45};
    full.map = "K\x80iv, \"East\"";
    full.type = "Multiplayer Battle";
    full.style = "High Period";
    full.host = "=1+1";
    full.attackers = {"J\xFCrgen", "Bo, Jr"};
    full.defenders = {"-=Clan=-Bob"};
    full.victoryFor = "ATTACKERS";
    full.lastedSeconds = 1588;
    full.playerCount = 3;
    full.attackersFlorins = -5;

    BattleSummary failed;
    failed.file = "logs/caf\xE9.log";
    failed.error = "Invalid logfile format";

    BattleSummary odd = full;
    odd.file = "\"quoted\".log";
    // A year of two digits shows whether it is padded to four: 0012.
    odd.date = BattleDateTime{12, 1, 2, 3, 4, 5};
    odd.lastedSeconds.reset();
    odd.attackers.clear();
    return {full, failed, odd};
}

TEST(FieldsTest, KeysNameOneFieldEachAndUnknownOnesAreRefused) {
    std::set<std::string> keys;
    for (const Field& f : BattleFields()) {
        EXPECT_TRUE(keys.insert(f.column.key).second) << f.column.key;
        // Compares addresses: FieldOf must return the very entry of the table, not an equal copy.
        EXPECT_EQ(&FieldOf(f.column.key), &f);
    }
    EXPECT_THROW(FieldOf("no-such-field"), std::out_of_range);
}

TEST(FieldsTest, RowWritersGiveWhatTheCellsOfTheSameFieldsGive) {
    std::vector<const Field*> fields;
    // Pointers to the fields are kept past the loop, so BattleFields() has to refer to storage
    // that outlives the call.
    for (const Field& f : BattleFields()) {
        fields.push_back(&f);
    }
    const std::vector<Column> columns = ColumnsOf(fields);
    // One scratch serves all the rows, so anything a battle left in it would show up in the next
    // row.
    RowScratch scratch;
    for (const BattleSummary& b : Summaries()) {
        std::vector<Cell> cells;
        for (const Field* f : fields) {
            cells.push_back(CellOf(*f, b));
        }
        std::string csv;
        AppendCsvRow(csv, fields, b, scratch);
        EXPECT_EQ(csv, CsvLine(cells)) << b.file;
        std::string json;
        AppendJsonRow(json, fields, b, scratch);
        EXPECT_EQ(json, JsonLine(columns, cells)) << b.file;
    }
}

// The writers of a row over all of `fields` against the cells of the same.
template <class Row>
void ExpectWritersAgreeWithCells(std::span<const RowField<Row>> fields, const Row& row) {
    // The cells, written by CsvLine and JsonLine, are the reference; the direct writers must match
    // them byte for byte, with the same fields in the same order.
    std::vector<Cell> cells;
    for (const auto& f : fields) {
        cells.push_back(CellOf(f, row));
    }
    RowScratch scratch;
    std::string csv;
    AppendCsvRow(csv, fields, row, scratch);
    EXPECT_EQ(csv, CsvLine(cells));
    std::string json;
    AppendJsonRow(json, fields, row, scratch);
    EXPECT_EQ(json, JsonLine(ColumnsOf(fields), cells));
}

TEST(FieldsTest, PlayersUnitsAndStatisticsRowsWriteWhatTheirCellsGive) {
    BattleSummary b = Summaries()[2];
    PlayerSummary p;
    p.name = "=HYPERLINK(\"x\"), J\xFCrgen";
    p.stance = "Attacker";
    p.won = true;
    p.enemyKilled = -3;
    p.unitCount = 1;
    UnitSummary u;
    u.type = "Feudal \x80 Knights";
    u.general = true;
    u.men = 40;
    u.remaining = 12;
    // The unit goes into the player before the player is copied into the battle; added later, it
    // would be missing from b and UnitRow{b, 0, 0} would point at nothing.
    p.units.push_back(u);
    b.players.push_back(p);
    ExpectWritersAgreeWithCells(PlayerFields(), PlayerRow{b, 0});
    ExpectWritersAgreeWithCells(UnitFields(), UnitRow{b, 0, 0});
    ExpectWritersAgreeWithCells(PlayerStatsFields(), PlayerStats{p.name, 3, 2, 1, 10, 0, 4});
    // A unit that cost nothing has no figures per 1,000 florins.
    ExpectWritersAgreeWithCells(UnitStatsFields(), UnitStats{u.type, 2, 80, 5, 1, 0});
    ExpectWritersAgreeWithCells(UnitStatsFields(), UnitStats{u.type, 2, 80, 5, 1, 3000});
    ExpectWritersAgreeWithCells(MapStatsFields(), SideStats{b.map, 4, 3, 1});
}

// Seconds are dropped and not rounded: 17:49:45 shows as 17:49. A length of 1588 seconds is 26 *
// 60 + 28, so 0:26:28.
TEST(FieldsTest, TablesShowDatesToTheMinuteLengthsAsClocksAndFailedLogs) {
    const auto battles = Summaries();
    EXPECT_EQ(TableTextOf(FieldOf("date"), battles[0]), "2003-01-23 17:49");
    EXPECT_EQ(TableTextOf(FieldOf("date"), battles[2]), "0012-01-02 03:04");
    EXPECT_EQ(TableTextOf(FieldOf("lasted_s"), battles[0]), "0:26:28");
    EXPECT_EQ(TableTextOf(FieldOf("attackers"), battles[0]), "J\xC3\xBCrgen, Bo, Jr");
    EXPECT_EQ(TableTextOf(FieldOf("file"), battles[1]), "\"logs/caf\\xE9.log\" (invalid)");
    EXPECT_EQ(TableTextOf(FieldOf("valid"), battles[1]), "no");
    EXPECT_EQ(CellOf(FieldOf("error"), battles[0]), Cell());
    EXPECT_EQ(CellOf(FieldOf("error"), battles[1]), Cell(std::string("Invalid logfile format")));
}

} // namespace
} // namespace battles
