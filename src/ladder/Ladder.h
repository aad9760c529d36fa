// The clan's ladder: which battles count, each battle once however many
// players' games wrote it, ratings by the Weng-Lin Bayesian approximation
// (Plackett-Luce model), each player's record, and fair sides.
//
// Everything here works on battle summaries (battles/BattleSummary.h), as
// the battle index delivers them, or on the same facts from a caller's own
// rows (LogFacts). Players' figures are enough for the ladder
// (IndexOptions::playerFigures); units, where the summaries hold them, fill
// the players' unit tables as well.
//
// Texts: the summaries hold the logs' own bytes (Windows-1252). Everything
// this header gives back is UTF-8 (player names, maps, sides), except file
// names, which stay the bytes they were given as. Names given to it (a
// player to look up, names to balance, the names file) are UTF-8.
//
// Typical use, folding the logs in as the index delivers them, so that no
// more than a compact record of each counted log is held:
//
//     ladder::NameMap names = ladder::NameMap::Read("names.txt"); // or {}
//     ladder::LadderBuilder builder(names);
//     callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
//         for (const auto& log : batch) builder.add(log);           // then let it go
//     };
//     ladder::Ladder table = std::move(builder).finish();
//     for (const ladder::PlayerRecord& p : table.players) { ... }  // best first
//     const ladder::PlayerRecord* me = table.find(names.fold("Alice"));
//     std::vector<ladder::Split> sides = ladder::Balance(table, {"Alice", "Bob", "Carol"});
//
// A caller that holds its logs in another form (compact rows of its own)
// gives each as LogFacts, views of the texts and figures the ladder reads:
//
//     std::vector<ladder::PlayerFacts> players = ...; // views into the row
//     ladder::LogFacts facts;
//     facts.file = row.file; facts.valid = row.valid; facts.date = row.date; ...
//     facts.players = players;
//     builder.add(facts);
//
// BuildLadder() does all of it over summaries already in memory, and fills
// the players' units from them as well.
#pragma once

#include "battles/BattleSummary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ladder {

// ---------------------------------------------------------------------------
// Constants of the rating (Weng and Lin 2011, with the usual scale)

inline constexpr double kStartMu = 25.0;          // a new player's mu
inline constexpr double kStartSigma = 25.0 / 3.0; // a new player's sigma
inline constexpr double kBeta = 25.0 / 6.0;       // the spread of one performance
inline constexpr double kKappa = 0.0001;          // the least a sigma^2 may shrink to, as a share
inline constexpr double kTau = 25.0 / 300.0;      // added to sigma (in squares) before each battle
inline constexpr std::int64_t kCopyWindowSeconds = 14 * 3600; // copies' clocks may differ this much
inline constexpr std::size_t kMostBalanceNames = 16;          // names Balance() takes at most

// ---------------------------------------------------------------------------
// Names: a player who changed his name (or clan tag) stays one player

// A names file that cannot be read or has a line that does not parse.
// what() is "FILE:LINE: MESSAGE", or "FILE: MESSAGE" when line is 0 (the
// file itself could not be read).
class NamesError : public std::runtime_error {
public:
    NamesError(std::string file, std::size_t line, std::string message);
    const std::string& file() const { return file_; }
    std::size_t line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    std::size_t line_;
    std::string message_;
};

// Which names stand for which: OLD NAME -> NAME. An empty map changes no
// name.
class NameMap {
public:
    NameMap() = default;

    // Reads a names file: UTF-8 text (a byte order mark at its start is
    // skipped), one "OLD NAME = NAME" a line; spaces and tabs around each
    // name do not count; a line that is blank, or whose first character
    // other than a space or tab is "#", says nothing. A name may hold "=":
    // the line is cut at the first "=" with a space or tab on both sides, or
    // at its only "=". Chains are followed (A = B and B = C make A stand for
    // C). Throws NamesError naming the line for: a line without "=" to cut
    // at, an empty name, text that is not UTF-8, an OLD NAME given twice for
    // different names, and names that lead round in a loop.
    static NameMap Parse(std::string_view text, const std::string& file);

