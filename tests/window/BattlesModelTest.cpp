// The Battles table's rows as made from summaries: the texts shown, the
// Windows-1252 bytes of the logs and the bytes of file names decoded, the
// sort keys folded to one case and the filter's text.
#include "window/BattlesModel.h"

#include "window/SearchText.h"

#include <QSignalSpy>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>

namespace windowtest {
namespace {

using window::BattlesModel;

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
    struct Case {
        const char* what;
        void (*change)(battles::BattleSummary&);
        int column;
        QString text;
        QString key; // empty: none is kept for the column
    };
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
        const auto row = BattlesModel::prepare(std::move(summary), "/logs/");
        EXPECT_EQ(row->texts[c.column], c.text) << c.what;
        EXPECT_EQ(row->keys[c.column], c.key) << c.what;
    }
}

TEST(BattlesModelTest, TheFilterTextHoldsEveryPlayerTheMapAndTheHostWithoutCaseOrAccents) {
    battles::BattleSummary summary = Summary();
    summary.map = "Novgorod";
    summary.host = "H\xF6st";
    battles::PlayerSummary onlooker;
    onlooker.name = "Onl\xF6oker";
    onlooker.stance = "";
    summary.players.push_back(onlooker);
    const auto row = BattlesModel::prepare(std::move(summary), "/logs/");
    EXPECT_EQ(row->search,
              QString::fromUtf8("aldric\nzaynab\naldric\nzaynab\nonlooker\nnovgorod\nhost"));
}

TEST(BattlesModelTest, FindFoldsCaseAccentsAndLettersOfTheirOwn) {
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
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        std::vector<std::string> files;
        for (const int i : c.gone) {
            files.push_back("/logs/" + std::to_string(i) + ".log");
        }
        files.push_back("/logs/never.log");
        model.remove(files);
        EXPECT_EQ(removed.count(), c.removals) << c.what;
        EXPECT_EQ(reset.count(), c.resets) << c.what;
        ASSERT_EQ(model.rowCount(), 24 - static_cast<int>(c.gone.size())) << c.what;
        for (int i = 0; i < 24; ++i) {
            const std::string file = "/logs/" + std::to_string(i) + ".log";
            const bool kept = std::find(c.gone.begin(), c.gone.end(), i) == c.gone.end();
            const int row = model.rowOf(file);
            EXPECT_EQ(row >= 0, kept) << c.what << " " << file;
            if (row >= 0) {
                EXPECT_EQ(model.summary(row).file, file) << c.what;
            }
        }
    }
}

} // namespace
} // namespace windowtest
