// battlelog report, run in-process: which battles get pages, and the exit
// statuses of a site that cannot or may not be written.
#include "ActingErr.h"
#include "Commands.h"
#include "LogBuilder.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives "" rather
// than an error, so a caller that must have the page checks for that itself.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on one character after the last match, not behind it, so overlapping matches
// count too: "aa" in "aaa" gives 2.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// Counts the entries directly in `folder`, files and folders alike and names with a leading dot
// included, but nothing deeper. The iterator throws for a missing folder, so a site that was not
// written fails the calling test here.
std::size_t Files(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The command's status, with a cache of the test's own.
int Report(std::vector<std::string> args) {
    // Static, so that all calls in the process share one cache folder, which stays until the
    // process ends. The calls without --no-cache get a cache path in there.
    static const testsupport::TempDir cache;
    // The views point into `args`, which is held by value and so lives until the command has
    // returned.
    const std::vector<std::string_view> views(args.begin(), args.end());
    // What the command prints is dropped with these streams. A test that needs the messages builds
    // its own CommandIo, as the last one here does.
    cli::StringStream out;
    cli::StringStream err;
    cli::CommandIo io(out, err);
    io.cacheFile = cache / "battles.sqlite";
    return cli::RunReport(io, views);
}

// Date and time are what tells one battle from another here; players and sides keep the defaults
// of testlog::Log. The date is day/month/year: "12/03/2003" at 21:14 shows up as 2003-03-12-2114
// in a page's name.
testlog::Log Battle(std::string date, std::string time) {
    testlog::Log log;
    log.date = std::move(date);
    log.time = std::move(time);
    log.victoryFor = "DEFENDERS";
    return log;
}

// A clan's pooled folder: Alice's and Bob's copies of one battle (their
// clocks two hours apart), a rematch the next day, and a battle against the
// computer.
void WritePool(const testsupport::TempDir& dir) {
    fs::create_directories(dir.path() / "pool/alice");
    fs::create_directories(dir.path() / "pool/bob");
    dir.write("pool/alice/1.log", testlog::Text(Battle("12/03/2003", "21:14:00")));
    dir.write("pool/bob/1.log", testlog::Text(Battle("12/03/2003", "23:14:00")));
    dir.write("pool/bob/2.log", testlog::Text(Battle("13/03/2003", "21:00:00")));
    testlog::Log computer = Battle("14/03/2003", "20:00:00");
    // One computer player is enough to leave the battle out. Of the four logs written here two
    // battles get pages: Alice's and Bob's copies count once, the rematch once, this one not at
    // all.
    computer.players[1].type = "AI";
    dir.write("pool/bob/3.log", testlog::Text(computer));
}

TEST(ReportCommandTest, EachBattleOnceAndAPageForEachPlayer) {
    testsupport::TempDir dir;
    WritePool(dir);
    const std::string site = dir / "site";
    // The logs lie one level below the folder named, in pool/alice and pool/bob, hence the -r. The
    // partners test, with its logs in the pool itself, does without.
    ASSERT_EQ(Report({"--html", site, "-r", "--no-cache", "--title", "Us", dir / "pool"}), 0);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
    EXPECT_EQ(Files(dir.path() / "site/players"), 2U);
    const std::string index = Read(dir.path() / "site/index.html");
    // Each battle listed has one row that opens with its date cell, so this number has to agree
    // with the number of battle pages.
    EXPECT_EQ(Count(index, "<tr><td class=\"date\""), 2U);
    EXPECT_NE(index.find("<title>Us</title>"), std::string::npos);
    // Again, over the first site.
    ASSERT_EQ(Report({"--html", site, "-r", "--no-cache", dir / "pool"}), 0);
    // Still two: the second run takes the place of the first site instead of adding its pages to
    // it.
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
}

// The texts of the table `id` of a page, its cells' texts joined by "|" and
// its rows by "/".
std::string TableText(const std::string& page, const std::string& id) {
    // The three searches can run before any check, because find started at npos gives npos again.
    // A missing table therefore makes all of them fail and ends in the text below, which shows up
    // readably in a failed comparison.
    const auto from = page.find("<table id=\"" + id + "\"");
    const auto body = page.find("<tbody>", from);
    const auto end = page.find("</tbody>", body);
    if (from == std::string::npos || body == std::string::npos || end == std::string::npos) {
        return "(no table " + id + ")";
    }
    std::string text;
    bool inTag = false;
    // The 7 steps over "<tbody>" itself, so the heading row, which is outside the body, is not in
    // the result.
    for (std::size_t i = body + 7; i < end; ++i) {
        const char c = page[i];
        if (c == '<') {
            inTag = true;
            // Five characters are enough to tell the tags apart, and the minimum keeps the view
            // from reaching past the table's body.
            const std::string_view tag(page.data() + i, std::min<std::size_t>(5, end - i));
            if (tag.starts_with("</tr")) {
                text += '/';
            } else if (tag.starts_with("<td") || tag.starts_with("<th")) {
                // A "|" goes before each cell but the first of a row, which is known by the text
                // being empty or ending in the "/" of the row before. So a row with the cells Bob
                // and 2 becomes "Bob|2/".
                text += text.empty() || text.back() == '/' ? "" : "|";
            }
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag && c != '\n') {
            // Text outside the tags is taken as the page has it, character references included.
            // Line breaks are dropped, so the layout of the HTML does not matter to the expected
            // strings.
            text += c;
        }
    }
    return text;
}

// A player's partners and opponents in each battle, and his record with and
// against each player, come from the battles' sides.
TEST(ReportCommandTest, APlayersPageNamesHisPartnersAndOpponents) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "pool");
    const auto player = [](std::string name, std::string stance) {
        testlog::Player p;
        p.name = std::move(name);
        p.stance = std::move(stance);
        return p;
    };
    testlog::Log first = Battle("12/03/2003", "21:00:00");
    // The sides are given twice, in the log's lists and in each player's stance, and the two are
    // kept in step here.
    first.attackers = "Alice, Carol";
    first.defenders = "Bob, Dave";
    first.players = {player("Alice", "Attacker"), player("Bob", "Defender"),
                     player("Carol", "Attacker"), player("Dave", "Defender")};
    testlog::Log second = Battle("13/03/2003", "21:00:00");
    // Battle() lets the defenders win. Alice attacks both times, so this makes her lose the first
    // battle and win the second. Dave changes from her opponent to her partner between them.
    second.victoryFor = "ATTACKERS";
    second.attackers = "Dave, Alice";
    second.defenders = "Bob";
    second.players = {player("Dave", "Attacker"), player("Alice", "Attacker"),
                      player("Bob", "Defender")};
    dir.write("pool/1.log", testlog::Text(first));
    dir.write("pool/2.log", testlog::Text(second));
    ASSERT_EQ(Report({"--html", dir / "site", "--no-cache", dir / "pool"}), 0);
    std::string alice;
    // The page's name goes on after "alice-" with a part not known here, so it is looked up by its
    // beginning. If there is no such page `alice` stays empty and the assertion below stops the
    // test.
    for (const auto& page : fs::directory_iterator(dir.path() / "site/players")) {
        if (page.path().filename().string().starts_with("alice-")) {
            alice = Read(page.path());
        }
    }
    ASSERT_FALSE(alice.empty());
    const std::string history = TableText(alice, "history");
    EXPECT_NE(history.find("|Attacker|won|Dave|Bob|"), std::string::npos) << history;
    EXPECT_NE(history.find("|Attacker|lost|Carol|Bob, Dave|"), std::string::npos) << history;
    // The won battle is that of 13 March and the lost one that of 12 March, so "won" has to come
    // first.
    EXPECT_LT(history.find("|won|"), history.find("|lost|")) << "newest first: " << history;
    // The columns are name, battles, won, lost and percentage won, all from Alice's side. She met
    // Bob twice, winning once, which gives 50.0, and Dave once, in the battle she lost. Dave is in
    // both tables, each time with only the battles that belong there.
    EXPECT_EQ(TableText(alice, "opponents"), "Bob|2|1|1|50.0/Dave|1|0|1|0.0/");
    EXPECT_EQ(TableText(alice, "partners"), "Carol|1|0|1|0.0/Dave|1|1|0|100.0/");
}