    // Parse() of the regular file at `path` (never a FIFO or device); throws
    // NamesError with line 0 when it cannot be read.
    static NameMap Read(const std::string& path);

    // The name `name` (UTF-8) stands for: its NAME when it is an OLD NAME,
    // itself otherwise.
    const std::string& fold(const std::string& name) const;

    // The same for a name as a log writes it (Windows-1252 bytes), giving
    // bytes: a NAME with characters that Windows-1252 lacks has them as "?".
    std::string foldLogName(std::string_view bytes) const;

    // True when the map changes no name.
    bool empty() const { return utf8_.empty(); }

    // The number of OLD NAMEs.
    std::size_t size() const { return utf8_.size(); }

private:
    std::unordered_map<std::string, std::string> utf8_;
    std::unordered_map<std::string, std::string> bytes_;
};

// Folds the names of `battle` in place: its host, its players' names and
// the attackers' and defenders' lists, in the log's bytes (NameMap::foldLogName).
void FoldNames(battles::BattleSummary& battle, const NameMap& names);

// ---------------------------------------------------------------------------
// Which logs count, and one battle once

// One player of a log as the ladder reads him: views of what his
// PlayerSummary holds, less his units. Texts are the log's bytes.
struct PlayerFacts {
    std::string_view name;
    std::string_view type; // "Player Type::"
    std::string_view stance;
    std::int32_t unitCount = 0;
    std::optional<std::int64_t> enemyKilled;
    std::optional<std::int64_t> enemyCaptured;
    std::optional<std::int64_t> menKilled;
    std::optional<std::int64_t> menRouted;
    std::optional<std::int64_t> generalsRank;
    std::optional<std::int64_t> florinsSpent;
};

// One log as the ladder reads it: views of what its BattleSummary holds (the
// fields of the same names), for callers that keep their logs in a form of
// their own. The views need to last only for the call they are given to.
struct LogFacts {
    std::string_view file;
    std::int64_t modified = 0;
    bool valid = false;
    std::optional<battles::BattleDateTime> date;
    std::string_view map;
    std::string_view type;
    std::string_view style;
    std::string_view host;
    std::string_view victoryFor;
    std::optional<std::int64_t> lastedSeconds;
    std::optional<std::int64_t> attackersFlorins;
    std::optional<std::int64_t> defendersFlorins;
    std::span<const PlayerFacts> players;
};

// The facts of `player`.
PlayerFacts FactsOf(const battles::PlayerSummary& player);

// The facts of `battle`, whose players' facts the caller keeps in `players`
// (filled here) for as long as the result is used.
LogFacts FactsOf(const battles::BattleSummary& battle, std::vector<PlayerFacts>& players);

// True when `battle` counts for the ladder: a valid log with a date and
// time, every player's "Player Type::" "Human", every player an "Attacker"
// or a "Defender" and both sides with a player, and "Victory for::"
// naming a side (ATTACKERS or DEFENDERS).
bool IsCounted(const battles::BattleSummary& battle);
bool IsCounted(const LogFacts& battle);

// True when the log `a` comes before the log `b` in path order: by folder
// (the file's path up to its last separator), then by name, as bytes.
bool PathBefore(std::string_view a, std::string_view b);

// Copies of one battle that differ in figures the copies' rule does not
// look at: reported once for the battle.
struct Disagreement {
    // The files (as given): the copy that counts first, then each copy that
    // differs from it, in path order.
    std::vector<std::string> files;
    // What differs, in UTF-8, each once: "Attackers' Florins", "Defenders'
    // Florins", or a player's "NAME: Total Enemy Captured", "NAME: Total Men
    // Routed", "NAME: General's Rank", "NAME: Florins Spent", "NAME: units"
    // (the last only when both copies hold units).
    std::vector<std::string> fields;

    bool operator==(const Disagreement&) const = default;
};

