// The Battles window's pages without a window: the statistics and the ladder
// of the rows the filter shows, made only while wanted and told by signals,
// and their export into a folder.
#include "window/BattlesDigest.h"

#include "WindowFixture.h"
#include "window/BattlesExporter.h"
#include "window/BattlesFeed.h"
#include "window/BattlesFilterModel.h"
#include "window/FileNames.h"
#include "window/StatsModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace windowtest {
namespace {

using window::BattlesDigest;
using window::BattlesExporter;

// Longer than the digest waits for rows that keep changing.
constexpr int kPastTheDelayMs = 600;

TestBattle Battle(const std::string& date, const std::string& map, const std::string& winner) {
    TestBattle battle = TwoPlayerBattle(2, 1);
    battle.date = date;
    battle.time = "20:00:00";
    battle.mapName = map;
    battle.victoryFor = winner;
    return battle;
}

class BattlesDigestTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeLog("a.log", Battle("01/01/2004", "Kiev", "ATTACKERS"));
        writeLog("b.log", Battle("02/01/2004", "Toulouse", "DEFENDERS"));
        TestBattle other = Battle("03/01/2004", "Toulouse", "ATTACKERS");
        other.players[0].name = "Ottokar";
        other.players[1].name = "Mstislav";
        other.host = "Ottokar";
        writeLog("c.log", other);

        battles::IndexOptions index;
        index.cacheFile = window::EncodeFileName(cache_.filePath("battles.sqlite")).toStdString();
        index.threads = 2;
        feed_ = std::make_unique<window::BattlesFeed>(index);
        rows_.setSourceModel(feed_->model());
        feed_->setFolder(window::EncodeFileName(logFolder()));
        QTRY_VERIFY_WITH_TIMEOUT(!feed_->reading(), 15000);
        ASSERT_EQ(rows_.rowCount(), 3);
    }

    QTemporaryDir cache_;
    std::unique_ptr<window::BattlesFeed> feed_;
    window::BattlesFilterModel rows_;
};

TEST_F(BattlesDigestTest, WhatIsWantedFollowsTheFilterAndWhatIsNotCostsNothing) {
    BattlesDigest digest(feed_->model(), &rows_);
    QSignalSpy counted(&digest, &BattlesDigest::statisticsUpdated);
    QSignalSpy built(&digest, &BattlesDigest::ladderBuilt);
    const auto maps = [&digest] { return digest.mapStats()->statistics().sides.size(); };

    rows_.setText("kiev");
    QTest::qWait(kPastTheDelayMs);
    EXPECT_EQ(counted.count(), 0);
    EXPECT_EQ(built.count(), 0);

    // Statistics wanted anew are counted on a worker, then follow the
    // filter.
    digest.setStatisticsWanted(true);
    QTRY_COMPARE(counted.count(), 1);
    EXPECT_EQ(maps(), 1U);
    EXPECT_EQ(digest.unitStats()->statistics().units.size(), 2U);
    EXPECT_EQ(digest.playerStats()->statistics().players.size(), 2U);
    rows_.setText(QString());
    QTRY_COMPARE(counted.count(), 2);
    EXPECT_EQ(maps(), 2U);
    EXPECT_EQ(digest.playerStats()->statistics().players.size(), 4U);
    EXPECT_EQ(built.count(), 0);

    // The ladder is built on a worker.
    digest.setLadderWanted(true);
    QTRY_COMPARE(built.count(), 1);
    ASSERT_NE(digest.builtLadder(), nullptr);
    EXPECT_EQ(digest.builtLadder()->players.size(), 4U);

    // Rows that change while both are wanted: each follows once.
    rows_.setText("kiev");
    QTRY_COMPARE(built.count(), 2);
    QTRY_COMPARE(counted.count(), 3);
    EXPECT_EQ(maps(), 1U);
    EXPECT_EQ(digest.builtLadder()->players.size(), 2U);

    // Nothing wanted any more: changes are left alone again.
    digest.setStatisticsWanted(false);
    digest.setLadderWanted(false);
    rows_.setText(QString());
    QTest::qWait(kPastTheDelayMs);
    EXPECT_EQ(counted.count(), 3);
    EXPECT_EQ(built.count(), 2);
}

TEST_F(BattlesDigestTest, ALadderBuiltForAnEarlierAskIsDroppedAndNoneOutlivesTheDigest) {
    auto digest = std::make_unique<BattlesDigest>(feed_->model(), &rows_);
    QSignalSpy built(digest.get(), &BattlesDigest::ladderBuilt);

    // Asked of every row, then of the rows at Kiev at once.
    digest->buildLadderSoon();
    rows_.setText("kiev");
    digest->updateLadder();
    ASSERT_EQ(built.count(), 1);
    QTest::qWait(kPastTheDelayMs);
    EXPECT_EQ(built.count(), 1);
    EXPECT_EQ(digest->builtLadder()->players.size(), 2U);

    // ladder() builds anew only when the rows changed since.
    EXPECT_EQ(digest->ladder().players.size(), 2U);
    EXPECT_EQ(built.count(), 1);
    rows_.setText(QString());
    EXPECT_EQ(digest->ladder().players.size(), 4U);
    EXPECT_EQ(built.count(), 2);

    // A player's whole record comes apart from the ladder, and a row keeps
    // no units: his are read again from his two logs.
    const std::optional<ladder::PlayerRecord> aldric = digest->playerRecord("Aldric");
    ASSERT_TRUE(aldric);
    EXPECT_EQ(aldric->history.size(), 2U);
    EXPECT_FALSE(digest->playerRecord("Nobody"));
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> units; // fielded, kills
    for (const ladder::UnitRow& unit : digest->withUnits(*aldric).units) {
        units[unit.unit] = {unit.fielded, unit.kills};
    }
    EXPECT_EQ(units, (decltype(units){{"Unit 1", {2, 2}}, {"Unit 2", {2, 4}}}));

    // A build under way when the digest goes ends on its own.
    digest->buildLadderSoon();
    digest.reset();
    QTest::qWait(kPastTheDelayMs);
}

