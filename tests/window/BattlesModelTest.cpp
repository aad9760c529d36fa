// The Battles table's rows as made from summaries: the texts shown, the
// Windows-1252 bytes of the logs and the bytes of file names decoded, the
// sort keys folded to one case and the filter's text.
#include "window/BattlesModel.h"

#include "battles/Statistics.h"
#include "logreading/Windows1252.h"
#include "window/BattlesFilterModel.h"
#include "window/SearchText.h"

#include <QSignalSpy>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>

namespace windowtest {
namespace {

using window::BattlesModel;

// Checks what BattlesModel keeps of the summaries handed to it and how its rows are found, sorted
// and removed. Most tests take this base battle, change a field or two, hand it over in a batch
// with upsert and read the row back as shown text, sort key, filter text or summary. The file is a
// row's identity: a second upsert of the same file replaces the row. The base folder is set before
// the rows come, so that their files are shown relative to it. Sorting is tested through a
// BattlesFilterModel on top, whose rows have to be mapped back to the model's before they are
// read.
battles::BattleSummary Summary() {
    battles::BattleSummary s;
    s.file = "/logs/sub/a.log";
    s.valid = true;
    s.date = battles::BattleDateTime{2004, 2, 8, 9, 5, 3};
    s.map = "Kiev";
    s.type = "Multiplayer Battle";
    s.style = "Historical";
    s.host = "Aldric";
    s.attackers = {"Aldric"};
    s.defenders = {"Zaynab"};
    s.victoryFor = "ATTACKERS";
    s.lastedSeconds = 3723;
    battles::PlayerSummary aldric;
    aldric.name = "Aldric";
    aldric.stance = "Attacker";
    battles::PlayerSummary zaynab;
    zaynab.name = "Zaynab";
    zaynab.stance = "Defender";
    s.players = {aldric, zaynab};
    return s;
}

TEST(BattlesModelTest, RowsShowTheirTextsDecodedAndSortByKeysFoldedToOneCase) {
    // Each case starts from the same battle and changes at most one field. The change is a plain
    // function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* what;
        void (*change)(battles::BattleSummary&);
        int column;
        QString text;
        QString key; // empty: none is kept for the column
    };
    // Keys fold case but keep accents, so É becomes é and not e. A file name is read as UTF-8
    // where it is valid and as Windows-1252 otherwise: C3 A9 and a lone E9 both show é. A file
    // outside the base folder keeps its whole path.
    const std::vector<Case> cases = {
        {"a plain text", [](battles::BattleSummary&) {}, BattlesModel::Map, "Kiev", "kiev"},
        {"Windows-1252 bytes", [](battles::BattleSummary& s) { s.map = "K\x80iv \x8A\xE9"; },
         BattlesModel::Map, QString::fromUtf8("K€iv Šé"), QString::fromUtf8("k€iv šé")},
        {"an accented capital", [](battles::BattleSummary& s) { s.host = "\xC9mile"; },
         BattlesModel::Host, QString::fromUtf8("Émile"), QString::fromUtf8("émile")},
        {"a text with no capitals", [](battles::BattleSummary& s) { s.style = "early"; },
         BattlesModel::Style, "early", "early"},
        {"several players of a side",
         [](battles::BattleSummary& s) {
             s.attackers = {"Aldric", "Zo\xEB", "Bo"};
         },
         BattlesModel::Attackers, QString::fromUtf8("Aldric, Zoë, Bo"),
         QString::fromUtf8("aldric, zoë, bo")},
        {"no player on a side", [](battles::BattleSummary& s) { s.defenders.clear(); },
         BattlesModel::Defenders, "", ""},
        {"a date", [](battles::BattleSummary&) {}, BattlesModel::Date, "2004-02-08 09:05:03", ""},
        {"no date", [](battles::BattleSummary& s) { s.date.reset(); }, BattlesModel::Date, "", ""},
        {"a length", [](battles::BattleSummary&) {}, BattlesModel::Lasted, "1:02:03", ""},
        {"a length of days", [](battles::BattleSummary& s) { s.lastedSeconds = 360059; },
         BattlesModel::Lasted, "100:00:59", ""},
        {"no length", [](battles::BattleSummary& s) { s.lastedSeconds.reset(); },
         BattlesModel::Lasted, "", ""},
        {"a file below the folder", [](battles::BattleSummary&) {}, BattlesModel::File, "sub/a.log",
         "sub/a.log"},
        {"a file named in UTF-8", [](battles::BattleSummary& s) { s.file = "/logs/B\xC3\xA9.log"; },
         BattlesModel::File, QString::fromUtf8("Bé.log"), QString::fromUtf8("bé.log")},
        {"a file named in Windows-1252",
         [](battles::BattleSummary& s) { s.file = "/logs/B\xE9.log"; }, BattlesModel::File,
         QString::fromUtf8("Bé.log"), QString::fromUtf8("bé.log")},
        {"a file elsewhere", [](battles::BattleSummary& s) { s.file = "/other/a.log"; },
         BattlesModel::File, "/other/a.log", "/other/a.log"},
    };
    for (const Case& c : cases) {
        battles::BattleSummary summary = Summary();
        c.change(summary);
        BattlesModel model;
        model.setBaseFolder("/logs/");
        std::vector<battles::BattleSummary> batch;
        batch.push_back(std::move(summary));
        model.upsert(std::move(batch));
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.text(0, c.column), c.text) << c.what;
        // Views ask through data() and other code through text(), so the two have to agree.
        EXPECT_EQ(model.index(0, c.column).data().toString(), c.text) << c.what;
        if (!c.key.isEmpty()) {
            // A row holds a reference to its key, not the text itself. The text lies in the
            // model's pools and is looked up by column.
            EXPECT_EQ(model.pools()->keyText(c.column, model.shared(0)->keys[c.column]),
                      c.key.toStdString())
                << c.what;
        }
    }
}