// Which logs are copies of one battle. Two counted logs are copies when
// their map, battle type, game style, host (after `names`), "Victory for::",
// game time and
// players (as a set of name, after `names`, stance, number of units, "Total
// Enemy Killed::" and "Total Men Killed::") are equal, and their dates lie
// at most kCopyWindowSeconds apart: logs that agree are taken by date, and
// each joins the battle of the earliest one not more than the window before
// it (so any two copies of a battle lie within the window). A log that is
// not counted is a battle of its own.
struct CopyGroups {
    // For each log given: the index of the copy that counts for its battle
    // (the first of its copies in path order; itself when it has none).
    std::vector<std::size_t> firstOf;
    // For each log given: how many copies its battle has when it is the one
    // that counts (1 for a log without copies), 0 when another counts.
    std::vector<std::size_t> copies;
    // One for each battle whose copies differ otherwise, in the order of the
    // logs that count.
    std::vector<Disagreement> disagreements;
};

// The copies among `battles` (any order; null pointers are not allowed).
CopyGroups FindCopies(std::span<const battles::BattleSummary* const> battles,
                      const NameMap& names = {});

// The same over summaries in a vector.
CopyGroups FindCopies(std::span<const battles::BattleSummary> battles, const NameMap& names = {});

// ---------------------------------------------------------------------------
// Ratings

// A player's skill as the rating sees it: a mean and its uncertainty.
struct Rating {
    double mu = kStartMu;
    double sigma = kStartSigma;

    // What the ladder ranks by: mu - 3 sigma (25 - 25 = 0 for a new player).
    double value() const { return mu - 3.0 * sigma; }

    bool operator==(const Rating&) const = default;
};

// The ratings after one battle won by `winners` over `losers`, given their
// ratings before it, in the same order: each sigma first becomes
// sqrt(sigma^2 + kTau^2); then the two sides are the teams of the
// Plackett-Luce update (Weng and Lin 2011, Algorithm 4): a team's mu is the
// sum of its players' mu and its sigma^2 the sum of theirs, c =
// sqrt(sum over teams of (sigma_team^2 + kBeta^2)), gamma = sigma_team / c,
// and each player takes his share sigma^2 / sigma_team^2 of his team's
// Omega (on mu) and Delta (on sigma^2, which shrinks at most to kKappa of
// itself). Both sides need a player; throws std::invalid_argument
// otherwise.
struct RatedBattle {
    std::vector<Rating> winners;
    std::vector<Rating> losers;
};
RatedBattle RateBattle(std::span<const Rating> winners, std::span<const Rating> losers);

// The chance that side A beats side B: Phi((mu_A - mu_B) / sqrt(2 kBeta^2 +
// sigma_A^2 + sigma_B^2)), with a side's mu and sigma^2 the sums of its
// players'. Phi is the standard normal distribution function.
double WinChance(std::span<const Rating> a, std::span<const Rating> b);

// ---------------------------------------------------------------------------
// The ladder

// A calendar day, as "YYYY-MM-DD".
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;

    auto operator<=>(const Day&) const = default;
};

// The day that `text` writes as YYYY-MM-DD (a real calendar day); none
// otherwise.
std::optional<Day> ReadDay(std::string_view text);

// Which battles the ladder rates: those whose date (of the copy that
// counts) lies on or after `since` and on or before `until`, when given.
struct Filters {
    std::optional<Day> since;
    std::optional<Day> until;
};

// One battle the ladder rated.
struct LadderBattle {
    std::size_t first = 0;           // the index, among the logs given, of the copy that counts
    std::vector<std::size_t> copies; // the indices of all its copies, in path order, `first` first
    std::string file;                // of the copy that counts, as given (bytes)
    battles::BattleDateTime date;    // of the copy that counts
    // What all its copies agree on, in UTF-8.
    std::string map;
    std::string type;
    std::string style;
    std::optional<std::int64_t> lastedSeconds;
    std::vector<std::string> attackers; // UTF-8, after the names, in section order
    std::vector<std::string> defenders;
    bool attackersWon = false;
};

// A player met as partner (same side) or opponent: the battles together,
// and how many of them the record's own player won and lost.
struct Encounter {
    std::string player;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;

    bool operator==(const Encounter&) const = default;
};

