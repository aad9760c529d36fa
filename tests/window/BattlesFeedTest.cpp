// The Battles window's rows without a window: the folder compared with the
// table, a whole reading, live changes and a reading given up, all told by
// the feed's signals.
#include "window/BattlesFeed.h"

#include "WindowFixture.h"
#include "window/BattlesModel.h"
#include "window/FileNames.h"
#include "window/FolderWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <map>

namespace windowtest {
namespace {

using window::BattlesFeed;
using window::Diff;
using window::RowStamp;

// Checks how a folder of logs becomes rows and how the rows follow the folder afterwards. The
// comparison of a listing with the rows held is tested alone, on stamps made by hand. The other
// tests write logs, start a reading with setFolder or rescan, let the event loop run until
// reading() is false, and then look at the model and the recorded signals. A spy has to be made
// before the call whose signals it counts. Feeds that one test makes from options() share a cache
// file, so a later one can start from what an earlier one stored.
TEST(BattlesFeedDiff, ReadsWhatIsNewOrChangedAndDropsWhatIsGone) {
    using Listing = std::vector<std::pair<std::string, platform::FileStamp>>;
    // The three lists are compared in order as well as in content: what is new or changed in the
    // order of the listing, what is gone in the order of the rows.
    struct Case {
        const char* what;
        Listing listing;
        std::vector<std::string> added;
        std::vector<std::string> changed;
        std::vector<std::string> gone;
    };
    // The table holds a (size 10, time 1) and b (size 20, time 2).
    const std::vector<RowStamp> rows = {{"a", {10, 1}}, {"b", {20, 2}}};
    // A stamp differs when either half does: a grows from size 10 to 11 at the same time, and b
    // keeps size 20 while its time goes from 2 to 9. Both count as changed, not as gone and new.
    const Case cases[] = {
        {"the same", {{"a", {10, 1}}, {"b", {20, 2}}}, {}, {}, {}},
        {"one new", {{"a", {10, 1}}, {"c", {5, 3}}, {"b", {20, 2}}}, {"c"}, {}, {}},
        {"grown", {{"a", {11, 1}}, {"b", {20, 2}}}, {}, {"a"}, {}},
        {"touched", {{"a", {10, 1}}, {"b", {20, 9}}}, {}, {"b"}, {}},
        {"one gone", {{"b", {20, 2}}}, {}, {}, {"a"}},
        {"all gone", {}, {}, {}, {"a", "b"}},
        {"all at once", {{"d", {1, 1}}, {"a", {12, 1}}}, {"d"}, {"a"}, {"b"}},
    };
    for (const Case& c : cases) {
        const window::FolderDiff diff = Diff(c.listing, rows);
        EXPECT_EQ(diff.added, c.added) << c.what;
        EXPECT_EQ(diff.changed, c.changed) << c.what;
        EXPECT_EQ(diff.gone, c.gone) << c.what;
    }
    // With no rows held, as for a folder not read before, the whole listing is new.
    const Listing everything = {{"a", {10, 1}}};
    EXPECT_EQ(Diff(everything, {}).added, std::vector<std::string>{"a"});
}

// googletest makes a new fixture object for each test, so each starts with an empty cache folder,
// and no test sees rows another one stored.
class BattlesFeedTest : public WindowTest {
protected:
    battles::IndexOptions options() const {
        battles::IndexOptions index;
        index.cacheFile = window::EncodeFileName(cache_.filePath("battles.sqlite")).toStdString();
        index.threads = 2;
        return index;
    }

    // The row whose file is `name` in the folder (joined to it with the
    // system's separator), or -1.
    static int rowNamed(const BattlesFeed& feed, const QString& name) {
        for (int r = 0; r < feed.model()->rowCount(); ++r) {
            if (feed.model()->text(r, window::BattlesModel::File) == name) {
                return r;
            }
        }
        return -1;
    }