TEST_F(BattlesDigestTest, StatisticsCountedForAnEarlierAskAreDropped) {
    BattlesDigest digest(feed_->model(), &rows_);
    QSignalSpy counted(&digest, &BattlesDigest::statisticsUpdated);
    digest.setStatisticsWanted(true);
    rows_.setText("kiev");
    digest.updateStatistics();
    ASSERT_EQ(counted.count(), 1);
    QTest::qWait(kPastTheDelayMs);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(digest.mapStats()->statistics().sides.size(), 1U);
    ASSERT_EQ(digest.unitStats()->statistics().units.size(), 2U);
    EXPECT_EQ(digest.unitStats()->statistics().units[0].fielded, 2);
}

// The ladder's records are folded as rows arrive: a log rewritten or gone
// leaves its old record behind, and the ladder is still that of the rows.
TEST_F(BattlesDigestTest, ALogRewrittenOrGoneLeavesTheLadderThatOfTheRows) {
    BattlesDigest digest(feed_->model(), &rows_);
    digest.setPlayersShown({"Aldric"});
    EXPECT_EQ(digest.ladder().players.size(), 4U);

    writeLog("a.log", Battle("01/01/2004", "Kievan Rus", "DEFENDERS")); // another size
    QFile::remove(logFolder() + "/c.log");
    feed_->rescan();
    QTRY_VERIFY_WITH_TIMEOUT(!feed_->reading(), 15000);
    ASSERT_EQ(rows_.rowCount(), 2);

    std::vector<battles::BattleSummary> rows;
    for (int r = 0; r < feed_->model()->rowCount(); ++r) {
        rows.push_back(feed_->model()->summary(r));
    }
    const ladder::Ladder expected = ladder::BuildLadder(rows);
    const ladder::Ladder& table = digest.ladder();
    ASSERT_EQ(table.players.size(), expected.players.size());
    for (std::size_t i = 0; i < table.players.size(); ++i) {
        EXPECT_EQ(table.players[i].name, expected.players[i].name);
        EXPECT_EQ(table.players[i].rating, expected.players[i].rating);
        EXPECT_EQ(table.players[i].wins, expected.players[i].wins);
    }
    const std::optional<ladder::PlayerRecord> aldric = digest.playerRecord("Aldric");
    ASSERT_TRUE(aldric);
    EXPECT_EQ(aldric->losses, 2);
    ASSERT_EQ(aldric->history.size(), 2U);
    EXPECT_EQ(aldric->history[0].after, expected.find("Aldric")->history[0].after);
    EXPECT_EQ(aldric->opponents, expected.find("Aldric")->opponents);
}

TEST_F(BattlesDigestTest, AnotherFolderGivesTheLadderOfItsOwnRows) {
    BattlesDigest digest(feed_->model(), &rows_);
    EXPECT_EQ(digest.ladder().players.size(), 4U);
    TestBattle other = Battle("04/01/2004", "Kiev", "ATTACKERS");
    other.players[0].name = "Ottokar";
    other.host = "Ottokar";
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/other"));
    writeLog("other/a.log", other);
    feed_->setFolder(window::EncodeFileName(logFolder() + "/other"));
    QTRY_VERIFY_WITH_TIMEOUT(!feed_->reading(), 15000);
    ASSERT_EQ(rows_.rowCount(), 1);
    QStringList names;
    for (const ladder::PlayerRecord& p : digest.ladder().players) {
        names << QString::fromStdString(p.name);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"Ottokar", "Zaynab"}));
}

TEST_F(BattlesDigestTest, EachExportWritesItsFilesOfTheShownRowsIntoAFolderItMakes) {
    BattlesDigest digest(feed_->model(), &rows_);
    BattlesExporter exporter(*feed_, rows_, digest);
    rows_.setText("kiev");
    QTemporaryDir out;
    WriteFile(out.filePath("file"), "x");
    struct Case {
        BattlesExporter::What what;
        QStringList files;
        // The lines of the first file: its heading, then one for Kiev's
        // battle or each of its two players.
        int lines;
    };
    const Case cases[] = {
        {BattlesExporter::What::Rows, {"battles.csv", "players.csv", "units.csv"}, 2},
        {BattlesExporter::What::Statistics,
         {"stats-player.csv", "stats-unit.csv", "stats-map.csv"},
         3},
        {BattlesExporter::What::Ladder, {"ladder.csv"}, 3},
    };
    int made = 0;
    for (const Case& c : cases) {
        const QString folder = out.filePath(QString::number(++made) + "/inner");
        SCOPED_TRACE(c.files.first().toStdString());
        EXPECT_EQ(BattlesExporter::Files(c.what), c.files);
        EXPECT_TRUE(BattlesExporter::Standing(c.what, folder).isEmpty());

        QString error;
        ASSERT_TRUE(exporter.write(c.what, window::EncodeFileName(folder), error, true))
            << error.toStdString();
        EXPECT_EQ(BattlesExporter::Standing(c.what, folder), c.files);
        QStringList sorted = c.files;
        sorted.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), sorted);
        for (const QString& name : c.files) {
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF")) << name.toStdString();
            if (name == c.files.first()) {
                EXPECT_EQ(text.count('\n'), c.lines);
            }
        }

        // Under a file no folder can be made, and the reason is said.
        error.clear();
        EXPECT_FALSE(
            exporter.write(c.what, window::EncodeFileName(out.filePath("file/inner")), error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
} // namespace windowtest
