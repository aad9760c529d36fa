// A battle's summary: the few figures of a log that questions over many
// battles need, small enough to keep for tens of thousands of logs.
//
// Texts are the log's own bytes (Windows-1252), as the parser read them;
// the formatting functions (Formats.h) decode them to UTF-8. File names are
// bytes as well, never converted.
#pragma once

#include "logreading/BattleRecords.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace battles {

// A date and time of day as the log's "Date::" and "Time::" lines give them.
struct BattleDateTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to the month's last day
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;

    auto operator<=>(const BattleDateTime&) const = default;
};

struct UnitSummary {
    std::string type;
    bool general = false;
    bool factionLeader = false;
    std::int32_t men = 0;
    std::int32_t kills = 0;
    std::int32_t losses = 0;
    std::int32_t cost = 0;
    std::int32_t valor = 0;
    std::int32_t weapon = 0;
    std::int32_t armour = 0;
    std::int32_t routed = 0;
    std::int32_t killed = 0;
    std::int32_t captured = 0;
    std::int32_t remaining = 0;
    std::int32_t friendlyKills = 0;

    bool operator==(const UnitSummary&) const = default;
};

struct PlayerSummary {
    std::string name;
    // "Player Type::" as the log writes it: "Human" for a person, "AI" for
    // a side the game plays.
    std::string type;
    std::string stance;
    bool won = false;
    // Beside `won`, where the padding after it would be anyway: a summary
    // holds many players.
    std::int32_t unitCount = 0;
    // The player's own totals, which the log holds as text: none when the
    // text is not a whole number.
    std::optional<std::int64_t> enemyKilled;
    std::optional<std::int64_t> enemyCaptured;
    std::optional<std::int64_t> menKilled;
    std::optional<std::int64_t> menRouted;
    std::optional<std::int64_t> menCaptured;
    std::optional<std::int64_t> generalsRank;
    std::optional<std::int64_t> florinsSpent;
    // Empty where only the players' figures were asked for
    // (IndexOptions::playerFigures); unitCount still tells how many.
    std::vector<UnitSummary> units;

    bool operator==(const PlayerSummary&) const = default;
};

// A battle's units summed by unit type: what statistics by unit take of its
// players, ready to add up. The names stand in `types`, which many
// summaries may share, so that a summary holds no text of its own here.
struct UnitTypeTotal {
    std::uint32_t type = 0; // the name's place in UnitTotals::types
    std::int64_t fielded = 0;
    std::int64_t men = 0;
    std::int64_t kills = 0;
    std::int64_t losses = 0;
    std::int64_t cost = 0;

    bool operator==(const UnitTypeTotal&) const = default;
};

struct UnitTotals {
    std::shared_ptr<const std::vector<std::string>> types; // none when not asked for
    std::vector<UnitTypeTotal> rows;

    // Equal when the rows name the same types with the same figures, in the
    // same order, wherever their names stand.
    bool operator==(const UnitTotals& other) const;
};

// The rest of a battle's header, as the log writes it: what a page showing
// one battle in full needs, and lists and statistics do not. A summary holds
// these texts in this order (BattleSummary::conditions).
enum class Condition {
    Season,
    Difficulty,
    UnitSize,
    TimeLimit,
    Fatigue,
    Morale,
    LimitedAmmo,
    RestrictedCamera,
    TerminatedHow,
};
inline constexpr std::size_t kConditionCount = 9;

struct BattleSummary {
    // Where the log was found, as the caller named it (a folder given as
    // "logs" gives "logs/NAME.log"), its size and its modification time in
    // nanoseconds since 1970-01-01 UTC (0 when unknown).
    std::string file;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    // The log's place among the logs of one index run, from 0, in the order
    // they were delivered.
    std::size_t order = 0;

    // False when the log was not read in full; `error` then says why in one
    // line. An invalid log keeps the header fields read before the failure
    // and no players.
    bool valid = false;
    std::string error;

    // From "Date::" (day/month/year) and "Time::" (hh:mm:ss); none when
    // either does not read so.
    std::optional<BattleDateTime> date;
    std::string map;
    std::string type;
    std::string style;
    std::string host;
    // Names of the players whose stance is "Attacker", and "Defender", in
    // section order.
    std::vector<std::string> attackers;
    std::vector<std::string> defenders;
    // The "Victory for::" text, as the log writes it ("ATTACKERS", say).
    std::string victoryFor;
    // From "Game Time::" (h:mm:ss); none when it does not read so.
    std::optional<std::int64_t> lastedSeconds;
    std::int32_t playerCount = 0;
    std::optional<std::int64_t> attackersFlorins;
    std::optional<std::int64_t> defendersFlorins;
    std::vector<PlayerSummary> players;
    // The kConditionCount texts of Condition, in its order, delivered with
    // the players' units; empty where they are not (a list of the texts
    // rather than a field each, so that a summary without them stays small).
    std::vector<std::string> conditions;
    // Filled, with `players` left empty, only when the index was asked for
    // unit totals and had them ready (IndexOptions::unitTotals).
    UnitTotals unitTotals;

    bool operator==(const BattleSummary&) const = default;
};

// The text of `condition` in `battle`; empty when it holds no conditions.
std::string_view ConditionOf(const BattleSummary& battle, Condition condition);

// The units of `battle`'s players summed by type, in byte order of the
// types, with names of their own.
UnitTotals SumUnitsByType(const BattleSummary& battle);

// The summary of a parsed record: `error` is why it failed (kept only when
// the record is not valid; "Invalid logfile format" when empty). Leaves
// file, size, modified and order to the caller.
BattleSummary SummarizeBattle(const logreading::BattleRecord& record, std::string_view error = {});

// The whole number `text` holds: an optional sign and decimal digits,
// nothing else, from -(2^63 - 1) to 2^63 - 1. None otherwise, so that it adds nothing
// to a sum.
std::optional<std::int64_t> ReadWholeNumber(std::string_view text);

// The date and time that a "Date::" value (day/month/year, a real calendar
// day, four-digit year) and a "Time::" value (hh:mm:ss, a real time of day)
// give together; none when either does not read so.
std::optional<BattleDateTime> ReadBattleDateTime(std::string_view date, std::string_view time);

// True when `d` is a real calendar day of the years 1 to 9999 and a real
// time of day, as ReadBattleDateTime gives them.
bool IsBattleDateTime(const BattleDateTime& d);

// The seconds a "Game Time::" value (hours:mm:ss) stands for; none when it
// does not read so.
std::optional<std::int64_t> ReadGameTimeSeconds(std::string_view text);

// True when the player's "Player Type::" is exactly "Human".
bool IsHuman(const PlayerSummary& player);

// True when a player of `stance` won a battle whose "Victory for::" text is
// `victoryFor`: it equals the stance in capitals followed by "S"
// (ATTACKERS for a stance of Attacker); exact and case-sensitive.
bool StanceWon(std::string_view stance, std::string_view victoryFor);

// True when the other side won: for a stance that reads Attacker in
// capitals, `victoryFor` is DEFENDERS; for Defender, ATTACKERS. A player of
// any other stance has no other side and never loses.
bool StanceLost(std::string_view stance, std::string_view victoryFor);

// Seconds since 1970-01-01 of the summary's date taken as UTC, or of its
// file's modification time when it has no date (or one that is no real
// date): the key that orders logs by when they were played.
std::int64_t PlayedAtSeconds(const BattleSummary& summary);

// The same from a summary's `date` and `modified` alone.
std::int64_t PlayedAtSeconds(const std::optional<BattleDateTime>& date, std::int64_t modified);

} // namespace battles