TEST(ReportCommandTest, AFoldedNameIsOnePlayerWithOnePageUnderHisNewName) {
    testsupport::TempDir dir;
    WritePool(dir);
    testlog::Log renamed = Battle("15/03/2003", "21:00:00");
    // The name is changed in the player's entry and in the list of defenders, so that the log
    // agrees with itself.
    renamed.players[1].name = "Robert";
    renamed.defenders = "Robert";
    dir.write("pool/bob/4.log", testlog::Text(renamed));
    // A line with # is a remark; the other reads old name = new name. It folds the Bob of the
    // earlier logs into the Robert of the one above.
    dir.write("names.txt", "# Bob took his full name\nBob = Robert\n");
    ASSERT_EQ(Report({"--html", dir / "site", "-r", "--no-cache", "--names", dir / "names.txt",
                      dir / "pool"}),
              0);
    // Alice and Robert. Without the folding Bob would have a page of his own, which makes three.
    EXPECT_EQ(Files(dir.path() / "site/players"), 2U);
    const std::string index = Read(dir.path() / "site/index.html");
    EXPECT_EQ(index.find(">Bob</a>"), std::string::npos);
    EXPECT_NE(index.find(">Robert</a></th><td class=\"num\" data-v=\""), std::string::npos);
    // The pool's two battles and the one of 15 March.
    EXPECT_EQ(Files(dir.path() / "site/battles"), 3U);
}

