/*
 * Decides which logs count for the ladder and which of them are copies of one battle. The same
 * test serves full summaries and their lighter facts, so both forms of a log get the same answer.
 * FindCopies feeds the summaries to a compact::Logs, which keeps the counted ones and groups them,
 * then turns its answers from places among the kept logs back into places in the caller's list.
 * PathBefore gives files an order by folder first and name second.
 */
#include "Compact.h"
#include "Ladder.h"

#include <string_view>

namespace ladder {
namespace {

using battles::BattleSummary;

// A summary or its facts. (Compared as views: a summary's texts against
// C strings would be measured each time, for every player of every log.)
template <class Log> bool Counted(const Log& battle) {
    using namespace std::string_view_literals;
    const std::string_view victoryFor = battle.victoryFor;
    if (!battle.valid || !battle.date ||
        (victoryFor != "ATTACKERS"sv && victoryFor != "DEFENDERS"sv)) {
        return false;
    }
    bool attacker = false;
    bool defender = false;
    // One player who is not human, or whose stance is neither side, rules out the whole log. An
    // empty list passes the loop but fails the last test, which wants both sides present.
    for (const auto& p : battle.players) {
        if (std::string_view(p.type) != "Human"sv) {
            return false;
        }
        const std::string_view stance = p.stance;
        if (stance == "Attacker"sv) {
            attacker = true;
        } else if (stance == "Defender"sv) {
            defender = true;
        } else {
            return false;
        }
    }
    return attacker && defender;
}

} // namespace

namespace compact {

// The function returned holds only the span, so the array of pointers and the summaries behind it
// must outlive it. Its log numbers are places in `battles`, not among the kept logs.
UnitsDiffer UnitsOf(std::span<const BattleSummary* const> battles) {
    return [battles](std::size_t a, std::size_t pa, std::size_t b, std::size_t pb) {
        const auto& x = battles[a]->players[pa].units;
        const auto& y = battles[b]->players[pb].units;
        return !x.empty() && !y.empty() && x != y;
    };
}

} // namespace compact

PlayerFacts FactsOf(const battles::PlayerSummary& player) {
    PlayerFacts facts;
    facts.name = player.name;
    facts.type = player.type;
    facts.stance = player.stance;
    facts.unitCount = player.unitCount;
    facts.enemyKilled = player.enemyKilled;
    facts.enemyCaptured = player.enemyCaptured;
    facts.menKilled = player.menKilled;
    facts.menRouted = player.menRouted;
    facts.generalsRank = player.generalsRank;
    facts.florinsSpent = player.florinsSpent;
    return facts;
}

LogFacts FactsOf(const BattleSummary& battle, std::vector<PlayerFacts>& players) {
    // Clearing keeps the vector's capacity, so a caller can pass the same one for log after log.
    players.clear();
    players.reserve(battle.players.size());
    for (const auto& p : battle.players) {
        players.push_back(FactsOf(p));
    }
    LogFacts facts;
    facts.file = battle.file;
    facts.modified = battle.modified;
    facts.valid = battle.valid;
    facts.date = battle.date;
    facts.map = battle.map;
    facts.type = battle.type;
    facts.style = battle.style;
    facts.host = battle.host;
    facts.victoryFor = battle.victoryFor;
    facts.lastedSeconds = battle.lastedSeconds;
    facts.attackersFlorins = battle.attackersFlorins;
    facts.defendersFlorins = battle.defendersFlorins;
    facts.players = players;
    return facts;
}

bool IsCounted(const LogFacts& battle) {
    return Counted(battle);
}

bool IsCounted(const BattleSummary& battle) {
    return Counted(battle);
}

// With '/' as separator, "a/z.log" comes before "a/b/a.log", because folder "a" sorts before
// "a/b"; comparing whole paths would reverse them.
bool PathBefore(std::string_view a, std::string_view b) {
    const std::size_t sa = compact::LastSeparator(a);
    const std::size_t sb = compact::LastSeparator(b);
    const std::string_view folderA =
        sa == std::string_view::npos ? std::string_view() : a.substr(0, sa);
    const std::string_view folderB =
        sb == std::string_view::npos ? std::string_view() : b.substr(0, sb);
    if (folderA != folderB) {
        return folderA < folderB;
    }
    const std::string_view nameA = sa == std::string_view::npos ? a : a.substr(sa + 1);
    const std::string_view nameB = sb == std::string_view::npos ? b : b.substr(sb + 1);
    return nameA < nameB;
}

CopyGroups FindCopies(std::span<const BattleSummary* const> battles, const NameMap& names) {
    const std::size_t n = battles.size();
    CopyGroups out;
    out.firstOf.resize(n);
    // A log that is not counted keeps these starting values: it stands for itself, with one copy.
    for (std::size_t i = 0; i < n; ++i) {
        out.firstOf[i] = i;
    }
    out.copies.assign(n, 1);
    compact::Logs logs(names);
    for (std::size_t i = 0; i < n; ++i) {
        logs.add(*battles[i], i);
    }
    compact::Copies copies = logs.copies(compact::UnitsOf(battles));
    // If logs 0 and 2 are kept and 1 is not, place 1 means log 2. Should it be a copy of log 0,
    // firstOf becomes 0, 1, 0 and copies 2, 1, 0.
    for (std::size_t k = 0; k < logs.size(); ++k) {
        const std::size_t i = logs.log(k).given;
        out.firstOf[i] = logs.log(copies.firstOf[k]).given;
        out.copies[i] = copies.copies[k];
    }
    out.disagreements = std::move(copies.disagreements);
    return out;
}

CopyGroups FindCopies(std::span<const BattleSummary> battles, const NameMap& names) {
    // Pointers go in by position, so the places in the result fit the caller's span too.
    std::vector<const BattleSummary*> pointers;
    pointers.reserve(battles.size());
    for (const auto& b : battles) {
        pointers.push_back(&b);
    }
    return FindCopies(pointers, names);
}

} // namespace ladder
