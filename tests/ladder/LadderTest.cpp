// The ladder's rules: which logs count, copies of one battle, names, the
// rating update against figures worked by hand, records and fair sides.
#include "ladder/Ladder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace ladder {
namespace {

using battles::BattleDateTime;
using battles::BattleSummary;
using battles::PlayerSummary;

// A player in short form for Battle(). The order of the fields matters, as the tests fill them by
// position: {"Alice"} is a human attacker with 10 kills and 5 deaths, and {"Alice", "Attacker", 7,
// 3} changes only the last two figures.
struct P {
    std::string name;
    std::string stance = "Attacker";
    std::int64_t kills = 10;
    std::int64_t deaths = 5;
    std::string type = "Human";
};

// All dates fall in March 2024, so the tests tell times apart by day, hour and minute alone.
BattleDateTime At(int day, int hour, int minute = 0) {
    return BattleDateTime{2024, 3, day, hour, minute, 0};
}

// A counted battle between the players given (stance Attacker or Defender).
BattleSummary Battle(std::string file, BattleDateTime date, std::vector<P> players,
                     std::string winner = "ATTACKERS", std::string map = "Sussex") {
    BattleSummary b;
    b.file = std::move(file);
    b.valid = true;
    b.date = date;
    b.map = std::move(map);
    b.type = "Custom Battle";
    b.style = "Standard";
    // The first player given is the host, so `players` must not be empty, and the same players in
    // another order make a battle with another host.
    b.host = players.front().name;
    b.victoryFor = std::move(winner);
    b.lastedSeconds = 1513;
    b.attackersFlorins = 5000;
    b.defendersFlorins = 5000;
    b.players.resize(players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
        const P& p = players[i];
        PlayerSummary& s = b.players[i];
        s.name = p.name;
        s.type = p.type;
        s.stance = p.stance;
        // Worked out from the stance and the winner, so a player's own flag agrees with
        // victoryFor. A test that changes one of them afterwards has to look after the other.
        s.won = battles::StanceWon(p.stance, b.victoryFor);
        s.enemyKilled = p.kills;
        s.menKilled = p.deaths;
        s.unitCount = 4;
        (p.stance == "Attacker" ? b.attackers : b.defenders).push_back(p.name);
    }
    b.playerCount = static_cast<std::int32_t>(b.players.size());
    return b;
}

// Two duels made with the same names and winner are alike in all but file and date, so they are
// copies of one battle when their clocks are close enough. Tests that want separate battles must
// change a figure or move the date.
BattleSummary Duel(std::string file, BattleDateTime date, std::string a = "Alice",
                   std::string d = "Bob", std::string winner = "ATTACKERS") {
    return Battle(std::move(file), date, {{std::move(a)}, {std::move(d), "Defender"}},
                  std::move(winner));
}

// Worked from the paper's formulas by hand (a short calculation apart from
// this code): two new players, the first wins.
TEST(RatingTest, OneAgainstOneMatchesTheHandWorkedFigures) {
    const Rating fresh;
    const RatedBattle r = RateBattle(std::vector{fresh}, std::vector{fresh});
    ASSERT_EQ(r.winners.size(), 1U);
    ASSERT_EQ(r.losers.size(), 1U);
    // Two equal newcomers move by the same amount in opposite directions: the winner gains about
    // 2.635 and the loser gives up as much, so their means still add up to 50. Both deviations
    // shrink alike.
    EXPECT_NEAR(r.winners[0].mu, 27.635389493140497, 1e-9);
    EXPECT_NEAR(r.winners[0].sigma, 8.06590141354368, 1e-9);
    EXPECT_NEAR(r.losers[0].mu, 22.364610506859503, 1e-9);
    EXPECT_NEAR(r.losers[0].sigma, 8.06590141354368, 1e-9);
}

TEST(RatingTest, TwoAgainstThreeMatchesTheHandWorkedFigures) {
    // Within a side the less certain player moves further, nearly in proportion to sigma squared:
    // the winner at 7.5 gains 2.602 and the one at 6.0 gains 1.665, about (7.5 / 6)^2 = 1.56 times
    // as much.
    const std::vector<Rating> winners{{30.0, 6.0}, {22.0, 7.5}};
    const std::vector<Rating> losers{{27.0, 4.0}, {20.0, 8.0}, {25.0, 25.0 / 3.0}};
    const RatedBattle r = RateBattle(winners, losers);
    const Rating expectedWinners[] = {{31.665418896640443, 5.960345285450174},
                                      {24.60203635133736, 7.421740581656547}};
    const Rating expectedLosers[] = {{26.25963537960343, 3.9857118027026304},
                                     {17.039505116618137, 7.8785449584928005},
                                     {21.78768478586286, 8.195892133170966}};
    ASSERT_EQ(r.winners.size(), 2U);
    ASSERT_EQ(r.losers.size(), 3U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.winners[i].mu, expectedWinners[i].mu, 1e-9) << i;
        EXPECT_NEAR(r.winners[i].sigma, expectedWinners[i].sigma, 1e-9) << i;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.losers[i].mu, expectedLosers[i].mu, 1e-9) << i;
        EXPECT_NEAR(r.losers[i].sigma, expectedLosers[i].sigma, 1e-9) << i;
    }
    // A battle needs players on both sides; an empty one is refused with an exception and not
    // rated as a walkover.
    EXPECT_THROW(RateBattle(winners, {}), std::invalid_argument);
}

