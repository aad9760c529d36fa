// Which logs count, decided from a few bytes of each: the same copies and
// the same disagreements as FindCopies over the whole summaries.
#include "ladder/FirstCopies.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace ladder {
namespace {

using battles::BattleDateTime;
using battles::BattleSummary;
using battles::PlayerSummary;
using battles::UnitSummary;

BattleSummary Duel(std::string file, int hour, int minute = 0) {
    BattleSummary b;
    b.file = std::move(file);
    b.valid = true;
    b.date = BattleDateTime{2024, 3, 1 + hour / 24, hour % 24, minute, 0};
    b.map = "Sussex";
    b.type = "Custom Battle";
    b.style = "Standard";
    b.host = "Alice";
    b.victoryFor = "ATTACKERS";
    b.lastedSeconds = 1513;
    b.attackersFlorins = 5000;
    b.defendersFlorins = 5000;
    for (const char* name : {"Alice", "Bob"}) {
        PlayerSummary& p = b.players.emplace_back();
        p.name = name;
        p.type = "Human";
        p.stance = b.players.size() == 1 ? "Attacker" : "Defender";
        p.won = b.players.size() == 1;
        p.unitCount = 1;
        p.enemyKilled = 10;
        p.menKilled = 5;
        p.units.push_back(UnitSummary{"Spearmen", false, false, 60, 3, 4, 200});
        (b.players.size() == 1 ? b.attackers : b.defenders).push_back(name);
    }
    b.playerCount = 2;
    return b;
}

// The logs given to a counter in `arrival` order, each with its place in
// `logs` as its order.
CopyOutcome Count(std::vector<BattleSummary>& logs, const std::vector<std::size_t>& arrival) {
    CopyCounter counter;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        logs[i].order = i;
    }
    for (const std::size_t i : arrival) {
        counter.add(logs[i]);
    }
    return std::move(counter).finish();
}

void ExpectAsFindCopies(std::vector<BattleSummary> logs, std::uint32_t seed) {
    std::vector<std::size_t> arrival(logs.size());
    for (std::size_t i = 0; i < arrival.size(); ++i) {
        arrival[i] = i;
    }
    std::shuffle(arrival.begin(), arrival.end(), std::mt19937(seed));
    const CopyOutcome outcome = Count(logs, arrival);
    const CopyGroups groups = FindCopies(logs);
    ASSERT_EQ(outcome.copies.size(), logs.size());
    for (std::size_t i = 0; i < logs.size(); ++i) {
        EXPECT_EQ(outcome.copies[i], groups.copies[i]) << logs[i].file << " seed " << seed;
    }
    std::unordered_map<std::string, BattleSummary> read;
    for (const auto& battle : outcome.suspects) {
        for (const CopySuspect& suspect : battle) {
            read.emplace(suspect.file, logs[suspect.order]);
        }
    }
    EXPECT_EQ(SuspectDisagreements(outcome, read), groups.disagreements) << "seed " << seed;
}

// Folders that sort otherwise with their separators than without ("a-b/"
// before "a/", but "a" before "a-b"), a log at the top and one at the
// root, clocks apart by up to 20 hours, and copies that differ in every
// figure the rule leaves aside, or in their units.
TEST(CopyCounterTest, CountsAndDisagreesAsFindCopiesOverAPool) {
    const std::vector<std::string> folders = {"clan/a/", "clan/a-b/", "clan/a/b/",
                                              "",        "/",         "clan/"};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % n); };
        std::vector<BattleSummary> logs;
        for (int battle = 0; battle < 12; ++battle) {
            const int copies = 1 + pick(4);
            const int hour = pick(60);
            for (int c = 0; c < copies; ++c) {
                BattleSummary b = Duel(folders[pick(static_cast<int>(folders.size()))] +
                                           std::to_string(pick(5)) + ".log",
                                       hour + pick(21), pick(60));
                b.players[1].enemyKilled = battle % 4; // a few battles alike but for the time
                switch (pick(9)) {
                case 0:
                    b.attackersFlorins = 4000;
                    break;
                case 1:
                    b.players[0].enemyCaptured = 2;
                    break;
                case 2:
                    b.players[1].menRouted = 7;
                    break;
                case 3:
                    b.players[1].generalsRank = 3;
                    break;
                case 4:
                    b.players[0].florinsSpent = 4999;
                    break;
                case 5:
                    b.players[0].units[0].kills = 9;
                    break;
                case 6:
                    b.players[1].units.clear();
                    break; // as a list of figures only holds
                case 7:
                    b.players[1].type = "AI";
                    break; // not counted
                default:
                    break;
                }
                if (std::none_of(logs.begin(), logs.end(),
                                 [&](const BattleSummary& l) { return l.file == b.file; })) {
                    logs.push_back(std::move(b));
                }
            }
        }
        ExpectAsFindCopies(std::move(logs), seed);
    }
}