    // The last names of `files`.
    static QStringList names(const QList<QByteArray>& files) {
        QStringList last;
        for (const QByteArray& file : files) {
            last << QFileInfo(QFile::decodeName(file)).fileName();
        }
        return last;
    }

    // The macro handles events while it waits, so signals queued for this thread can arrive. It
    // gives up with a plain return, which needs a void function and leaves this helper but not the
    // test that called it.
    static void waitUntilRead(const BattlesFeed& feed) {
        QTRY_VERIFY_WITH_TIMEOUT(!feed.reading(), 15000);
    }

    QTemporaryDir cache_;
};

TEST_F(BattlesFeedTest, AWholeReadingFillsTheModelAndSaysSoBySignals) {
    for (int i = 0; i < 5; ++i) {
        writeLog(QStringLiteral("log%1.log").arg(i), TwoPlayerBattle());
    }
    BattlesFeed feed(options());
    QSignalSpy started(&feed, &BattlesFeed::started);
    QSignalSpy progress(&feed, &BattlesFeed::progress);
    QSignalSpy rows(&feed, &BattlesFeed::rowsArrived);
    QSignalSpy finished(&feed, &BattlesFeed::finished);

    feed.setFolder(window::EncodeFileName(logFolder()));
    // The feed counts as reading as soon as setFolder returns, before the event loop runs. Without
    // that, waitUntilRead could return at once, with no rows there yet.
    EXPECT_TRUE(feed.reading());
    waitUntilRead(feed);

    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(feed.model()->rowCount(), 5);
    // Rows may arrive in batches of any size, so the test adds up the counts the signals carry
    // instead of counting the signals.
    int arrived = 0;
    for (const QList<QVariant>& call : rows) {
        arrived += call.at(0).toInt();
    }
    EXPECT_EQ(arrived, 5);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toULongLong(), 5U);
    EXPECT_EQ(progress.last().at(1).toULongLong(), 5U);
    ASSERT_FALSE(finished.isEmpty());
    // An empty text means that nothing went wrong. A folder that cannot be read puts its reason in
    // the same place.
    EXPECT_TRUE(finished.first().at(0).toString().isEmpty());
    EXPECT_GE(rowNamed(feed, "log3.log"), 0);
}

// Rows of logs the cache holds are made where the index decodes them, the
// others as they are read: a reading from the filled cache, with one log
// changed since (its neighbours then come one by one too), gives the rows a
// reading of the logs themselves gave, in the cache's order.
TEST_F(BattlesFeedTest, RowsFromTheCacheAreTheRowsOfTheLogsThemselves) {
    constexpr int kLogs = 300;
    for (int i = 0; i < kLogs; ++i) {
        TestBattle battle = TwoPlayerBattle(1 + i % 3, 2);
        battle.mapName = "Map " + std::to_string(i % 4);
        // The byte EB is ë in Windows-1252 and no UTF-8 on its own, so half the logs need their
        // names decoded on both ways into the table.
        battle.players[0].name = i % 2 == 0 ? "Zo\xEB" : "Aldric";
        // Three digits with leading zeros make the order of the names that of the numbers, which
        // the check of the cache's order relies on.
        writeLog(QStringLiteral("log%1.log").arg(i, 3, 10, QLatin1Char('0')), battle);
    }
    // Rows are keyed by file, so two feeds compare equal whatever order their rows came in. Unit
    // types go in by name, because their numbers count places in a list that belongs to the
    // summary.
    const auto rowsOf = [](const BattlesFeed& feed) {
        std::map<std::string, std::vector<std::string>> rows;
        const window::BattlesModel& model = *feed.model();
        for (int r = 0; r < model.rowCount(); ++r) {
            std::vector<std::string>& row = rows[std::string(model.file(r))];
            for (int c = 0; c < window::BattlesModel::kColumns; ++c) {
                row.push_back(model.text(r, c).toStdString());
                row.push_back(std::to_string(model.sortRank(r, c)));
            }
            row.emplace_back(model.searchText(r));
            const battles::BattleSummary summary = model.summary(r);
            row.push_back(std::to_string(summary.players.size()));
            for (const battles::UnitTypeTotal& units : summary.unitTotals.rows) {
                row.push_back(summary.unitTotals.types->at(units.type) + " " +
                              std::to_string(units.men) + " " + std::to_string(units.kills));
            }
        }
        return rows;
    };
    battles::IndexOptions fresh = options();
    fresh.useCache = false;
    BattlesFeed afresh(fresh);
    afresh.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(afresh);
    {
        // This feed is there to fill the cache. The block ends it before the log is changed and
        // before another feed uses the same cache file.
        BattlesFeed filling(options());
        filling.setFolder(window::EncodeFileName(logFolder()));
        waitUntilRead(filling);
    }
    TestBattle changed = TwoPlayerBattle(2, 2);
    // Log 5 already had "Map 1" (5 % 4) and Aldric (an odd number), and was made with 3 and 2. The
    // rewritten log differs in the first of these numbers alone, so a stale row would show in few
    // places.
    changed.mapName = "Map 1";
    changed.players[0].name = "Aldric";
    writeLog(QStringLiteral("log005.log"), changed);
    // Read without the cache after the change, this feed gives the rows the cached one has to
    // match.
    BattlesFeed again(fresh);
    again.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(again);
    BattlesFeed cached(options());
    cached.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(cached);
    ASSERT_EQ(cached.model()->rowCount(), kLogs);
    EXPECT_EQ(rowsOf(cached), rowsOf(again));
    // A folder the cache holds comes by name.
    for (int r = 1; r < kLogs; ++r) {
        // A strict comparison also rules out the same file standing in two rows.
        ASSERT_LT(cached.model()->file(r - 1), cached.model()->file(r)) << r;
    }
    // The first feed read the logs before the change. If the cached rows equalled its rows, the
    // cache would have served the old log.
    EXPECT_NE(rowsOf(cached), rowsOf(afresh)) << "the changed log";
}

TEST_F(BattlesFeedTest, ACacheThatCannotBeUsedIsSaidOnceAndTheLogsAreReadAll) {
    writeLog("a.log", TwoPlayerBattle());
    writeLog("b.log", TwoPlayerBattle());
    ASSERT_TRUE(QDir(cache_.path()).mkdir("battles.sqlite")); // a folder where the file would be
    BattlesFeed feed(options());
    QSignalSpy notices(&feed, &BattlesFeed::cacheNotice);
    feed.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(feed);
    EXPECT_EQ(feed.model()->rowCount(), 2);
    // Two logs were read past the unusable cache, yet one notice came: it is told for the reading,
    // not for each log.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_FALSE(notices.first().at(0).toString().isEmpty());
}

TEST_F(BattlesFeedTest, ALookAtTheFolderReadsNewAndChangedLogsAndDropsGoneOnes) {
    writeLog("a.log", TwoPlayerBattle());
    writeLog("b.log", TwoPlayerBattle());
    BattlesFeed feed(options());
    feed.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(feed);
    ASSERT_EQ(feed.model()->rowCount(), 2);
    // Made after the first reading, so the spy counts what the second look at the folder tells and
    // nothing earlier.
    QSignalSpy changed(&feed, &BattlesFeed::changed);

    TestBattle other = TwoPlayerBattle();
    other.mapName = "Antioch";
    writeLog("c.log", other);
    writeLog("a.log", other);
    QFile::remove(logFolder() + "/b.log");
    feed.rescan();
    waitUntilRead(feed);

    // One signal tells all three kinds of change: the new files, the changed files and the number
    // of rows gone.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(names(changed[0][0].value<QList<QByteArray>>()), QStringList{"c.log"});
    EXPECT_EQ(names(changed[0][1].value<QList<QByteArray>>()), QStringList{"a.log"});
    EXPECT_EQ(changed[0][2].toInt(), 1);
    ASSERT_EQ(feed.model()->rowCount(), 2);
    const int a = rowNamed(feed, "a.log");
    ASSERT_GE(a, 0);
    EXPECT_EQ(feed.model()->summary(a).map, "Antioch");
    EXPECT_LT(rowNamed(feed, "b.log"), 0);
}

TEST_F(BattlesFeedTest, AnotherFolderOrTheFeedsEndGivesUpAReadingWithoutWaitingForIt) {
    // Enough logs that the reading is still going when it is given up.
    const QString big = logFolder() + "/big";
    ASSERT_TRUE(QDir().mkpath(big));
    const std::string text = LogText(TwoPlayerBattle(12, 12));
    for (int i = 0; i < 400; ++i) {
        WriteFile(big + QStringLiteral("/log%1.log").arg(i, 3, 10, QLatin1Char('0')), text);
    }
    writeLog("small.log", TwoPlayerBattle());
    {
        auto feed = std::make_unique<BattlesFeed>(options());
        feed->setFolder(window::EncodeFileName(big));
        // If the reading had already ended here, the quick end of the feed below would show
        // nothing.
        ASSERT_TRUE(feed->reading());
        QElapsedTimer clock;
        clock.start();
        feed.reset();
        // Nothing waited for the reading's end (the test's own bound is far
        // above what giving up takes).
        EXPECT_LT(clock.elapsed(), 2000);
    }
    BattlesFeed feed(options());
    feed.setFolder(window::EncodeFileName(big));
    // The event loop does not run between the two calls, so the first reading is replaced while
    // its results may still be on their way.
    feed.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(feed);
    // Only the second folder's rows: those of the first reading are dropped.
    ASSERT_EQ(feed.model()->rowCount(), 1);
    EXPECT_EQ(feed.model()->text(0, window::BattlesModel::File), "small.log");
}

TEST_F(BattlesFeedTest, AFolderThatCannotBeReadFinishesWithTheReason) {
    BattlesFeed feed(options());
    QSignalSpy finished(&feed, &BattlesFeed::finished);
    const QByteArray missing = window::EncodeFileName(logFolder() + "/missing");
    feed.setFolder(missing);
    // A failed reading has to end like any other: reading() turns false and finished is sent, or
    // whoever waits for it would wait on.
    waitUntilRead(feed);
    ASSERT_FALSE(finished.isEmpty());
    const QString problem = finished.first().at(0).toString();
    EXPECT_TRUE(problem.startsWith(QString::fromUtf8(missing) + ": ")) << problem.toStdString();
    EXPECT_EQ(feed.model()->rowCount(), 0);
}

#ifndef _WIN32
// A Wine prefix in the folder: dosdevices/z: leads to "/". With subfolders
// the feed reads the folder's own tree and watches nothing outside it.
TEST_F(BattlesFeedTest, SubfoldersStayInsideTheFolderPastALinkToTheRoot) {
    writeLog("a.log", TwoPlayerBattle());
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/prefix/dosdevices"));
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/old"));
    WriteFile(logFolder() + "/old/b.log", LogText(TwoPlayerBattle()));
    ASSERT_TRUE(QFile::link("/", logFolder() + "/prefix/dosdevices/z:"));
    // This link leads to a folder the tree already holds. If it were followed, b.log would come
    // twice and the count would be 3 instead of 2.
    ASSERT_TRUE(QFile::link(logFolder() + "/old", logFolder() + "/prefix/again"));
    battles::IndexOptions index = options();
    index.recursive = true;
    BattlesFeed feed(index);
    feed.setFolder(window::EncodeFileName(logFolder()));
    waitUntilRead(feed);
    EXPECT_EQ(feed.model()->rowCount(), 2);
    for (const QString& watched : feed.watcher()->folders()) {
        EXPECT_TRUE(watched.startsWith(logFolder())) << watched.toStdString();
    }
    // The tree has four real folders: the log folder, old, prefix and dosdevices. The bound leaves
    // room for one more, but not for a walk through the links.
    EXPECT_LE(feed.watcher()->folders().size(), 5);
}
#endif

} // namespace
} // namespace windowtest
