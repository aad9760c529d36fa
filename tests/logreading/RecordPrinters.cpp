/*
 * Writes battle, player and unit records as name=value text, so that a failed gtest comparison
 * shows their fields. The printers nest: a battle prints its players and a player its units, with
 * braces around each record. gtest finds a PrintTo overload through the namespace of its argument,
 * so these must stay in the namespace of the records. Text fields share one helper, while the
 * other fields are streamed directly.
 */
#include "RecordPrinters.h"

#include <gtest/gtest.h>

namespace logreading {
namespace {

// PrintToString quotes the value and escapes unprintable bytes, so an empty text, a lone space and
// a tab can be told apart in the output. The space at the end separates this field from the next.
void Text(std::ostream* os, const char* name, const std::string& value) {
    *os << name << '=' << testing::PrintToString(value) << ' ';
}

} // namespace

// A field added to the record needs a line here, or a difference in it stays invisible in the
// failure text.
void PrintTo(const UnitRecord& u, std::ostream* os) {
    *os << "{";
    Text(os, "UnitType", u.UnitType);
    *os << "IsGeneral=" << u.IsGeneral << " IsFactionLeader=" << u.IsFactionLeader
        << " Kills=" << u.Kills << " Losses=" << u.Losses << " InitialCost=" << u.InitialCost
        << " MenCount=" << u.MenCount << " Valor=" << u.Valor << " Weapon=" << u.Weapon
        << " Armor=" << u.Armor << " FriendlyKills=" << u.FriendlyKills
        << " MenKilled=" << u.MenKilled << " MenRouted=" << u.MenRouted
        << " MenCaptured=" << u.MenCaptured << " MenRemaining=" << u.MenRemaining << "}";
}

void PrintTo(const PlayerRecord& p, std::ostream* os) {
    *os << "{Valid=" << p.Valid << ' ';
    Text(os, "PlayerType", p.PlayerType);
    Text(os, "PlayerName", p.PlayerName);
    Text(os, "Stance", p.Stance);
    Text(os, "FlorinsAllocated", p.FlorinsAllocated);
    Text(os, "FlorinsSpent", p.FlorinsSpent);
    *os << "UnitCount=" << p.UnitCount << " TroopCount=" << p.TroopCount << ' ';
    Text(os, "TotalMenKilled", p.TotalMenKilled);
    Text(os, "TotalMenCaptured", p.TotalMenCaptured);
    Text(os, "TotalMenRouted", p.TotalMenRouted);
    Text(os, "TotalEnemyKilled", p.TotalEnemyKilled);
    Text(os, "TotalEnemyCaptured", p.TotalEnemyCaptured);
    Text(os, "GeneralsRank", p.GeneralsRank);
    *os << "Units=[";
    // Units are printed without a limit and without a separator, as the braces already mark where
    // one ends.
    for (const UnitRecord& u : p.Units) {
        PrintTo(u, os);
    }
    *os << "]}";
}

// The counts come from the record's own fields and not from the list, so a count that disagrees
// with Players can be seen.
void PrintTo(const BattleRecord& b, std::ostream* os) {
    *os << "{Valid=" << b.Valid << ' ';
    Text(os, "BattleType", b.BattleType);
    Text(os, "BattleDate", b.BattleDate);
    Text(os, "BattleTime", b.BattleTime);
    Text(os, "Host", b.Host);
    Text(os, "Attackers", b.Attackers);
    Text(os, "Defenders", b.Defenders);
    Text(os, "VictoryFor", b.VictoryFor);
    Text(os, "GameTime", b.GameTime);
    Text(os, "BattleName", b.BattleName);
    Text(os, "MapName", b.MapName);
    Text(os, "IsCustomMap", b.IsCustomMap);
    Text(os, "AttackersFlorins", b.AttackersFlorins);
    Text(os, "DefendersFlorins", b.DefendersFlorins);
    Text(os, "Season", b.Season);
    Text(os, "Difficulty", b.Difficulty);
    Text(os, "TimeLimit", b.TimeLimit);
    Text(os, "GameStyle", b.GameStyle);
    Text(os, "UnitSize", b.UnitSize);
    Text(os, "LimitedAmmo", b.LimitedAmmo);
    Text(os, "Fatigue", b.Fatigue);
    Text(os, "Morale", b.Morale);
    Text(os, "RestrictedCamera", b.RestrictedCamera);
    Text(os, "TerminatedHow", b.TerminatedHow);
    *os << "AttackerCount=" << b.AttackerCount << " DefenderCount=" << b.DefenderCount
        << " PlayerCount=" << b.PlayerCount << " Players=[";
    // Thousands of empty slots say nothing more than their number.
    std::size_t shown = 0;
    for (const PlayerRecord& p : b.Players) {
        // The counter rises before the test, so players 1 to 8 are printed and the ninth ends the
        // loop. With 20 players the output is eight records and "... 20 in all"; with exactly
        // eight no total is added.
        if (++shown > 8) {
            *os << "... " << b.Players.size() << " in all";
            break;
        }
        PrintTo(p, os);
    }
    *os << "]}";
}

} // namespace logreading