TEST(RatingTest, WinChanceMatchesTheHandWorkedFigure) {
    const std::vector<Rating> a{{30.0, 6.0}, {22.0, 7.5}};
    const std::vector<Rating> b{{27.0, 4.0}, {20.0, 8.0}};
    // The chance is that of the first side given. The means add up to 52 against 47, which favours
    // `a`, and the variances, 172.25 together, hold the chance down to about 0.64.
    EXPECT_NEAR(WinChance(a, b), 0.6359099212039396, 1e-12);
    // Swapping the sides must give the rest of 1, so neither place is favoured.
    EXPECT_NEAR(WinChance(b, a), 1 - 0.6359099212039396, 1e-12);
    EXPECT_DOUBLE_EQ(WinChance(std::vector{Rating{}}, std::vector{Rating{}}), 0.5);
}

TEST(CountedTest, OnlyValidDatedBattlesOfHumansOnTwoSidesWithAWinnerCount) {
    const BattleSummary good = Duel("a.log", At(1, 20));
    // Checked first, since the cases below prove something only if the battle they spoil would
    // have counted.
    EXPECT_TRUE(IsCounted(good));
    struct Case {
        const char* what;
        void (*spoil)(BattleSummary&);
    };
    const Case cases[] = {
        {"invalid", [](BattleSummary& b) { b.valid = false; }},
        {"no date", [](BattleSummary& b) { b.date.reset(); }},
        {"an AI player", [](BattleSummary& b) { b.players[1].type = "AI"; }},
        {"a type in other case", [](BattleSummary& b) { b.players[1].type = "human"; }},
        {"no winner", [](BattleSummary& b) { b.victoryFor = ""; }},
        {"winner in other case", [](BattleSummary& b) { b.victoryFor = "Attackers"; }},
        {"one side only", [](BattleSummary& b) { b.players[1].stance = "Attacker"; }},
        {"a stance of no side", [](BattleSummary& b) { b.players[1].stance = "Ally"; }},
        {"no players", [](BattleSummary& b) { b.players.clear(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one condition alone is broken at a time.
        BattleSummary b = good;
        c.spoil(b);
        EXPECT_FALSE(IsCounted(b)) << c.what;
    }
}

TEST(CopiesTest, PathOrderIsByFolderThenName) {
    // A folder's own files come before those of its subfolders, whatever the letters: "z.log" in
    // clan precedes everything in clan/b.
    EXPECT_TRUE(PathBefore("clan/z.log", "clan/b/a.log"));
    // Folders are compared before file names, so z.log in folder a comes before a.log in folder b.
    EXPECT_TRUE(PathBefore("clan/a/z.log", "clan/b/a.log"));
    EXPECT_TRUE(PathBefore("clan/b/a.log", "clan/b/b.log"));
    // The order is strict: a path is not before itself, as sorting requires.
    EXPECT_FALSE(PathBefore("clan/b/a.log", "clan/b/a.log"));
    EXPECT_TRUE(PathBefore("x.log", "a/x.log"));
}

// Every human's game writes its own log under its own clock, in each
// member's subfolder: one battle, counted as the first copy in path order,
// with that copy's date.
TEST(CopiesTest, CopiesAcrossSubfoldersAndClocksCountOnce) {
    const std::vector<BattleSummary> logs{
        Duel("clan/carol/x.log", At(1, 11)),       // 9 hours before bob's
        Duel("clan/bob/0005.log", At(1, 20)),      // the one in between
        Duel("clan/alice/battle.log", At(2, 1)),   // 5 hours after bob's, 14 after carol's
        Duel("clan/alice/later.log", At(2, 1, 1)), // 14 hours and a minute after carol's
    };
    const CopyGroups groups = FindCopies(logs);
    // Each entry is the index of the first copy in path order, here alice/battle.log at 2.
    // later.log is only a minute from that one, but carol's log already lies 14 hours before it,
    // and one minute more would stretch the group past its limit, so it stands alone.
    EXPECT_EQ(groups.firstOf, (std::vector<std::size_t>{2, 2, 2, 3}));
    // The size of a group is kept at its first copy's index, with 0 at the other members. A log
    // without copies has 1.
    EXPECT_EQ(groups.copies, (std::vector<std::size_t>{0, 0, 3, 1}));
    EXPECT_TRUE(groups.disagreements.empty());

    const Ladder table = BuildLadder(logs);
    ASSERT_EQ(table.battles.size(), 2U);
    EXPECT_EQ(table.counted, 4U);
    // Copies are the counted logs beyond the first of each battle: 4 logs in 2 battles leave 2.
    EXPECT_EQ(table.copies, 2U);
    EXPECT_EQ(table.battles[0].first, 2U);
    // Every log of the battle as indexes into `logs`, the first copy included, in path order:
    // alice, bob, carol.
    EXPECT_EQ(table.battles[0].copies, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(table.battles[0].date, At(2, 1));
    const PlayerRecord* alice = table.find("Alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->battles, 2);
    EXPECT_EQ(alice->history.at(0).file, "clan/alice/battle.log");
}

// A rematch on the same map by the same players, the same evening, is no
// copy once any figure of the rule differs; nor is one far apart in time.
TEST(CopiesTest, ARematchIsNoCopy) {
    std::vector<BattleSummary> logs{Duel("a/1.log", At(1, 20)), Duel("a/2.log", At(1, 21))};
    // One kill more is enough. The two logs are otherwise alike and only an hour apart, which
    // would have made them copies.
    logs[1].players[0].enemyKilled = 11;
    BattleSummary sameNextWeek = Duel("a/3.log", At(8, 20));
    // This and the next two share the first log's time exactly, so only the host, a unit count or
    // the winner keeps them apart from it.
    BattleSummary otherHost = Duel("b/1.log", At(1, 20));
    otherHost.host = "Bob";
    BattleSummary otherUnits = Duel("c/1.log", At(1, 20));
    otherUnits.players[1].unitCount = 5;
    BattleSummary otherWinner = Duel("d/1.log", At(1, 20), "Alice", "Bob", "DEFENDERS");
    otherWinner.players[0].won = false;
    for (auto* b : {&sameNextWeek, &otherHost, &otherUnits, &otherWinner}) {
        logs.push_back(*b);
    }
    const CopyGroups groups = FindCopies(logs);
    // Each log being its own first copy means that no two were joined, not even among the added
    // ones.
    for (std::size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(groups.firstOf[i], i) << logs[i].file;
    }
    EXPECT_EQ(BuildLadder(logs).battles.size(), logs.size());
}

TEST(CopiesTest, CopiesThatDifferOtherwiseAreOneBattleReportedOnce) {
    std::vector<BattleSummary> logs{Duel("m/b.log", At(1, 20)), Duel("m/a.log", At(1, 22)),
                                    Duel("m/c.log", At(1, 23)), Duel("m/d.log", At(1, 23))};
    // Neither the florins nor the general's rank decides whether logs are copies, so all four stay
    // one battle, and the differences are reported instead.
    logs[0].attackersFlorins = 4000;
    logs[0].players[1].generalsRank = 3;
    logs[2].attackersFlorins = 4000;
    const CopyGroups groups = FindCopies(logs);
    // m/a.log, at index 1, is first in path order, so it holds the count although it was neither
    // given first nor has the earliest clock.
    EXPECT_EQ(groups.copies[1], 4U);
    // One report for the whole battle, not one for each copy that differs.
    ASSERT_EQ(groups.disagreements.size(), 1U);
    // The first copy is named along with those that differ from it. m/d.log agrees with it and is
    // left out.
    EXPECT_EQ(groups.disagreements[0].files,
              (std::vector<std::string>{"m/a.log", "m/b.log", "m/c.log"}));
    // Fields are gathered over the copies without repeats: b and c both differ in the attackers'
    // florins, which are named once.
    EXPECT_EQ(groups.disagreements[0].fields,
              (std::vector<std::string>{"Attackers' Florins", "Bob: General's Rank"}));
    EXPECT_EQ(BuildLadder(logs).battles.size(), 1U);
}

TEST(CopiesTest, LogsThatDoNotCountAreNeverCopies) {
    std::vector<BattleSummary> logs{Duel("a.log", At(1, 20)), Duel("b.log", At(1, 20))};
    // With an AI player neither log counts. The two are still alike in every figure and in time,
    // so only that rule keeps them from being grouped.
    logs[0].players[1].type = "AI";
    logs[1].players[1].type = "AI";
    const CopyGroups groups = FindCopies(logs);
    // A log that does not count still has an entry of 1 for itself, so an entry above 0 does not
    // mean that the log is rated. The ladder below has no battle from either.
    EXPECT_EQ(groups.copies, (std::vector<std::size_t>{1, 1}));
    const Ladder table = BuildLadder(logs);
    EXPECT_TRUE(table.battles.empty());
    EXPECT_TRUE(table.players.empty());
    EXPECT_EQ(table.counted, 0U);
}

TEST(NamesTest, ParsesLinesCommentsChainsAndNamesHoldingEquals) {
    const NameMap names = NameMap::Parse("\xEF\xBB\xBF# clan tags\r\n"
                                         "\n"
                                         "  [DK]Alice = Alice  \r\n"
                                         "=DK=Bob = Bob\n"
                                         "Al=[DK]Alice\n"
                                         "\t# indented comment\n"
                                         "Zo\xC3\xAB = Zoe\n"
                                         "Same = Same\n"
                                         "Alice = Alice\n",
                                         "names.txt");
    // Four entries: [DK]Alice, =DK=Bob, Al and Zoë. Comments and the blank line add nothing, nor
    // do the two lines that give a name itself.
    EXPECT_EQ(names.size(), 4U);
    EXPECT_EQ(names.fold("[DK]Alice"), "Alice");
    // Chains are followed to their end: Al becomes [DK]Alice, which becomes Alice.
    EXPECT_EQ(names.fold("Al"), "Alice");
    // The name holds "=" itself, and the one with spaces around it divides the line.
    // "Al=[DK]Alice" needs no spaces, having only one.
    EXPECT_EQ(names.fold("=DK=Bob"), "Bob");
    EXPECT_EQ(names.fold("Zo\xC3\xAB"), "Zoe");
    // A name not listed comes back unchanged.
    EXPECT_EQ(names.fold("Carol"), "Carol");
    // In a log's own bytes, Windows-1252.
    EXPECT_EQ(names.foldLogName("Zo\xEB"), "Zoe");
    // Read as Windows-1252 these two bytes are two characters and not an ë, so no entry matches
    // and the bytes come back as given.
    EXPECT_EQ(names.foldLogName("Zo\xC3\xAB"), "Zo\xC3\xAB");
}

TEST(NamesTest, ALineThatDoesNotParseNamesTheFileAndLine) {
    struct Case {
        const char* text;
        std::size_t line;
        const char* message;
    };
    const Case cases[] = {
        {"A = B\nno equals here\n", 2, "no \"=\" between the old name and the new one"},
        {"A=B=C\n", 1, "cannot tell"},
        {"# ok\n = B\n", 2, "a name is empty"},
        {"A = \n", 1, "a name is empty"},
        {"A = B\n\nA = C\n", 3, "another name on line 1"},
        {"A = \xFF\n", 1, "not UTF-8"},
        {"A = B\nB = C\nC = A\n", 1, "loop"},
    };
    for (const Case& c : cases) {
        try {
            NameMap::Parse(c.text, "clan/names.txt");
            // Reached only if the text was accepted. The catch takes NamesError alone, so an
            // exception of another type would fail the test too.
            ADD_FAILURE() << c.text;
        } catch (const NamesError& e) {
            EXPECT_EQ(e.file(), "clan/names.txt");
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
            EXPECT_EQ(
                std::string(e.what()).rfind("clan/names.txt:" + std::to_string(c.line) + ": ", 0),
                0U)
                << e.what();
        }
    }
    try {
        NameMap::Read("/nonexistent/names.txt");
        ADD_FAILURE();
    } catch (const NamesError& e) {
        EXPECT_EQ(e.line(), 0U);
        EXPECT_STREQ(e.what(), "/nonexistent/names.txt: no such file");
    }
}

// A player who changed his tag between battles is one player, and copies
// written under both names are one battle.
TEST(NamesTest, FoldedNamesMakeOnePlayerAndOneBattle) {
    const NameMap names = NameMap::Parse("[DK]Alice = Alice\n", "n");
    const std::vector<BattleSummary> logs{Duel("x/1.log", At(1, 20), "[DK]Alice"),
                                          Duel("y/1.log", At(1, 22), "Alice"),
                                          Duel("x/2.log", At(5, 20), "[DK]Alice")};
    const Ladder table = BuildLadder(logs, names);
    ASSERT_EQ(table.players.size(), 2U);
    // The first two logs, two hours apart, become one battle once both names read Alice. The
    // third, four days later, is another.
    EXPECT_EQ(table.battles.size(), 2U);
    const PlayerRecord* alice = table.find("Alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->battles, 2);
    // The ladder knows players by their folded names only, so the old tag finds nobody.
    EXPECT_EQ(table.find("[DK]Alice"), nullptr);
    // Without the map the tagged and the plain name are two players, and Bob is the third.
    EXPECT_EQ(BuildLadder(logs).players.size(), 3U);

    BattleSummary folded = logs[0];
    // Changes the summary in place, in the list of attackers as well as in the players, so that
    // the two keep naming the same people.
    FoldNames(folded, names);
    EXPECT_EQ(folded.players[0].name, "Alice");
    EXPECT_EQ(folded.attackers, (std::vector<std::string>{"Alice"}));
}

TEST(LadderTest, RatesOldestFirstAndKeepsEachPlayersRecord) {
    std::vector<BattleSummary> logs{
        // Given newest first: the ladder rates by date.
        Battle("l/3.log", At(3, 20),
               {{"Alice", "Attacker", 7, 3}, {"Carol", "Attacker"}, {"Bob", "Defender"}},
               "DEFENDERS", "Wales"),
        Duel("l/2.log", At(2, 20), "Bob", "Alice"),
        Duel("l/1.log", At(1, 20), "Alice", "Bob"),
    };
    const Ladder table = BuildLadder(logs);
    ASSERT_EQ(table.battles.size(), 3U);
    // Battles are sorted by date, but `first` still points into the logs as given: the oldest one
    // was given last, at index 2.
    EXPECT_EQ(table.battles[0].first, 2U);
    EXPECT_EQ(table.battles[2].attackers, (std::vector<std::string>{"Alice", "Carol"}));
    EXPECT_FALSE(table.battles[2].attackersWon);

    // The same ratings, step by step.
    const RatedBattle first = RateBattle(std::vector{Rating{}}, std::vector{Rating{}});
    // Bob wins the second battle, so he enters it with his rating as loser of the first, and Alice
    // with hers as winner.
    const RatedBattle second =
        RateBattle(std::vector{first.losers[0]}, std::vector{first.winners[0]});
    // Bob wins again, alone against two. Carol has not played before and starts from a fresh
    // rating beside Alice.
    const RatedBattle third =
        RateBattle(std::vector{second.winners[0]}, std::vector{second.losers[0], Rating{}});
    const PlayerRecord* alice = table.find("Alice");
    const PlayerRecord* bob = table.find("Bob");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    // Compared exactly, which holds only if the ladder rates the same battles with the same
    // players in the same order as the steps above.
    EXPECT_EQ(alice->rating, third.losers[0]);
    EXPECT_EQ(bob->rating, third.winners[0]);
    EXPECT_EQ(table.find("Carol")->rating, third.losers[1]);
    EXPECT_EQ(table.players[0].name, "Bob");
    for (std::size_t i = 0; i < table.players.size(); ++i) {
        EXPECT_EQ(table.players[i].rank, i + 1);
        if (i > 0) {
            // Ranks start at 1 and follow value(), which must not rise from one row to the next.
            EXPECT_GE(table.players[i - 1].rating.value(), table.players[i].rating.value());
        }
    }

    EXPECT_EQ(alice->battles, 3);
    EXPECT_EQ(alice->wins, 1);
    EXPECT_EQ(alice->losses, 2);
    EXPECT_EQ(alice->kills, 10 + 10 + 7);
    EXPECT_EQ(alice->deaths, 5 + 5 + 3);
    EXPECT_EQ(alice->last, At(3, 20));
    ASSERT_EQ(alice->history.size(), 3U);
    const HistoryEntry& h = alice->history[2];
    // An index into the ladder's battles, oldest first, and not into the logs given, where this
    // battle's log is at 0.
    EXPECT_EQ(h.battle, 2U);
    EXPECT_EQ(h.file, "l/3.log");
    EXPECT_EQ(h.map, "Wales");
    EXPECT_EQ(h.side, "Attacker");
    EXPECT_FALSE(h.won);
    EXPECT_EQ(h.partners, (std::vector<std::string>{"Carol"}));
    EXPECT_EQ(h.opponents, (std::vector<std::string>{"Bob"}));
    // Each entry keeps the rating after its battle, so the last entry holds the player's present
    // rating.
    EXPECT_EQ(h.after, alice->rating);
    EXPECT_EQ(alice->history[1].side, "Defender");
    // Name, battles together, wins, losses, seen from the record's own player: Alice met Bob 3
    // times and won 1. Bob's record below has the same meetings with wins and losses exchanged.
    EXPECT_EQ(alice->opponents, (std::vector<Encounter>{{"Bob", 3, 1, 2}}));
    EXPECT_EQ(alice->partners, (std::vector<Encounter>{{"Carol", 1, 0, 1}}));
    EXPECT_EQ(bob->opponents, (std::vector<Encounter>{{"Alice", 3, 2, 1}, {"Carol", 1, 1, 0}}));
}

TEST(LadderTest, FiltersByDayAndLeavesOutABattleWithANameTwice) {
    std::vector<BattleSummary> logs{Duel("1.log", At(1, 23, 59)), Duel("2.log", At(2, 0)),
                                    Duel("3.log", At(3, 23, 59)), Duel("4.log", At(4, 0)),
                                    Duel("5.log", At(2, 12), "Alice", "Alice")};
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // Without this 1.log and 2.log, a minute apart across midnight, would be one battle, and
        // the filter's edge could not be seen.
        logs[i].players[0].enemyKilled = static_cast<std::int64_t>(i); // no copies
    }
    Filters f;
    // Both days are included whole: 2.log at midnight on the 2nd and 3.log at 23:59 on the 3rd
    // stay, while the logs a minute outside fall away. 5.log lies within the days but has Alice on
    // both sides.
    f.since = Day{2024, 3, 2};
    f.until = Day{2024, 3, 3};
    const Ladder table = BuildLadder(logs, {}, f);
    ASSERT_EQ(table.battles.size(), 2U);
    EXPECT_EQ(table.battles[0].first, 1U);
    EXPECT_EQ(table.battles[1].first, 2U);
    // A history counts battles within the filtered ladder, so the entry says 1 for 3.log although
    // that log is at index 2.
    EXPECT_EQ(table.find("Alice")->history.at(1).battle, 1U);
}

// A battle's players and records by name, so that ladders built from logs
// given in other orders compare.
std::vector<std::string> Files(const Ladder& table, std::span<const BattleSummary> logs) {
    std::vector<std::string> files;
    for (const LadderBattle& b : table.battles) {
        // Indexes change with the order of the logs and file names do not. `logs` must therefore
        // be the very list, in the same order, that the table's indexes refer to.
        std::string line = logs[b.first].file + " <-";
        for (const std::size_t copy : b.copies) {
            line += " " + logs[copy].file;
        }
        files.push_back(line + " " + b.file + " " + b.map);
    }
    return files;
}

// A clan's logs of a few weeks: copies, a battle of three, one against
// the AI and one against himself, as the builder tests take them.
std::vector<BattleSummary> BuilderLogs() {
    // The tests below use these positions: 0 to 2 are one battle, 3 is a battle of its own a
    // minute too late to join it, 4 has three players, 5 is against the AI, 6 is Bob against
    // himself, and 7 brings Carol back.
    std::vector<BattleSummary> logs{
        Duel("clan/carol/x.log", At(1, 11)),
        Duel("clan/bob/0005.log", At(1, 20)),
        Duel("clan/alice/battle.log", At(2, 1)),
        Duel("clan/alice/later.log", At(2, 1, 1)),
        Battle("clan/bob/3.log", At(3, 20),
               {{"Alice", "Attacker", 7, 3}, {"Carol", "Attacker"}, {"Bob", "Defender"}},
               "DEFENDERS", "Wales"),
        Duel("clan/bob/ai.log", At(4, 20)),
        Duel("clan/bob/self.log", At(5, 20), "Bob", "Bob"),
        Duel("clan/carol/2.log", At(6, 20), "Carol", "Bob")};
    // Makes bob's copy of the first battle differ from the others in a figure that does not decide
    // copies, so there is a disagreement to compare as well.
    logs[1].attackersFlorins = 4000;
    logs[5].players[1].type = "AI";
    return logs;
}

// The builder folds logs in one at a time, from summaries or from a
// caller's own facts, in whatever order they come: the ladder is the same.
TEST(BuilderTest, GivesTheSameLadderInAnyOrderFromSummariesOrFacts) {
    std::vector<BattleSummary> logs = BuilderLogs();
    const NameMap names = NameMap::Parse("Carol = Caroline\n", "n");
    const Ladder expected = BuildLadder(logs, names);
    ASSERT_EQ(expected.battles.size(), 4U);
    ASSERT_EQ(expected.disagreements.size(), 1U);

    std::vector<BattleSummary> reversed(logs.rbegin(), logs.rend());
    LadderBuilder builder(names);
    // One vector serves every call, so the builder must have taken what it needs of a log by the
    // time add() returns.
    std::vector<PlayerFacts> players;
    for (const BattleSummary& b : reversed) {
        builder.add(FactsOf(b, players));
    }
    EXPECT_EQ(builder.added(), logs.size());
    // All but the log with the AI player. Bob against himself is counted here although no battle
    // comes of it, which is why 7 counted logs with 2 further copies give only 4 battles.
    EXPECT_EQ(builder.counted(), 7U);
    // finish() is called on an rvalue and uses the builder up, so added() and counted() are read
    // before it.
    const Ladder table = std::move(builder).finish();
    // Each table is read with its own list of logs, since the same battle has different indexes in
    // the two.
    EXPECT_EQ(Files(table, reversed), Files(expected, logs));
    EXPECT_EQ(table.disagreements, expected.disagreements);
    EXPECT_EQ(table.counted, expected.counted);
    EXPECT_EQ(table.copies, expected.copies);
    ASSERT_EQ(table.players.size(), expected.players.size());
    for (std::size_t i = 0; i < table.players.size(); ++i) {
        const PlayerRecord& a = table.players[i];
        const PlayerRecord& e = expected.players[i];
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.rating, e.rating);
        EXPECT_EQ(a.kills, e.kills);
        EXPECT_EQ(a.opponents, e.opponents);
        EXPECT_EQ(a.partners, e.partners);
        ASSERT_EQ(a.history.size(), e.history.size());
        for (std::size_t k = 0; k < a.history.size(); ++k) {
            EXPECT_EQ(a.history[k].file, e.history[k].file);
            EXPECT_EQ(a.history[k].battle, e.history[k].battle);
            EXPECT_EQ(a.history[k].partners, e.history[k].partners);
            // Ratings depend on the order of the battles, so equal ones after each battle show
            // that the order of arrival had no effect at any step.
            EXPECT_EQ(a.history[k].after, e.history[k].after);
        }
    }
    EXPECT_NE(table.find("Caroline"), nullptr);
    EXPECT_EQ(table.battles.back().type, "Custom Battle");
    EXPECT_EQ(table.battles.back().lastedSeconds, 1513);
}

// A builder keeps its logs: the ladder of some of them is the ladder of
// those alone, whichever they are, and a player's whole record comes
// apart from a ladder of ratings alone.
TEST(BuilderTest, TheLadderOfSomeLogsIsTheLadderOfThoseAlone) {
    std::vector<BattleSummary> logs = BuilderLogs();
    const NameMap names = NameMap::Parse("Carol = Caroline\n", "n");
    LadderBuilder builder(names);
    for (const BattleSummary& b : logs) {
        builder.add(b);
    }
    const std::vector<std::vector<std::size_t>> cases{
        {0, 1, 2, 3, 4, 5, 6, 7}, // all, in another order below
        {7, 4, 1},                // a battle's first copy without the others
        {3, 2},                   // copies without the first of their battle
        {5, 6},                   // none counts
        {}};
    for (std::vector<std::size_t> chosen : cases) {
        std::vector<BattleSummary> alone;
        for (const std::size_t n : chosen) {
            alone.push_back(logs[n]);
        }
        // Both lists are turned round together, so that position k still means the same log in
        // each.
        std::reverse(chosen.begin(), chosen.end());
        std::reverse(alone.begin(), alone.end());
        const Ladder expected = BuildLadder(alone, names);
        // The numbers chosen are those the logs got by being added, from 0 on.
        const Ladder table = builder.ladderOf(chosen, {});
        const std::string at = "of " + std::to_string(chosen.size()) + " logs";
        // The builder's ladder keeps those numbers in its battles, so it is read with all the
        // logs, while the expected one refers to the short list.
        EXPECT_EQ(Files(table, logs), Files(expected, alone)) << at;
        EXPECT_EQ(table.disagreements, expected.disagreements) << at;
        EXPECT_EQ(table.counted, expected.counted) << at;
        EXPECT_EQ(table.copies, expected.copies) << at;

        // Ratings and totals alone: history, battles and encounters are left out, and the figures
        // compared below must not change for it.
        LadderOptions light;
        light.withHistory = false;
        light.withBattles = false;
        light.withEncounters = false;
        const Ladder ratings = builder.ladderOf(chosen, light);
        EXPECT_TRUE(ratings.battles.empty()) << at;
        ASSERT_EQ(table.players.size(), expected.players.size()) << at;
        ASSERT_EQ(ratings.players.size(), expected.players.size()) << at;
        for (std::size_t i = 0; i < expected.players.size(); ++i) {
            const PlayerRecord& e = expected.players[i];
            for (const PlayerRecord* a : {&table.players[i], &ratings.players[i]}) {
                EXPECT_EQ(a->name, e.name) << at;
                EXPECT_EQ(a->rank, e.rank) << at;
                EXPECT_EQ(a->rating, e.rating) << at;
                EXPECT_EQ(a->wins, e.wins) << at;
                EXPECT_EQ(a->losses, e.losses) << at;
                EXPECT_EQ(a->deaths, e.deaths) << at;
                EXPECT_EQ(a->last, e.last) << at;
            }
            EXPECT_TRUE(ratings.players[i].history.empty()) << at;
            EXPECT_TRUE(ratings.players[i].opponents.empty()) << at;
            const std::optional<PlayerRecord> whole = builder.recordOf(chosen, e.name);
            ASSERT_TRUE(whole) << at;
            // The same beside ratings alone, in one ladder.
            LadderOptions his = light;
            his.withHistory = true;
            // Limits the history to this one player. His partners and opponents come with it
            // although withEncounters is still false.
            his.historyOf = e.name;
            const Ladder besides = builder.ladderOf(chosen, his);
            ASSERT_EQ(besides.players.size(), expected.players.size()) << at;
            for (const PlayerRecord& other : besides.players) {
                // Everyone else's opponents must be empty. For the named player both sides of the
                // comparison come down to whether he has any opponents.
                EXPECT_EQ(other.opponents.empty(), other.name != e.name || e.opponents.empty());
            }
            // Three ways to one whole record: the full ladder, recordOf(), and the light ladder
            // with a history for one name. Each must number the battles as the full ladder does.
            for (const PlayerRecord* a : {&table.players[i], &*whole, &besides.players[i]}) {
                EXPECT_EQ(a->opponents, e.opponents) << at;
                EXPECT_EQ(a->partners, e.partners) << at;
                ASSERT_EQ(a->history.size(), e.history.size()) << at;
                for (std::size_t k = 0; k < e.history.size(); ++k) {
                    EXPECT_EQ(a->history[k].file, e.history[k].file) << at;
                    EXPECT_EQ(a->history[k].battle, e.history[k].battle) << at;
                    EXPECT_EQ(a->history[k].opponents, e.history[k].opponents) << at;
                    EXPECT_EQ(a->history[k].after, e.history[k].after) << at;
                }
            }
        }
    }
    EXPECT_FALSE(builder.recordOf(std::vector<std::size_t>{0, 1}, "Nobody"));
    EXPECT_FALSE(builder.recordOf(std::vector<std::size_t>{5}, "Alice")); // not counted there
    // Eight logs were added, numbered 0 to 7, so 8 is the first number past them and is refused.
    EXPECT_THROW(builder.ladderOf(std::vector<std::size_t>{8}, {}), std::out_of_range);
}

// Figures are packed small: the largest and smallest whole numbers, and a
// figure missing, come back as they went in.
TEST(BuilderTest, FiguresAtTheirLimitsComeBackAsGiven) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    // One above the type's own minimum, so that the two limits are the same distance from zero.
    constexpr std::int64_t kLeast = -kMost;
    std::vector<BattleSummary> logs{Duel("a/1.log", At(1, 20)), Duel("b/1.log", At(1, 21)),
                                    Duel("c/1.log", At(1, 22))};
    for (auto& b : logs) {
        b.players[0].enemyKilled = kMost;
        b.players[0].menKilled = kLeast;
        // A figure missing is not a figure of 0, but a player's total takes it as nothing, hence
        // Bob's 0 kills below.
        b.players[1].enemyKilled = std::nullopt;
        b.defendersFlorins = kLeast;
    }
    // The rank is the largest number in one copy, the smallest in another and missing in the
    // first, so packing must keep all three apart for it to be reported.
    logs[1].players[1].generalsRank = kMost;
    logs[2].players[1].generalsRank = kLeast;
    // A 0 beside a missing figure is a disagreement, so "missing" cannot be stored as 0.
    logs[1].players[0].enemyCaptured = 0; // none in the others
    battles::UnitSummary knights;
    knights.type = "Knights";
    // One unit of Knights in the first copy and two in the third. The second copy lists no units
    // at all.
    logs[0].players[1].units = {knights};
    logs[2].players[1].units = {knights, knights};

    const Ladder table = BuildLadder(logs);
    ASSERT_EQ(table.battles.size(), 1U);
    // All three logs hold this number, but the battle is counted once. Adding up the copies as
    // well would go past the type's limit.
    EXPECT_EQ(table.find("Alice")->kills, kMost);
    EXPECT_EQ(table.find("Alice")->deaths, kLeast);
    EXPECT_EQ(table.find("Bob")->kills, 0);
    ASSERT_EQ(table.disagreements.size(), 1U);
    EXPECT_EQ(table.disagreements[0].files,
              (std::vector<std::string>{"a/1.log", "b/1.log", "c/1.log"}));
    EXPECT_EQ(table.disagreements[0].fields,
              (std::vector<std::string>{"Bob: General's Rank", "Alice: Total Enemy Captured",
                                        "Bob: units"}));

    // A builder given no units tells none apart.
    LadderBuilder builder;
    for (const auto& b : logs) {
        builder.add(b);
    }
    // The same logs through a plain builder: the figures are still reported, but "Bob: units" is
    // gone from the list.
    EXPECT_EQ(std::move(builder).finish().disagreements[0].fields,
              (std::vector<std::string>{"Bob: General's Rank", "Alice: Total Enemy Captured"}));
}

TEST(LadderTest, ReadsDays) {
    // 2024 is a leap year and 2023 is not, so the same day is accepted here and refused below. The
    // other refusals are for the range of the month, the fixed count of digits, the dashes and
    // anything left over.
    EXPECT_EQ(ReadDay("2024-02-29"), (Day{2024, 2, 29}));
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "24-01-01",
                            "2024-01-01x", "2024/01/01", ""}) {
        EXPECT_FALSE(ReadDay(bad)) << bad;
    }
}

TEST(LadderTest, NearestNamesAndUnitsOfFullSummaries) {
    std::vector<BattleSummary> logs{Duel("1.log", At(1, 20), "Alexander", "Bob"),
                                    Duel("2.log", At(2, 20), "Alice", "Robert")};
    battles::UnitSummary knights;
    knights.type = "Knights";
    knights.kills = 12;
    knights.losses = 3;
    knights.cost = 600;
    battles::UnitSummary archers = knights;
    archers.type = "Archers";
    logs[1].players[0].units = {knights, archers, knights};
    const Ladder table = BuildLadder(logs);
    // The lower-case "alise" finds "Alice", so neither case nor one wrong letter prevents it.
    // Alexander begins with the same two letters and still comes after Bob, so a shared beginning
    // is not what decides.
    EXPECT_EQ(table.nearest("alise", 2), (std::vector<std::string>{"Alice", "Bob"}));
    // Type, count, kills, losses, cost. The two units of Knights become one row with sums, 2 x 12
    // kills and 2 x 600 florins, and the row of Archers stays as it was.
    const std::vector<UnitRow> expected{{"Knights", 2, 24, 6, 1200}, {"Archers", 1, 12, 3, 600}};
    EXPECT_EQ(table.find("Alice")->units, expected);
    // Summing straight from the summaries must give the rows that the ladder's record holds.
    EXPECT_EQ(SumUnits(logs, "Alice"), expected);
    EXPECT_TRUE(table.find("Alexander")->units.empty());
}

// Every split by brute force: all subsets, each split once, its chance
// worked from the formula directly.
TEST(BalanceTest, MatchesABruteForceSearch) {
    Ladder table;
    const std::vector<std::string> known{"A", "B", "C", "D", "E", "F", "G"};
    for (std::size_t i = 0; i < known.size(); ++i) {
        PlayerRecord r;
        r.name = known[i];
        // i * i % 7 runs 0, 1, 4, 2, 2, 4, 1, so several means are equal, while sigma climbs from
        // 2.0 to 7.4 and keeps the players distinct.
        r.rating =
            Rating{18.0 + 2.7 * static_cast<double>(i * i % 7), 2.0 + 0.9 * static_cast<double>(i)};
        table.players.push_back(r);
    }
    const auto rating = [&](const std::string& name) { return table.ratingOf(name); };
    for (std::size_t n : {2U, 3U, 5U, 6U, 7U, 8U}) {
        std::vector<std::string> names(known.begin(), known.begin() + std::min(n, known.size()));
        // Only seven players are known, so the eighth is one the table has never seen, whose
        // rating must come from ratingOf() all the same.
        if (n == 8) {
            names.push_back("New player");
        }
        const std::vector<Split> splits = Balance(table, names);
        std::set<std::set<std::string>> seen;
        double best = 1;
        // Bit i of the mask puts names[i] on side `a`, so the loop meets every division twice,
        // once with the sides exchanged.
        for (std::uint32_t mask = 0; mask < (1U << n); ++mask) {
            std::set<std::string> a;
            std::set<std::string> b;
            double muA = 0, muB = 0, s2A = 0, s2B = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const Rating r = rating(names[i]);
                if ((mask >> i) & 1U) {
                    a.insert(names[i]);
                    muA += r.mu;
                    s2A += r.sigma * r.sigma;
                } else {
                    b.insert(names[i]);
                    muB += r.mu;
                    s2B += r.sigma * r.sigma;
                }
            }
            // The larger less the smaller, since the sizes are unsigned and a negative difference
            // would wrap round to a huge number.
            const std::size_t diff =
                a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
            // Drops sides that differ by more than one player, and a division whose mirror image
            // was already taken. Of 3 players, 6 masks pass the size check and 3 splits remain.
            if (diff > 1 || seen.count(b) != 0) {
                continue;
            }
            seen.insert(a);
            const double x = (muA - muB) / std::sqrt(2 * kBeta * kBeta + s2A + s2B);
            // The distance of side a's chance from an even 0.5, the normal distribution being
            // worked out through erfc. It is the same for a split and its mirror, so skipping one
            // loses nothing.
            best = std::min(best, std::abs(0.5 * std::erfc(-x / std::sqrt(2.0)) - 0.5));
        }
        ASSERT_EQ(splits.size(), seen.size()) << n;
        EXPECT_NEAR(std::abs(splits[0].chance[0] - 0.5), best, 1e-12) << n;
        std::set<std::set<std::string>> got;
        for (std::size_t k = 0; k < splits.size(); ++k) {
            const Split& s = splits[k];
            // The first name given is on the first side of every split, which settles which of two
            // mirror images is returned.
            EXPECT_EQ(s.sides[0].front(), names[0]);
            EXPECT_NEAR(s.chance[0] + s.chance[1], 1.0, 1e-12);
            std::vector<Rating> a, b;
            for (const auto& name : s.sides[0]) {
                a.push_back(rating(name));
            }
            for (const auto& name : s.sides[1]) {
                b.push_back(rating(name));
            }
            EXPECT_NEAR(s.chance[0], WinChance(a, b), 1e-12);
            got.insert(std::set<std::string>(s.sides[0].begin(), s.sides[0].end()));
            if (k > 0) {
                // Splits come fairest first: the distance from 0.5 never falls from one to the
                // next, so the best is at index 0.
                EXPECT_LE(std::abs(splits[k - 1].chance[0] - 0.5), std::abs(s.chance[0] - 0.5));
            }
        }
        // As many different first sides as splits, so none is given twice.
        EXPECT_EQ(got.size(), splits.size());
    }
}

TEST(BalanceTest, RefusesTooFewTooManyAndTwiceGivenNames) {
    const Ladder table;
    EXPECT_THROW(Balance(table, std::vector<std::string>{"A"}), std::invalid_argument);
    EXPECT_THROW(Balance(table, std::vector<std::string>{"A", "B", "A"}), std::invalid_argument);
    std::vector<std::string> many;
    for (int i = 0; i < 17; ++i) {
        many.push_back("P" + std::to_string(i));
    }
    EXPECT_THROW(Balance(table, many), std::invalid_argument);
    // Sixteen names are the most that are accepted.
    many.pop_back();
    const std::vector<Split> splits = Balance(table, many);
    EXPECT_EQ(splits.size(), 6435U); // 16 choose 8, halved
    EXPECT_DOUBLE_EQ(splits[0].chance[0], 0.5);
    // New players alike: the order given decides.
    EXPECT_EQ(splits[0].sides[0],
              (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"}));
}

} // namespace
} // namespace ladder
