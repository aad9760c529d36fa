// The player detail: the summary caption and the unit table.
#include "WindowFixture.h"
#include "window/FlexGrid.h"
#include "window/FlexGridModel.h"
#include "window/ListBox.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <cstdint>
#include <limits>

namespace windowtest {
namespace {

// The tests expect this pair on row 7, the kills, and the defenders' pair below on row 8, the
// losses, in the unit columns and in the totals column.
const QColor kAttackersBack(0xFF, 0xC0, 0xC0);
const QColor kAttackersText(0x00, 0x44, 0x88);
const QColor kDefendersBack(0xC0, 0xC0, 0xFF);
const QColor kDefendersText(0xBB, 0x22, 0x00);

// The position in this list is the table's row number. The tests use those numbers bare: 7 is the
// kills, 8 the losses, 10 and 12 the routed and captured men, 13 the men remaining.
const QStringList kRowLabels = {"Unit",         "Type",           "Valor",      "Weapon",
                                "Armor",        "Army Size",      "Army Cost",  "Total Kills",
                                "Total Losses", "Friendly Kills", "Men Routed", "Men Killed",
                                "Men Captured", "Men Remaining"};

// Shared steps for the table's tests: showBattle goes the user's way, through a log file and mouse
// clicks, and the two lookups read back what the grid then holds.
class UnitTableTest : public WindowTest {
protected:
    // Shows a battle whose first player has `units` and selects player
    // `player`.
    void showBattle(const TestBattle& battle, int player = 0) {
        // The log may be written before or after the window opens, because clickFile lists the
        // folder again before it looks for the name.
        writeLog("battle.log", battle);
        // A second battle in one test reuses the open window, so whatever the first one left in
        // the grid is still there to be found.
        if (!form_) {
            openWindow();
        }
        clickFile("battle.log");
        // Player 0 needs no click: the tests count on a clicked file showing its first player at
        // once.
        if (player != 0) {
            clickPlayer(player);
        }
    }

    QString cell(int row, int col) const { return form_->grdUnits->textMatrix(row, col); }
    // Reads the model directly, since textMatrix gives text alone. An invalid QVariant means the
    // cell has no colour or alignment of its own.
    QVariant role(int row, int col, int r) const {
        const auto* model = form_->grdUnits->model();
        return model->data(model->index(row, col), r);
    }
};

TEST_F(UnitTableTest, AtStartTheTableIsEmptyAndLabelled) {
    openWindow();
    const window::FlexGrid* grid = form_->grdUnits;
    EXPECT_EQ(grid->model()->columnCount(), 18);
    EXPECT_EQ(grid->model()->rowCount(), 14);
    // 1300 twips, or wider where the font needs it (see MainWindowTest).
    EXPECT_GE(grid->colWidth(0), 1300);
    // Before a file is chosen, column 0 already carries the labels and all 17 other columns are
    // blank, the heading row included.
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(cell(row, 0), kRowLabels[row]);
        for (int col = 1; col < 18; ++col) {
            EXPECT_EQ(cell(row, col), "");
        }
    }
    EXPECT_EQ(form_->frPlayer->title(), "Player Detail");
    EXPECT_EQ(form_->frGameDetail->title(), "Game Detail");
}

TEST_F(UnitTableTest, UnitColumnsHoldEveryFigureAndTheTotalsColumnTheSums) {
    TestBattle battle = TwoPlayerBattle(3, 1);
    std::vector<TestUnit>& units = battle.players[0].units;
    // The figures after the two flags are kills, losses, cost, men, valour, weapon, armour,
    // routed, captured and friendly kills, as the expected columns below show. The table has them
    // in another order, so nearly every figure in a unit differs, to expose a swap.
    units[0] = {"Feudal Knights", true, false, 11, 5, 700, 40, 2, 1, 3, 2, 1, 4};
    units[1] = {"Spearmen", false, false, 6, 9, 150, 60, 1, 0, 1, 0, 3, 0};
    units[2] = {"Pavise Crossbowmen", false, false, 20, 2, 300, 55, 0, 2, 2, 1, 0, 1};
    // The units' own routed men add up to 3 and their captured men to 4. Figures as far off as 99
    // and 77 show which source the totals column used.
    battle.players[0].menRouted = "99";
    battle.players[0].menCaptured = "77";
    showBattle(battle);

    // Unit 1 is the general: its first soldier line has the general's layout.
    const QStringList first = {
        "General", "Feudal Knights", "2", "1", "3", "40", "700", "11", "5", "4", "2", "4", "1",
        "35"};
    // Two rows are derived. Men killed is losses less captured, here 9 - 3 = 6, and men remaining
    // is army size less losses, 60 - 9 = 51.
    const QStringList second = {"2", "Spearmen", "1", "0", "1", "60", "150",
                                "6", "9",        "0", "0", "6", "3",  "51"};
    const QStringList third = {
        "3", "Pavise Crossbowmen", "0", "2", "2", "55", "300", "20", "2", "1", "1", "2", "0", "53"};
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(cell(row, 1), first[row]) << "row " << row;
        EXPECT_EQ(cell(row, 2), second[row]) << "row " << row;
        EXPECT_EQ(cell(row, 3), third[row]) << "row " << row;
    }
    // Sums in rows 5 to 9, 11 and 13; the player's own figures in 10 and 12,
    // which need not agree with the units.
    const QStringList totals = {"Total", "",   "",  "",   "",   "155", "1150",
                                "37",    "16", "5", "99", "12", "77",  "139"};
    // Rows 1 to 4 have no meaningful sum and stay blank. Row 11 adds the derived figures, 4 + 6 +
    // 2 = 12, and row 13 adds 35 + 51 + 53 = 139.
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(cell(row, 4), totals[row]) << "row " << row;
    }
    // The totals column follows straight after the last unit, and the rest of the 18 columns must
    // stay blank.
    for (int row = 0; row < 14; ++row) {
        for (int col = 5; col < 18; ++col) {
            EXPECT_EQ(cell(row, col), "") << row << ", " << col;
        }
    }
}