TEST(ReportCommandTest, ASiteIsWrittenWithAnInvalidLogAndTheStatusSaysSo) {
    testsupport::TempDir dir;
    WritePool(dir);
    dir.write("pool/broken.log", "not a battle log\r\n");
    // Status 1 does not mean that there is no site: both battles still have their pages. It tells
    // the caller that some log could not be used.
    EXPECT_EQ(Report({"--html", dir / "site", "-r", "--no-cache", dir / "pool"}), 1);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
}

TEST(ReportCommandTest, WhatMayNotBeWrittenIsRefused) {
    testsupport::TempDir dir;
    WritePool(dir);
    fs::create_directory(dir.path() / "mine");
    dir.write("mine/notes.txt", "mine");
    // A line without "=" is no pair of names, so this file is refused as --names. It serves as
    // well for the case where the site's folder is a plain file.
    dir.write("names.txt", "Alice\n");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for a command that is refused: a target that is not ours, a bad or missing
    // names file, or arguments left out. The last case is 1, as its arguments are in order and
    // just the logs' folder is not there.
    const Case cases[] = {
        {{"--html", dir / "mine", dir / "pool"}, 2},
        {{"--html", dir / "names.txt", dir / "pool"}, 2},
        {{"--html", dir / "site", "--names", dir / "names.txt", dir / "pool"}, 2},
        {{"--html", dir / "site", "--names", dir / "missing.txt", dir / "pool"}, 2},
        {{dir / "pool"}, 2},
        {{"--html", dir / "site"}, 2},
        {{"--html", dir / "site", "--title"}, 2},
        {{"--html", dir / "site", dir / "missing"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report(c.args), c.status) << c.args.back();
    }
    EXPECT_EQ(Read(dir.path() / "mine/notes.txt"), "mine");
    EXPECT_EQ(Files(dir.path() / "mine"), 1U);
    // The order matters: Files throws for a missing folder, so the pages are counted only if there
    // is an index at all.
    EXPECT_FALSE(fs::exists(dir.path() / "site/index.html") &&
                 Files(dir.path() / "site/battles") > 0);
}

// Once a page cannot be written the site is lost: no later page is tried
// (the message names the first battle's), nothing is put in place and the
// new folder goes.
TEST(ReportCommandTest, AfterAPageFailsToWriteNoMoreAreTriedAndNothingIsPutInPlace) {
    testsupport::TempDir dir;
    WritePool(dir);
    // Written over Bob's copy, so the two logs of the 12 March battle now disagree about the
    // attackers' florins.
    testlog::Log differs = Battle("12/03/2003", "23:14:00");
    differs.attackersFlorins = "4000";
    dir.write("pool/bob/1.log", testlog::Text(differs));
    // Where the pages go: the new folder's "battles", a file now.
    ActingErr err([&] {
        // The new folder lies beside the target under a name whose end is not known here, so it is
        // found by its beginning. A plain file in the place of "battles" makes opening any page
        // below it fail, for root too, which taking away permissions would not.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with(".site.new-")) {
                fs::remove_all(entry.path() / "battles");
                std::ofstream(entry.path() / "battles") << "in the way";
            }
        }
    });
    cli::StringStream out;
    cli::CommandIo io(out, err);
    // This run does keep a cache, in the test's own folder, which is why the count at the end
    // includes it.
    io.cacheFile = dir / "cache.sqlite";
    const std::vector<std::string> args = {"--html", dir / "site", "-r", dir / "pool"};
    const std::vector<std::string_view> views(args.begin(), args.end());
    EXPECT_EQ(cli::RunReport(io, views), 1);
    // The pool has two battles to write. A single message shows that the second page was not tried
    // after the first had failed.
    EXPECT_EQ(Count(err.text_, "battlelog report: "), 1U) << err.text_;
    EXPECT_NE(err.text_.find(": cannot write battles/2003-03-12-2114-"), std::string::npos)
        << err.text_;
    EXPECT_FALSE(fs::exists(dir.path() / "site"));
    EXPECT_EQ(Files(dir.path()), 2U); // pool and the cache
}

} // namespace