// The units of one type a player fielded in his battles, and their sums.
struct UnitRow {
    std::string unit; // UTF-8
    std::int64_t fielded = 0;
    std::int64_t kills = 0;
    std::int64_t losses = 0;
    std::int64_t cost = 0;

    bool operator==(const UnitRow&) const = default;
};

// One battle of a player's history.
struct HistoryEntry {
    std::size_t battle = 0;       // its place in Ladder::battles
    battles::BattleDateTime date; // of the copy that counts
    std::string file;             // the copy that counts, as given (bytes)
    std::string map;              // UTF-8
    std::string side;             // "Attacker" or "Defender"
    bool won = false;
    std::vector<std::string> partners;  // his side's other players, in section order
    std::vector<std::string> opponents; // the other side's players, in section order
    Rating after;                       // his rating after the battle
};

struct PlayerRecord {
    std::string name;     // UTF-8, after the names
    std::size_t rank = 0; // 1 for the best
    Rating rating;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    // Sums of his "Total Enemy Killed::" and "Total Men Killed::" (texts that
    // are not whole numbers add nothing).
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    battles::BattleDateTime last;      // the date of his last battle
    std::vector<HistoryEntry> history; // oldest first, as rated
    // Most battles first, then by name.
    std::vector<Encounter> opponents;
    std::vector<Encounter> partners;
    // Most fielded first, then by name; from the battles whose summaries
    // hold units (see SumUnits for those that did not).
    std::vector<UnitRow> units;
};

struct Ladder {
    // Every player of a rated battle: highest rating first, equal ratings by
    // name (as bytes).
    std::vector<PlayerRecord> players;
    // The battles rated, oldest first: by date and time, then by the path of
    // the copy that counts, as bytes.
    std::vector<LadderBattle> battles;
    // Copies that differ (see FindCopies), among the counted logs given.
    std::vector<Disagreement> disagreements;
    // Counted logs given, and how many of them were copies of another.
    std::size_t counted = 0;
    std::size_t copies = 0;

    // The record of the player named `name` (UTF-8, as the ladder writes it:
    // fold a name through the NameMap first); null when none.
    const PlayerRecord* find(std::string_view name) const;

    // Up to `count` names of the ladder nearest to `name`: fewest letters to
    // change (case aside), then by name.
    std::vector<std::string> nearest(std::string_view name, std::size_t count = 3) const;

    // The rating of `name` (UTF-8, folded): his own, or a new player's.
    Rating ratingOf(std::string_view name) const;
};

// What a ladder keeps besides the ratings.
struct LadderOptions {
    Filters filters;
    // Without, the players' histories stay empty (much less memory for a
    // ladder alone); with it and `historyOf` not empty, only that player
    // (UTF-8, folded) keeps his.
    bool withHistory = true;
    std::string historyOf;
    // Without, Ladder::battles stays empty, and so do the players'
    // opponents and partners: the ranks, ratings and counts alone, made in
    // a fraction of the time. A history's HistoryEntry::battle is still the
    // battle's place among those rated. Without withEncounters, the player
    // of `historyOf` (with withHistory) still keeps his opponents and
    // partners: his whole record beside a ladder of ratings alone, in one
    // pass.
    bool withBattles = true;
    bool withEncounters = true;
    // Without, a history's partners and opponents stay empty: a caller that
    // keeps the battles has their sides there, where a battle of thousands
    // of players holds its names once rather than once for each of them.
    bool withHistoryNames = true;
};

// Whether two copies' players fielded different units: the logs' places
// among the logs given, and each player's place in his log's players.
// Called only for copies of one battle, and only for players whom the
// copies' rule pairs; a builder fed without units needs none.
using UnitsDiffer = std::function<bool(std::size_t log, std::size_t player, std::size_t otherLog,
                                       std::size_t otherPlayer)>;

// The ladder of logs given one at a time, in any order, as they arrive: of
// each counted log it keeps a compact record (the names interned once, the
// figures packed), and nothing of the others, so that tens of thousands of
// logs need a few bytes each rather than their summaries. finish() gives
// the same ladder as BuildLadder() over the same logs, less the players'
// units, which a builder is never given (see AddUnits).
//
// Logs are numbered from 0 in the order added, counted or not: the numbers
// LadderBattle::first and ::copies give.
class LadderBuilder {
public:
    explicit LadderBuilder(NameMap names = {}, LadderOptions options = {});
    ~LadderBuilder();
    LadderBuilder(LadderBuilder&&) noexcept;
    LadderBuilder& operator=(LadderBuilder&&) noexcept;