TEST(BattlesModelTest, TheFilterTextHoldsEveryPlayerTheMapAndTheHostWithoutCaseOrAccents) {
    battles::BattleSummary summary = Summary();
    summary.map = "Novgorod";
    summary.host = "H\xF6st";
    battles::PlayerSummary onlooker;
    onlooker.name = "Onl\xF6oker";
    // Without a stance the player is on neither side, so the name can reach the filter text
    // through the list of players alone.
    onlooker.stance = "";
    summary.players.push_back(onlooker);
    BattlesModel::Pools pools;
    std::vector<battles::BattleSummary> batch;
    batch.push_back(std::move(summary));
    // prepare makes rows without a model, so the base folder and the pools that take the shared
    // texts are passed in.
    const auto rows = BattlesModel::prepare(std::move(batch), "/logs/", pools);
    ASSERT_EQ(rows.size(), 1U);
    // The order is attackers, defenders, all players, map and host, one to a line. Aldric and
    // Zaynab come twice, once by side and once as players, and ö is folded to a plain o.
    EXPECT_EQ(rows[0]->search(), "aldric\nzaynab\naldric\nzaynab\nonlooker\nnovgorod\nhost");
}

// Every byte a log's text may hold, among others in one batch, folds in the
// sort keys as the decoded text folds to one case, and in the filter's text
// as the filter folds what is typed.
TEST(BattlesModelTest, EveryByteOfALogsTextsFoldsAsItsCharacterDoes) {
    std::vector<battles::BattleSummary> batch;
    std::vector<QString> shown;
    for (int byte = 0x20; byte < 0x100; ++byte) {
        battles::BattleSummary summary = Summary();
        // Each battle needs a file of its own, or it would replace the one before it and one row
        // would be left.
        summary.file = "/logs/" + std::to_string(byte) + ".log";
        // The byte stands between capitals, so the letters around it have to fold even where the
        // byte itself has no other case.
        summary.map = std::string("Ab") + static_cast<char>(byte) + "Z";
        // The second name makes the side a joined text, which has to fold like the single one.
        summary.attackers = {summary.map, "Q"};
        // With no players listed, the filter text comes down to the sides, the map and the host,
        // which keeps the expected text short.
        summary.players.clear();
        batch.push_back(std::move(summary));
        shown.push_back(QStringLiteral("Ab") +
                        QChar(static_cast<char16_t>(
                            logreading::Windows1252CodePoint(static_cast<unsigned char>(byte)))) +
                        QStringLiteral("Z"));
    }
    BattlesModel model;
    model.setBaseFolder("/logs/");
    model.upsert(std::move(batch));
    // The rows are expected in the order of the batch, so row 0 is byte 0x20 and row r is byte
    // 0x20 + r.
    ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), shown.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString& text = shown[static_cast<std::size_t>(row)];
        const auto key = [&](int column) {
            return model.pools()->keyText(column, model.shared(row)->keys[column]);
        };
        EXPECT_EQ(model.text(row, BattlesModel::Map), text) << row;
        EXPECT_EQ(key(BattlesModel::Map), text.toCaseFolded().toStdString()) << row;
        EXPECT_EQ(key(BattlesModel::Attackers),
                  (text + QStringLiteral(", Q")).toCaseFolded().toStdString())
            << row;
        const std::string search = window::FoldForSearch(text).toStdString();
        EXPECT_EQ(model.searchText(row), search + "\nq\nzaynab\n" + search + "\naldric") << row;
    }
}