TEST(CopyCounterTest, TheFirstCopyInPathOrderCountsWhateverTheFolderNamesSeparatorsSortAs) {
    std::vector<BattleSummary> logs{Duel("clan/a-b/1.log", 20), Duel("clan/a/1.log", 22),
                                    Duel("clan/a/b/1.log", 21)};
    const CopyOutcome outcome = Count(logs, {0, 1, 2});
    EXPECT_EQ(outcome.copies, (std::vector<std::uint32_t>{0, 3, 0}));
    EXPECT_TRUE(outcome.suspects.empty());
}

// A first reading without units (statistics from the cache) finds no
// disagreement in them, as the summaries it had would not.
TEST(CopyCounterTest, UnitsDifferOnlyWhereTheFirstReadingHeldThem) {
    std::vector<BattleSummary> logs{Duel("m/a.log", 20), Duel("m/b.log", 21)};
    logs[1].players[0].units[0].kills = 9;
    std::vector<BattleSummary> withoutUnits = logs;
    for (auto& log : withoutUnits) {
        for (auto& p : log.players) {
            p.units.clear();
        }
    }
    EXPECT_TRUE(Count(withoutUnits, {1, 0}).suspects.empty());

    const CopyOutcome outcome = Count(logs, {1, 0});
    ASSERT_EQ(outcome.suspects.size(), 1U);
    std::unordered_map<std::string, BattleSummary> read{{"m/a.log", logs[0]}, {"m/b.log", logs[1]}};
    const std::vector<Disagreement> found = SuspectDisagreements(outcome, read);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].fields, (std::vector<std::string>{"Alice: units"}));
    EXPECT_EQ(found[0].files, (std::vector<std::string>{"m/a.log", "m/b.log"}));
}

// The second reading's check: a log is the one first read while its name,
// size and modification time stay, whatever the reading asks for of it.
TEST(CopyCounterTest, TheStampChangesWithTheLogsNameSizeAndTime) {
    BattleSummary log = Duel("m/a.log", 20);
    log.size = 4000;
    log.modified = 1'000'000'000;
    struct Case {
        const char* what;
        void (*change)(BattleSummary&);
        bool changes;
    };
    const Case cases[] = {
        {"its units", [](BattleSummary& b) { b.players[0].units.clear(); }, false},
        {"its players", [](BattleSummary& b) { b.players.clear(); }, false},
        {"its order", [](BattleSummary& b) { b.order = 7; }, false},
        {"its name", [](BattleSummary& b) { b.file = "m/b.log"; }, true},
        {"its size", [](BattleSummary& b) { ++b.size; }, true},
        {"its time", [](BattleSummary& b) { ++b.modified; }, true},
    };
    for (const Case& c : cases) {
        BattleSummary changed = log;
        c.change(changed);
        EXPECT_EQ(CopyStamp(changed) != CopyStamp(log), c.changes) << c.what;
    }
}

TEST(CopyCounterTest, ALogGivenTwiceIsRefused) {
    CopyCounter counter;
    const BattleSummary log = Duel("m/a.log", 20);
    counter.add(log);
    EXPECT_THROW(counter.add(log), std::logic_error);
}

} // namespace
} // namespace ladder