TEST_F(UnitTableTest, TheUnitHeadingSaysGeneralOrKingAndKingWins) {
    TestBattle battle = TwoPlayerBattle(4, 1);
    std::vector<TestUnit>& units = battle.players[0].units;
    // The four units cover each combination: general only, leader only, both, and neither. The
    // last one falls back to its number, 4.
    units[0].general = true;
    units[1].leader = true;
    units[2].general = true;
    units[2].leader = true;
    showBattle(battle);

    EXPECT_EQ(cell(0, 1), "General");
    EXPECT_EQ(cell(0, 2), "King");
    EXPECT_EQ(cell(0, 3), "King");
    EXPECT_EQ(cell(0, 4), "4");
}

// The expected width is the larger of 18 and units + 2, for the label column and the totals
// column: 16 units still fit in 18, 17 need 19 and 20 need 22.
struct ColumnCase {
    int units;
    int cols;
};

class UnitTableColumnsTest : public UnitTableTest,
                             public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(UnitTableColumnsTest, TheGridKeeps18ColumnsUpTo16UnitsAndGrowsBeyond) {
    const ColumnCase c = GetParam();
    showBattle(TwoPlayerBattle(c.units, 1));

    EXPECT_EQ(form_->grdUnits->model()->columnCount(), c.cols);
    // The last unit is headed by its number even when it is the first and only one, so the
    // fixture's units are neither general nor king unless a test says so.
    EXPECT_EQ(cell(0, c.units), QString::number(c.units));
    EXPECT_EQ(cell(0, c.units + 1), "Total");
    // The totals column has a fixed width in twips, unlike the unit columns, which follow the
    // length of their type.
    EXPECT_EQ(form_->grdUnits->colWidth(c.units + 1), 700);
    for (int col = c.units + 2; col < c.cols; ++col) {
        EXPECT_EQ(cell(0, col), "");
    }
    // Setting the colours leaves the current cell on the totals' losses.
    EXPECT_EQ(form_->grdUnits->row(), 8);
    EXPECT_EQ(form_->grdUnits->col(), c.units + 1);
}