    // Adds the next log: from its summary, or from its facts.
    void add(const battles::BattleSummary& log);
    void add(const LogFacts& log);

    // Logs added so far, and how many of them counted.
    std::size_t added() const;
    std::size_t counted() const;

    // The ladder of the logs added. `unitsDiffer`, when given, tells the
    // copies' units apart for Disagreement ("NAME: units").
    Ladder finish(const UnitsDiffer& unitsDiffer = {}) &&;

    // The ladder of some of the logs added, by their numbers (each once, in
    // any order; throws std::out_of_range for a number not added), with
    // `options` rather than the builder's: what finish() would give had
    // only they been added, save that LadderBattle keeps their numbers
    // among all added. The builder keeps its logs, so that a caller whose
    // logs come and go adds each once and asks for the ladder of those on
    // hand as often as it likes.
    Ladder ladderOf(std::span<const std::size_t> logs, const LadderOptions& options,
                    const UnitsDiffer& unitsDiffer = {}) const;

    // The whole record (history, opponents and partners; no units) of the
    // player `name` (UTF-8, folded) in ladderOf(logs) with `filters`, made
    // without the others' histories and encounters; none when he played no
    // rated battle.
    std::optional<PlayerRecord> recordOf(std::span<const std::size_t> logs, std::string_view name,
                                         const Filters& filters = {}) const;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// Fills the units of the players of `table`, built from `battles` (in the
// same order) by a LadderBuilder, from the summaries of the copies that
// count, where they hold units.
void AddUnits(Ladder& table, std::span<const battles::BattleSummary* const> battles,
              const NameMap& names = {});

// The ladder of `battles`: the counted logs, each battle once (the copy
// that counts), those that `filters` let through, rated oldest first. A
// battle in which one name (after `names`) plays twice is left out of the
// ratings, since no one can play himself. Without `withHistory` the
// players' histories stay empty (much less memory for a ladder alone);
// with it and `historyOf` not empty, only that player (UTF-8, folded) keeps
// his. The players' units come from the summaries that hold them.
Ladder BuildLadder(std::span<const battles::BattleSummary* const> battles,
                   const NameMap& names = {}, const Filters& filters = {}, bool withHistory = true,
                   std::string_view historyOf = {});

// The same over summaries in a vector.
Ladder BuildLadder(std::span<const battles::BattleSummary> battles, const NameMap& names = {},
                   const Filters& filters = {}, bool withHistory = true,
                   std::string_view historyOf = {});

// The units that the player `name` (UTF-8, after `names`) fielded in
// `battles`, summed by type, most fielded first, then by name: for filling
// PlayerRecord::units from full summaries of his history's files when the
// ladder was built from players' figures only.
std::vector<UnitRow> SumUnits(std::span<const battles::BattleSummary> battles,
                              std::string_view name, const NameMap& names = {});

// The same over summaries that stay where they are.
std::vector<UnitRow> SumUnits(std::span<const battles::BattleSummary* const> battles,
                              std::string_view name, const NameMap& names = {});

// ---------------------------------------------------------------------------
// Fair sides

// One way to split players into two sides.
struct Split {
    std::vector<std::string> sides[2]; // side A holds the first name given
    double chance[2] = {0.5, 0.5};     // of side A, and of side B, to win (WinChance)
};

// Every split of `names` (UTF-8, folded) into two sides whose sizes differ
// by at most one, each once, the nearest even chance first (then by side
// A's names in the order given). Each plays at his rating in `table`; a
// name the ladder does not know at a new player's. Names keep the order
// given within each side. Throws std::invalid_argument for fewer than two
// names, more than kMostBalanceNames, or a name given twice.
std::vector<Split> Balance(const Ladder& table, std::span<const std::string> names);

} // namespace ladder