// A sort works out the rows' places once; rows that come, change or go
// afterwards still sort where they belong, either way.
TEST(BattlesModelTest, TheSortFollowsRowsThatComeChangeAndGo) {
    BattlesModel model;
    model.setBaseFolder("/logs/");
    window::BattlesFilterModel proxy;
    proxy.setSourceModel(&model);
    // The sort is asked for while the model is still empty, so each row put in below has to find
    // its own place.
    proxy.sort(BattlesModel::Map, Qt::AscendingOrder);
    const auto put = [&](const std::string& file, const std::string& map) {
        battles::BattleSummary summary = Summary();
        summary.file = "/logs/" + file;
        summary.map = map;
        std::vector<battles::BattleSummary> batch;
        batch.push_back(std::move(summary));
        model.upsert(std::move(batch));
    };
    // A proxy row is a place in the sorted order, so it is mapped to the model's row before its
    // file is read. With one-letter files the whole order reads as one word.
    const auto shown = [&] {
        std::string files;
        for (int r = 0; r < proxy.rowCount(); ++r) {
            files += model.text(proxy.mapToSource(proxy.index(r, 0)).row(), BattlesModel::File)
                         .toStdString();
        }
        return files;
    };
    put("a", "Kiev");
    put("b", "akkon");
    put("c", "Zara");
    put("d", "kiev");
    // akkon comes before Kiev although its letter is small, as the keys are folded. Kiev and kiev
    // are equal, so a and d stand in the order of their files.
    EXPECT_EQ(shown(), "badc");
    put("c", "Acre");
    // The same file comes with another map: c leaves the last place as Zara and takes the first as
    // Acre, and the number of rows stays the same.
    EXPECT_EQ(shown(), "cbad");
    put("e", "Bari");
    EXPECT_EQ(shown(), "cbead");
    model.remove({"/logs/b"});
    EXPECT_EQ(shown(), "cead");
    // Ties by file whichever way the column sorts.
    proxy.sort(BattlesModel::Map, Qt::DescendingOrder);
    // Turning the whole order round would give "daec". The equal maps keep a before d, and the
    // rest runs down from Bari to Acre.
    EXPECT_EQ(shown(), "adec");
    put("f", "Zurich");
    EXPECT_EQ(shown(), "fadec");
}