INSTANTIATE_TEST_SUITE_P(UnitCounts, UnitTableColumnsTest,
                         ::testing::Values(ColumnCase{1, 18}, ColumnCase{3, 18}, ColumnCase{16, 18},
                                           ColumnCase{17, 19}, ColumnCase{20, 22}),
                         [](const auto& info) {
                             // The suffix ends up in the test's name, as in "17Units". It must be
                             // unique within the suite and hold only letters, digits and
                             // underscores.
                             return std::to_string(info.param.units) + "Units";
                         });

// The second player has 2 units, so the totals move from column 21 to column 3. Columns 4 to 17
// held units a moment before, and both their text and the colours of rows 7 and 8 must be gone.
TEST_F(UnitTableTest, ASmallPlayerAfterALargeOneGetsA18ColumnGridAndNoLeftovers) {
    showBattle(TwoPlayerBattle(20, 2));
    ASSERT_EQ(form_->grdUnits->model()->columnCount(), 22);

    clickPlayer(1);

    EXPECT_EQ(form_->grdUnits->model()->columnCount(), 18);
    EXPECT_EQ(cell(0, 3), "Total");
    for (int row = 0; row < 14; ++row) {
        for (int col = 4; col < 18; ++col) {
            EXPECT_EQ(cell(row, col), "") << row << ", " << col;
            // Row 0 is the fixed row, with colours of its own.
            EXPECT_TRUE(row == 0 || !role(row, col, Qt::BackgroundRole).isValid())
                << row << ", " << col;
        }
    }
}

TEST_F(UnitTableTest, Rows7And8CarryTheColoursOfTheSidesAndNothingElseIsColoured) {
    showBattle(TwoPlayerBattle(3, 1));

    // Three units and the totals column make columns 1 to 4.
    for (int col = 1; col <= 4; ++col) {
        EXPECT_EQ(role(7, col, Qt::BackgroundRole).value<QColor>(), kAttackersBack);
        EXPECT_EQ(role(7, col, Qt::ForegroundRole).value<QColor>(), kAttackersText);
        EXPECT_EQ(role(8, col, Qt::BackgroundRole).value<QColor>(), kDefendersBack);
        EXPECT_EQ(role(8, col, Qt::ForegroundRole).value<QColor>(), kDefendersText);
    }
    // Row 0 and column 0 are left out of the sweep because the fixed cells have a background,
    // which is checked at the end.
    for (int row = 1; row < 14; ++row) {
        for (int col = 1; col < 18; ++col) {
            if ((row == 7 || row == 8) && col <= 4) {
                continue;
            }
            EXPECT_FALSE(role(row, col, Qt::BackgroundRole).isValid()) << row << ", " << col;
            EXPECT_FALSE(role(row, col, Qt::ForegroundRole).isValid()) << row << ", " << col;
        }
    }
    // The fixed row and column are drawn as buttons.
    const QPalette palette = form_->grdUnits->palette();
    EXPECT_EQ(role(0, 2, Qt::BackgroundRole).value<QColor>(), palette.color(QPalette::Button));
    EXPECT_EQ(role(5, 0, Qt::BackgroundRole).value<QColor>(), palette.color(QPalette::Button));
}

TEST_F(UnitTableTest, UnitColumnsAreCentredAndAsWideAsTheirTypeTimes16Plus40) {
    TestBattle battle = TwoPlayerBattle(3, 1);
    battle.players[0].units[0].type = "Chivalric Men-at-Arms";
    // An empty type is the narrowest case: 0 * 16 + 40 leaves a width of 40.
    battle.players[0].units[1].type = "";
    showBattle(battle);

    // The measure is taken with the window's font, and the expected width holds only as long as
    // the grid's widths are worked out from the same one.
    const QFontMetrics metrics(form_->font());
    const int expected = metrics.horizontalAdvance("Chivalric Men-at-Arms") * 16 + 40;
    EXPECT_EQ(form_->grdUnits->colWidth(1), expected);
    // colWidth is in twips and columnWidth in pixels, 15 twips to a pixel. Adding 7 before the
    // division rounds to the nearest pixel: 40 twips give 47 / 15 = 3, where plain division would
    // give 2.
    EXPECT_EQ(form_->grdUnits->columnWidth(1), (expected + 7) / 15);
    EXPECT_EQ(form_->grdUnits->colWidth(2), 40);
    EXPECT_EQ(form_->grdUnits->columnWidth(2), 3);
    // Row 3 stands for the body of the table. The label column differs from the others in being
    // aligned left.
    for (int col = 1; col <= 4; ++col) {
        EXPECT_EQ(role(3, col, Qt::TextAlignmentRole).toInt(),
                  static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter));
    }
    EXPECT_EQ(role(3, 0, Qt::TextAlignmentRole).toInt(),
              static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
}

// One outcome: the text of the log's victory line, the row clicked in PlayerList, and the whole
// caption expected for that player.
struct CaptionCase {
    std::string victoryFor;
    int player;
    std::string expected;
};

class UnitTableCaptionTest : public UnitTableTest,
                             public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(UnitTableCaptionTest, TheCaptionSaysWonOnlyForTheSideInCapitals) {
    TestBattle battle = TwoPlayerBattle();
    battle.victoryFor = GetParam().victoryFor;
    showBattle(battle, GetParam().player);

    EXPECT_EQ(form_->frPlayer->title().toStdString(), GetParam().expected);
}

// The third case has the right side in the wrong letter case, and the attacker is then shown as
// having lost. The two spaces before WON and LOST belong to the expected text.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UnitTableCaptionTest,
    ::testing::Values(
        CaptionCase{"ATTACKERS", 0,
                    "Attacker Aldric (Rank 3)  WON the game with 30 kills, 5 captures and 12 "
                    "deaths!"},
        CaptionCase{"ATTACKERS", 1,
                    "Defender Zaynab (Rank 2)  LOST the game with 12 kills, 4 captures and 30 "
                    "deaths!"},
        CaptionCase{"Attackers", 0,
                    "Attacker Aldric (Rank 3)  LOST the game with 30 kills, 5 captures and 12 "
                    "deaths!"},
        CaptionCase{"DEFENDERS", 1,
                    "Defender Zaynab (Rank 2)  WON the game with 12 kills, 4 captures and 30 "
                    "deaths!"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The units' figures are 32-bit; their sum can pass the 32-bit range, and the
// table then shows the true total, not a wrapped one.
TEST_F(UnitTableTest, TotalsBeyondThe32BitRangeAreShownInFull) {
    openWindow();
    // The record is filled in by hand and handed to the window, so the extreme values reach the
    // table without passing through a log file.
    logreading::BattleRecord battle;
    battle.Valid = true;
    battle.PlayerCount = 1;
    logreading::PlayerRecord player;
    player.Valid = true;
    player.PlayerName = "Big";
    player.UnitCount = 3;
    logreading::UnitRecord unit;
    unit.FriendlyKills = std::numeric_limits<std::int32_t>::max();
    unit.MenRemaining = std::numeric_limits<std::int32_t>::min();
    player.Units.assign(3, unit);
    battle.Players = {player};
    form_->CurrentBattle = battle;

    form_->ShowPlayer(0);

    // Three times 2147483647 is 6442450941, and three times -2147483648 is -6442450944. A sum kept
    // in 32 bits would wrap the first to 2147483645.
    EXPECT_EQ(cell(9, 1), "2147483647");
    EXPECT_EQ(cell(9, 4), "6442450941");
    EXPECT_EQ(cell(13, 4), "-6442450944");
}

TEST_F(UnitTableTest, AnIndexOutsideThePlayersChangesNothing) {
    showBattle(TwoPlayerBattle());
    const QString caption = form_->frPlayer->title();

    // The battle has players 0 and 1, so 2 is the first index past the end and -1 the last before
    // the start. Both calls must leave the caption and the table as they were.
    form_->ShowPlayer(2);
    form_->ShowPlayer(-1);

    EXPECT_EQ(form_->frPlayer->title(), caption);
    EXPECT_EQ(cell(0, 4), "Total");
}

} // namespace
} // namespace windowtest