// A sort of all the rows at once (which works out their places) orders
// them as rows sorted in one at a time (compared key by key) stand, by
// every column either way: ties, a log that did not read, no length.
TEST(BattlesModelTest, ASortOfAllTheRowsOrdersThemAsRowsSortedInOneByOne) {
    std::vector<battles::BattleSummary> summaries;
    for (int i = 0; i < 40; ++i) {
        battles::BattleSummary summary = Summary();
        // Names run from a0 to z0 and then from a1 to n1, so a1 arrives 27th but belongs second by
        // file. Ties that were left in order of arrival would show.
        summary.file = "/logs/" + std::string(1, static_cast<char>('a' + i % 26)) +
                       std::to_string(i / 26) + ".log";
        summary.map = i % 3 == 0 ? "Kiev" : (i % 3 == 1 ? "akkon" : "Zara");
        summary.host = "Host " + std::to_string(i % 5);
        summary.date->day = 1 + i % 4;
        summary.valid = i != 7;
        // Rows with no length stand beside rows of length 0, such as i = 4, so the two cannot be
        // mixed up unnoticed.
        if (i % 6 == 0) {
            summary.lastedSeconds.reset();
        } else {
            summary.lastedSeconds = 60 * (i % 4);
        }
        summaries.push_back(summary);
    }
    for (int column = 0; column < BattlesModel::kColumns; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            BattlesModel oneByOne;
            window::BattlesFilterModel sortedIn;
            sortedIn.setSourceModel(&oneByOne);
            // This proxy sorts before any row exists and places rows as they come. The other gets
            // its order after the last row, which makes it sort them all at once.
            sortedIn.sort(column, order);
            BattlesModel all;
            window::BattlesFilterModel sorted;
            sorted.setSourceModel(&all);
            for (const battles::BattleSummary& summary : summaries) {
                oneByOne.upsert(std::vector<battles::BattleSummary>{summary});
                all.upsert(std::vector<battles::BattleSummary>{summary});
            }
            sorted.sort(column, order);
            ASSERT_EQ(sorted.rowCount(), sortedIn.rowCount());
            for (int r = 0; r < sorted.rowCount(); ++r) {
                // Files are unique here, so comparing them compares the rows themselves, even
                // where the sorted column holds equal values.
                EXPECT_EQ(all.file(sorted.mapToSource(sorted.index(r, 0)).row()),
                          oneByOne.file(sortedIn.mapToSource(sortedIn.index(r, 0)).row()))
                    << "column " << column << (order == Qt::AscendingOrder ? " up" : " down")
                    << ", row " << r;
            }
        }
    }
}

TEST(BattlesModelTest, FindFoldsCaseAccentsAndLettersOfTheirOwn) {
    // The marks of ü, ó, ñ and ú can be split off, as Unicode decomposes these letters. Þ, Æ, ß, Ł
    // and Ð have no such decomposition and need replacements of their own, some of them two
    // letters long.
    const std::pair<const char*, const char*> cases[] = {
        {"Müller", "muller"},         {"Þórir", "thorir"},  {"ÆTHELRED", "aethelred"},
        {"Straße", "strasse"},        {"Łukasz", "lukasz"}, {"Ðuro", "duro"},
        {"plain text", "plain text"}, {"Ñandú", "nandu"},
    };
    for (const auto& [text, folded] : cases) {
        EXPECT_EQ(window::FoldForSearch(QString::fromUtf8(text)), QString::fromUtf8(folded))
            << text;
    }
}

// Losses and cost are the same for each unit, so their sums by type follow from the number of
// units.
battles::UnitSummary Unit(const char* type, int men, int kills) {
    battles::UnitSummary unit;
    unit.type = type;
    unit.men = men;
    unit.kills = kills;
    unit.losses = 1;
    unit.cost = 100;
    return unit;
}

// A row keeps its players' figures and its units summed by type, whether
// the log came with its units (read afresh) or with unit totals whose types
// are numbered in a list of the index's own (from the cache): the statistics
// of the rows are those of the summaries.
TEST(BattlesModelTest, ARowGivesBackItsPlayersFiguresAndItsUnitsByType) {
    battles::BattleSummary read = Summary();
    read.file = "/logs/read.log";
    read.players[0].enemyKilled = 12;
    // Spearmen come twice, so the sum by type has something to add: 60 + 60 men and 5 + 1 kills.
    read.players[0].units = {Unit("Spearmen", 60, 5), Unit("Archers", 40, 7),
                             Unit("Spearmen", 60, 1)};
    read.players[1].menKilled = 9;
    read.players[1].units = {Unit("Knights", 20, 30)};
    for (battles::PlayerSummary& player : read.players) {
        // The row drops the list of units, so their number has to stand in a field of its own to
        // be given back.
        player.unitCount = static_cast<std::int32_t>(player.units.size());
    }
    battles::BattleSummary cached = Summary();
    cached.file = "/logs/cached.log";
    cached.players[1].name = "Ottokar";
    cached.unitTotals.types = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"Militia", "Knights", "Peasants"});
    // The first number of a row is a place in the list of types: 1 is Knights and 2 is Peasants.
    // Militia at place 0 is not used, so a number taken for a place in another list would give a
    // wrong name.
    cached.unitTotals.rows = {{1, 2, 40, 11, 3, 500}, {2, 5, 300, 0, 90, 50}};
    const std::vector<battles::BattleSummary> summaries = {read, cached};

    BattlesModel model;
    // The model gets a copy of the batch, as the summaries are needed again for the comparison.
    model.upsert(std::vector<battles::BattleSummary>(summaries));
    ASSERT_EQ(model.rowCount(), 2);
    std::vector<battles::BattleSummary> kept;
    for (int r = 0; r < model.rowCount(); ++r) {
        kept.push_back(model.summary(r));
        EXPECT_EQ(kept.back().file, summaries[static_cast<std::size_t>(r)].file);
        ASSERT_EQ(kept.back().players.size(), 2U);
        EXPECT_TRUE(kept.back().players[0].units.empty());
    }
    EXPECT_EQ(kept[0].players[0].enemyKilled, 12);
    EXPECT_EQ(kept[0].players[0].unitCount, 3);
    EXPECT_EQ(kept[0].players[1].menKilled, 9);
    for (const battles::StatsBy by : {battles::StatsBy::Player, battles::StatsBy::Unit}) {
        // Statistics of the rows have to equal those of the full summaries, though the rows have
        // no single units left.
        EXPECT_EQ(battles::ComputeStats(kept, by), battles::ComputeStats(summaries, by));
    }
    // Spearmen, Archers, Knights and Peasants make four: the Knights of both logs fall together,
    // and Militia, named but without a row, adds nothing.
    EXPECT_EQ(battles::ComputeStats(kept, battles::StatsBy::Unit).units.size(), 4U);
}

// Logs gone from the folder: a few runs of rows go range by range, many
// scattered ones in one reset; either way the rows left are the right ones
// and each is found again by its file.
TEST(BattlesModelTest, RemovedRowsGoByTheRangeOrInOneReset) {
    struct Case {
        const char* what;
        std::vector<int> gone;
        int removals;
        int resets;
    };
    // Files 0 and 1 lie together and 9 apart, which makes two ranges. The last case would need
    // twelve ranges of one row, so a single reset takes their place.
    const Case cases[] = {
        {"one run", {3, 4, 5, 6}, 1, 0},
        {"two runs", {0, 1, 9}, 2, 0},
        {"every other row", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, 0, 1},
    };
    for (const Case& c : cases) {
        BattlesModel model;
        std::vector<battles::BattleSummary> batch;
        for (int i = 0; i < 24; ++i) {
            battles::BattleSummary summary = Summary();
            summary.file = "/logs/" + std::to_string(i) + ".log";
            batch.push_back(std::move(summary));
        }
        model.upsert(std::move(batch));
        // The spies are made after the rows went in, so signals from filling the model are not
        // counted.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        std::vector<std::string> files;
        for (const int i : c.gone) {
            files.push_back("/logs/" + std::to_string(i) + ".log");
        }
        // A file the model does not hold is passed over: it adds no signal and takes no row away.
        files.push_back("/logs/never.log");
        model.remove(files);
        EXPECT_EQ(removed.count(), c.removals) << c.what;
        EXPECT_EQ(reset.count(), c.resets) << c.what;
        ASSERT_EQ(model.rowCount(), 24 - static_cast<int>(c.gone.size())) << c.what;
        for (int i = 0; i < 24; ++i) {
            const std::string file = "/logs/" + std::to_string(i) + ".log";
            const bool kept = std::find(c.gone.begin(), c.gone.end(), i) == c.gone.end();
            // Rows move up when others go, so the lookup by file has to follow. With 3 to 6 gone,
            // 7.log is found at row 3, and a stale place would give another file.
            const int row = model.rowOf(file);
            EXPECT_EQ(row >= 0, kept) << c.what << " " << file;
            if (row >= 0) {
                EXPECT_EQ(model.file(row), file) << c.what;
                EXPECT_EQ(model.summary(row).file, file) << c.what;
            }
        }
    }
}

} // namespace
} // namespace windowtest
