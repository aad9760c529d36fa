/*
 * Turns single logs into a ranked ladder. A builder packs each counted log into a store; one
 * rating pass then groups the copies, drops battles outside the date filters, sorts the rest by
 * date and runs through them oldest first. The order matters, because each battle is rated from
 * the ratings that the battles before it left behind. Players are held by number during the pass
 * and become sorted, ranked records at its end. Units take no part in the rating: they are added
 * afterwards from the full summaries, found through the log numbers that the ladder's battles
 * carry.
 */
#include "Ladder.h"

#include "Compact.h"
#include "logreading/Windows1252.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace ladder {
namespace {

using battles::BattleSummary;

// A sum that stops at the ends of the range instead of overflowing, which for signed numbers would
// be undefined. The room left is worked out before adding: with sum at the maximum less 5 and
// value 10, sum is greater than the maximum less 10, so it becomes the maximum.
void Add(std::int64_t& sum, std::int64_t value) {
    if (value > 0 && sum > std::numeric_limits<std::int64_t>::max() - value) {
        sum = std::numeric_limits<std::int64_t>::max();
    } else if (value < 0 && sum < std::numeric_limits<std::int64_t>::min() - value) {
        sum = std::numeric_limits<std::int64_t>::min();
    } else {
        sum += value;
    }
}

// Century years count only when 400 divides them: 1900 is no leap year, 2000 is one.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Drops the time of day, so that the filters compare whole days and a battle at 23:59 on the last
// day still passes.
Day DayOf(const battles::BattleDateTime& d) {
    return Day{d.year, d.month, d.day};
}

// Units summed by type, as a player's record keeps them while it grows.
using UnitSums = std::unordered_map<std::string, UnitRow>;

// Each entry in the player's units adds one to `fielded`, so three entries of one type give one
// row with 3.
void AddUnits(UnitSums& sums, const battles::PlayerSummary& player) {
    for (const auto& u : player.units) {
        auto it = sums.find(u.type);
        if (it == sums.end()) {
            // The sums are keyed by the log's own bytes, so a type is converted to UTF-8 once,
            // when it is first met, and not for every unit.
            it = sums.emplace(u.type, UnitRow{logreading::Windows1252ToUtf8(u.type)}).first;
        }
        UnitRow& row = it->second;
        ++row.fielded;
        Add(row.kills, u.kills);
        Add(row.losses, u.losses);
        Add(row.cost, u.cost);
    }
}

std::vector<UnitRow> SortedUnits(const UnitSums& sums) {
    std::vector<UnitRow> rows;
    rows.reserve(sums.size());
    for (const auto& [type, row] : sums) {
        rows.push_back(row);
    }
    // The hash map gives its rows in no fixed order; the name as second key makes rows with equal
    // counts come out alike from run to run.
    std::sort(rows.begin(), rows.end(), [](const UnitRow& a, const UnitRow& b) {
        return a.fielded != b.fielded ? a.fielded > b.fielded : a.unit < b.unit;
    });
    return rows;
}

std::vector<Encounter> SortedEncounters(const std::unordered_map<std::uint32_t, Encounter>& met) {
    std::vector<Encounter> rows;
    rows.reserve(met.size());
    for (const auto& [name, row] : met) {
        rows.push_back(row);
    }
    // As with the units, equal counts fall back on the name, since the map's own order is
    // arbitrary.
    std::sort(rows.begin(), rows.end(), [](const Encounter& a, const Encounter& b) {
        return a.battles != b.battles ? a.battles > b.battles : a.player < b.player;
    });
    return rows;
}

// A date as one number in the same order, for one compare rather than
// six; none for fields outside what a calendar gives.
std::optional<std::uint64_t> DateKey(const battles::BattleDateTime& d) {
    // Each field gets six bits in the key, so 0 to 63 is what fits; a larger or negative one would
    // spill into its neighbours and break the order.
    for (const int field : {d.month, d.day, d.hour, d.minute, d.second}) {
        if (field < 0 || field > 63) {
            return std::nullopt;
        }
    }
    // Flipping the top bit makes signed years compare rightly as unsigned: -1 becomes 0x7FFFFFFF,
    // 0 becomes 0x80000000 and 1 becomes 0x80000001.
    const auto year = static_cast<std::uint32_t>(d.year) ^ 0x80000000U; // signed order
    // The year fills the high 32 bits, the other fields follow by weight. 2 January 10:00:00 gives
    // (1 << 24) + (2 << 18) + (10 << 12) = 17342464 in the low half.
    return (std::uint64_t{year} << 32) |
           static_cast<std::uint64_t>((d.month << 24) | (d.day << 18) | (d.hour << 12) |
                                      (d.minute << 6) | d.second);
}

// A player's record while the battles are rated; the others by their
// numbers among the ladder's names.
struct Growing {
    PlayerRecord record;
    std::unordered_map<std::uint32_t, Encounter> opponents;
    std::unordered_map<std::uint32_t, Encounter> partners;
};

// Case aside for ASCII letters: enough to find a name typed in other case.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The bytes of UTF-8 letters beyond ASCII are all 0x80 or more, so they pass through
        // whole.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Levenshtein distance with a single row: after round i, row[j] is the cost of turning the first i
// bytes of `a` into the first j of `b`. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1, and
// the answer is 1. It counts bytes, so a letter of two bytes in UTF-8 can cost 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value at j - 1, which the row itself has already overwritten
        // by the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

// Accepts exactly ten characters, digits and dashes in fixed places, with no signs or spaces.
// "2024-02-29" gives a day; "2023-02-29" and "2024-2-29" give none.
std::optional<Day> ReadDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            parts[k] = parts[k] * 10 + (text[i] - '0');
        }
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const Day day{parts[0], parts[1], parts[2]};
    // The month has to be checked before it serves as an index into kDays below.
    if (day.month < 1 || day.month > 12 || day.day < 1) {
        return std::nullopt;
    }
    const int last = day.month == 2 && IsLeapYear(day.year) ? 29 : kDays[day.month - 1];
    if (day.day > last) {
        return std::nullopt;
    }
    return day;
}

// Compares names byte for byte, one after another. The pointer leads into `players` and holds only
// while that vector is neither changed nor moved in.
const PlayerRecord* Ladder::find(std::string_view name) const {
    for (const auto& p : players) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

std::vector<std::string> Ladder::nearest(std::string_view name, std::size_t count) const {
    const std::string wanted = Lower(name);
    // Points at the names rather than copying them; only the names returned are copied.
    std::vector<std::pair<std::size_t, const std::string*>> scored;
    scored.reserve(players.size());
    for (const auto& p : players) {
        scored.emplace_back(EditDistance(wanted, Lower(p.name)), &p.name);
    }
    const std::size_t keep = std::min(count, scored.size());
    // Only the first `keep` places need sorting. Equal distances go by name, so the choice does
    // not depend on the order of the players.
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep),
                      scored.end(), [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first < b.first : *a.second < *b.second;
                      });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keep; ++i) {
        out.push_back(*scored[i].second);
    }
    return out;
}

// A default Rating is a new player's, so an unknown name needs no special case in the callers.
Rating Ladder::ratingOf(std::string_view name) const {
    const PlayerRecord* p = find(name);
    return p != nullptr ? p->rating : Rating{};
}

namespace {

// Whose opponents and partners a ladder keeps.
enum class Encounters { All, HistoryOf, None };

// withEncounters overrides the rest. Without it, the one player's encounters are kept only when
// histories are wanted and a name is given; an empty historyOf here means no one.
Encounters EncountersOf(const LadderOptions& options) {
    if (options.withEncounters) {
        return Encounters::All;
    }
    return options.withHistory && !options.historyOf.empty() ? Encounters::HistoryOf
                                                             : Encounters::None;
}

// The ladder of the kept logs of `logs`, or of those that `chosen` marks.
Ladder Rate(const compact::Logs& logs, const std::vector<char>* chosen,
            const LadderOptions& options, Encounters encounters, const UnitsDiffer& unitsDiffer) {
    const Filters& filters = options.filters;
    Ladder out;
    // Copies are sought only among the chosen logs, so the log that counts for a battle can differ
    // from one choice to another.
    compact::Copies groups = logs.copies(unitsDiffer, chosen);
    out.disagreements = std::move(groups.disagreements);

    // The battles, by the kept logs that count for them, oldest first, with
    // what rating them takes of each: gathered in the order kept, which
    // is the order of the logs' own records, so that the pass over them
    // by date reads little else.
    struct Dated {
        std::uint64_t when = 0; // DateKey() when every date has one
        battles::BattleDateTime date;
        std::uint32_t kept = 0;
        bool attackersWon = false;
        std::size_t packedAt = 0;
    };
    std::vector<Dated> rated;
    // One date without a key turns this off for the whole sort. Its `when` is 0, and mixing keys
    // with full dates in one comparison would give no consistent order.
    bool keyed = true;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        if (chosen != nullptr && (*chosen)[i] == 0) {
            continue;
        }
        // Counted ahead of the copies' and date checks, so this total also includes copies and
        // battles that the filters drop.
        ++out.counted;
        // A log whose firstOf is not itself is represented by another; it is tallied here and goes
        // no further.
        if (groups.firstOf[i] != i) {
            ++out.copies;
            continue;
        }
        const compact::Log& log = logs.log(i);
        const Day day = DayOf(log.date);
        // Both ends are inclusive. The day is that of the copy that counts, so a battle whose
        // copies straddle midnight is judged by that one date.
        if ((filters.since && day < *filters.since) || (filters.until && day > *filters.until)) {
            continue;
        }
        const std::optional<std::uint64_t> when = DateKey(log.date);
        keyed = keyed && when;
        rated.push_back({when.value_or(0), log.date, static_cast<std::uint32_t>(i),
                         logs.group(log.group).attackersWon, log.packedAt});
    }
    // Ratings depend on the order of battles, so battles of the same second need a fixed order
    // too: the file name decides, whatever order the logs arrived in.
    std::sort(rated.begin(), rated.end(), [&](const Dated& a, const Dated& b) {
        if (keyed ? a.when != b.when : a.date != b.date) {
            return keyed ? a.when < b.when : a.date < b.date;
        }
        return logs.file(a.kept) < logs.file(b.kept);
    });
    // Each battle's copies, in path order, by its place in `rated`.
    std::vector<std::vector<std::uint32_t>> copiesOf;
    if (options.withBattles) {
        // The reverse of `rated`: from a kept log to its battle's place. kNone stays for logs that
        // are copies or were filtered out, so the copies of a dropped battle are skipped below.
        std::vector<std::uint32_t> placeOf(logs.size(), compact::kNone);
        for (std::size_t k = 0; k < rated.size(); ++k) {
            placeOf[rated[k].kept] = static_cast<std::uint32_t>(k);
        }
        copiesOf.resize(rated.size());
        for (std::size_t i = 0; i < logs.size(); ++i) {
            if (chosen != nullptr && (*chosen)[i] == 0) {
                continue;
            }
            if (const std::uint32_t place = placeOf[groups.firstOf[i]]; place != compact::kNone) {
                copiesOf[place].push_back(static_cast<std::uint32_t>(i));
            }
        }
        for (auto& copies : copiesOf) {
            std::sort(copies.begin(), copies.end(),
                      [&](std::uint32_t x, std::uint32_t y) { return logs.pathBefore(x, y); });
        }
    }
    // Nothing below reads the groups, so they need not take up memory while the records grow.
    groups = {};

    // Players by their numbers among the ladder's names.
    std::vector<std::unique_ptr<Growing>> players(logs.players());
    const auto playerOf = [&](std::uint32_t id) -> Growing& {
        auto& slot = players[id];
        if (!slot) {
            slot = std::make_unique<Growing>();
            slot->record.name = logs.player(id);
        }
        return *slot;
    };
    // One player's record alone names him, even by an empty name.
    const bool onePlayer = !options.historyOf.empty() || encounters == Encounters::HistoryOf;
    // Stays unset when no log knows the name. anyHistory is then false and `meets` refuses
    // everyone, rather than the unset number being taken to mean all players.
    std::optional<std::uint32_t> historyOf;
    if (onePlayer) {
        historyOf = logs.findPlayer(options.historyOf);
    }
    const bool anyHistory = options.withHistory && (!onePlayer || historyOf);
    const auto meets = [&](std::uint32_t id) {
        return encounters == Encounters::All ||
               (encounters == Encounters::HistoryOf && historyOf && id == *historyOf);
    };
    // Maps, types and styles in UTF-8, each made once, when first needed.
    std::vector<std::optional<std::string>> utf8(logs.texts());
    // The reference stays good because `utf8` has its full size from the start and is not resized.
    const auto textOf = [&](std::uint32_t id) -> const std::string& {
        std::optional<std::string>& text = utf8[id];
        if (!text) {
            text = logreading::Windows1252ToUtf8(logs.text(id));
        }
        return *text;
    };
    compact::Unpacked summary;
    std::vector<std::uint32_t> namesOf;
    std::vector<std::uint32_t> seen;
    std::vector<Rating> sides[2]; // winners, losers
    std::vector<std::size_t> who[2];
    std::size_t place = 0;            // among the battles rated
    constexpr std::size_t kAhead = 8; // battles whose bytes are asked for ahead
    for (std::size_t k = 0; k < rated.size(); ++k) {
        // The records lie in the order kept but are read by date, so the reads jump about. At k =
        // 0 the bytes of battle 8 are asked for; the check keeps the last eight rounds inside the
        // vector.
        if (k + kAhead < rated.size()) {
            logs.prefetch(rated[k + kAhead].packedAt);
        }
        const std::uint32_t kept = rated[k].kept;
        const battles::BattleDateTime& date = rated[k].date;
        logs.unpackAt(rated[k].packedAt, summary);
        // Runs parallel to summary.players: namesOf[i] is the ladder's number for player i. Two
        // spellings that the names map joins share one number.
        namesOf.clear();
        for (const auto& p : summary.players) {
            namesOf.push_back(logs.name(p.name).player);
        }
        // A sorted copy for spotting repeats; namesOf itself has to keep the players' order.
        seen = namesOf;
        std::sort(seen.begin(), seen.end());
        if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
            // Leaves before playerOf is called and before `place` moves on, so the battle creates
            // no records and takes no place. It remains in out.counted.
            continue; // no one can play himself
        }
        const bool attackersWon = rated[k].attackersWon;
        for (int side = 0; side < 2; ++side) {
            sides[side].clear();
            who[side].clear();
        }
        for (std::size_t i = 0; i < summary.players.size(); ++i) {
            // Side 0 is the winners: a defender in a battle the attackers lost compares false with
            // false and lands there.
            const int side = summary.players[i].attacker == attackersWon ? 0 : 1;
            // All ratings are gathered before any is changed, so everyone is rated from the state
            // before the battle. `who` remembers which player stands at each place of a side.
            sides[side].push_back(playerOf(namesOf[i]).record.rating);
            who[side].push_back(i);
        }
        if (options.withBattles) {
            const compact::Group& group = logs.group(logs.log(kept).group);
            LadderBattle b;
            // `kept` is a place among the kept logs; `given` turns it back into the number among
            // all logs added, which is what callers index by.
            b.first = logs.log(kept).given;
            b.copies.reserve(copiesOf[k].size());
            for (const std::uint32_t copy : copiesOf[k]) {
                b.copies.push_back(logs.log(copy).given);
            }
            b.file = logs.file(kept);
            b.date = date;
            b.map = textOf(group.map);
            b.type = textOf(group.type);
            b.style = textOf(group.style);
            b.lastedSeconds = group.lastedSeconds;
            b.attackersWon = attackersWon;
            for (std::size_t i = 0; i < summary.players.size(); ++i) {
                (summary.players[i].attacker ? b.attackers : b.defenders)
                    .push_back(logs.player(namesOf[i]));
            }
            out.battles.push_back(std::move(b));
        }
        // RateBattle needs a player on each side, which a counted log has. Its results come back
        // in the order given, so place n matches who[side][n].
        const RatedBattle after = RateBattle(sides[0], sides[1]);
        for (int side = 0; side < 2; ++side) {
            const auto& newRatings = side == 0 ? after.winners : after.losers;
            for (std::size_t n = 0; n < who[side].size(); ++n) {
                const std::size_t i = who[side][n];
                const auto& p = summary.players[i];
                Growing& g = playerOf(namesOf[i]);
                PlayerRecord& r = g.record;
                r.rating = newRatings[n];
                ++r.battles;
                (side == 0 ? r.wins : r.losses) += 1;
                // A missing figure adds nothing, and the battle still counts.
                Add(r.kills, p.enemyKilled.value_or(0));
                Add(r.deaths, p.menKilled.value_or(0));
                // Simply overwritten: battles come oldest first, so the latest date is the one
                // left.
                r.last = date;
                // History and encounters are decided apart. With all encounters wanted and one
                // name in historyOf, everyone gets encounters but only that player gets a history.
                const bool keep = anyHistory && (!historyOf || namesOf[i] == *historyOf);
                const bool meet = meets(namesOf[i]);
                if (!keep && !meet) {
                    continue;
                }
                HistoryEntry h;
                if (keep) {
                    h.battle = place;
                    h.date = date;
                    h.file = logs.file(kept);
                    h.map = textOf(logs.group(logs.log(kept).group).map);
                    h.side = p.attacker ? "Attacker" : "Defender";
                    h.won = side == 0;
                    // Has to follow the assignment of the new rating above, or it would record the
                    // rating before the battle.
                    h.after = r.rating;
                }
                // Every player meets every other: only what is asked for
                // is made of a battle of thousands.
                const bool names = keep && options.withHistoryNames;
                // Skipped outright when neither names nor encounters are wanted. With both sides
                // full of kept players it is quadratic: 3,000 players mean about 9 million steps
                // for one battle.
                for (std::size_t j = 0; (names || meet) && j < summary.players.size(); ++j) {
                    if (j == i) {
                        continue;
                    }
                    // Partners share the player's own side, whether it won or lost.
                    const bool partner = summary.players[j].attacker == p.attacker;
                    if (names) {
                        (partner ? h.partners : h.opponents).push_back(logs.player(namesOf[j]));
                    }
                    if (!meet) {
                        continue;
                    }
                    auto& met = partner ? g.partners : g.opponents;
                    auto it = met.find(namesOf[j]);
                    if (it == met.end()) {
                        it = met.emplace(namesOf[j], Encounter{logs.player(namesOf[j])}).first;
                    }
                    // Wins and losses here belong to the player whose record this is, not to the
                    // one he met.
                    ++it->second.battles;
                    (side == 0 ? it->second.wins : it->second.losses) += 1;
                }
                if (keep) {
                    r.history.push_back(std::move(h));
                }
            }
        }
        // Counts rated battles only, unlike k. If the battle at k = 2 is left out, the one at k =
        // 3 gets place 2, which is also its index in out.battles when those are kept.
        ++place;
    }

    out.players.reserve(logs.players());
    for (auto& g : players) {
        if (!g) {
            continue;
        }
        PlayerRecord& r = g->record;
        // The encounters have to be moved into the record before the record itself is moved out;
        // the reset then frees this player's maps before the next player's rows are made.
        r.opponents = SortedEncounters(g->opponents);
        r.partners = SortedEncounters(g->partners);
        out.players.push_back(std::move(r));
        g.reset();
    }
    std::sort(out.players.begin(), out.players.end(),
              [](const PlayerRecord& a, const PlayerRecord& b) {
                  const double ra = a.rating.value();
                  const double rb = b.rating.value();
                  return ra != rb ? ra > rb : a.name < b.name;
              });
    for (std::size_t i = 0; i < out.players.size(); ++i) {
        // Ranks run without gaps or sharing: two players of equal rating get neighbouring ranks,
        // in the order of their names.
        out.players[i].rank = i + 1;
    }
    return out;
}

} // namespace

// Members are built in the order declared, and `logs` is built from `names`, so `names` has to
// stay ahead of it. Living behind a pointer, the store keeps its address when the builder is
// moved.
struct LadderBuilder::Store {
    Store(NameMap n, LadderOptions o) : names(std::move(n)), options(std::move(o)), logs(names) {}

    // The kept logs that `numbers` (among all added) name, marked by their
    // places among the kept.
    std::vector<char> chosen(std::span<const std::size_t> numbers) const {
        // Logs that were not counted are passed over quietly, and a repeated number sets the same
        // mark again. With four logs added and the second not counted, keptOf is 0, kNone, 1, 2,
        // so the numbers 0, 1, 3 give the marks 1, 0, 1.
        std::vector<char> marks(logs.size(), 0);
        for (const std::size_t n : numbers) {
            if (n >= keptOf.size()) {
                throw std::out_of_range("no such log among those added");
            }
            if (keptOf[n] != compact::kNone) {
                marks[keptOf[n]] = 1;
            }
        }
        return marks;
    }

    NameMap names; // a copy: a default argument's map would be gone after the call
    LadderOptions options;
    compact::Logs logs;
    // For each log added: its place among the kept, or kNone.
    std::vector<std::uint32_t> keptOf;
};

LadderBuilder::LadderBuilder(NameMap names, LadderOptions options)
    : store_(std::make_unique<Store>(std::move(names), std::move(options))) {}

// Defined here, where Store is complete: the header only declares it, and unique_ptr needs the
// full type to delete it. A builder that was moved from has no store and may only be destroyed or
// assigned to.
LadderBuilder::~LadderBuilder() = default;
LadderBuilder::LadderBuilder(LadderBuilder&&) noexcept = default;
LadderBuilder& LadderBuilder::operator=(LadderBuilder&&) noexcept = default;

void LadderBuilder::add(const BattleSummary& log) {
    // The size of keptOf before the push is this log's number among all added. A log that was kept
    // is the newest in `logs`, hence size less one below.
    const bool kept = store_->logs.add(log, store_->keptOf.size());
    store_->keptOf.push_back(kept ? static_cast<std::uint32_t>(store_->logs.size() - 1)
                                  : compact::kNone);
}

void LadderBuilder::add(const LogFacts& log) {
    const bool kept = store_->logs.add(log, store_->keptOf.size());
    store_->keptOf.push_back(kept ? static_cast<std::uint32_t>(store_->logs.size() - 1)
                                  : compact::kNone);
}

std::size_t LadderBuilder::added() const {
    // keptOf gets an entry for every log, counted or not.
    return store_->keptOf.size();
}

std::size_t LadderBuilder::counted() const {
    return store_->logs.size();
}

Ladder LadderBuilder::finish(const UnitsDiffer& unitsDiffer) && {
    const LadderOptions& options = store_->options;
    // `options` refers into the store, so the store can be let go only after the rating is done.
    Ladder out = Rate(store_->logs, nullptr, options, EncountersOf(options), unitsDiffer);
    store_.reset();
    return out;
}

Ladder LadderBuilder::ladderOf(std::span<const std::size_t> logs, const LadderOptions& options,
                               const UnitsDiffer& unitsDiffer) const {
    // Checks the numbers before any rating begins. The store is only read, so the same builder can
    // answer again with another choice.
    const std::vector<char> chosen = store_->chosen(logs);
    return Rate(store_->logs, &chosen, options, EncountersOf(options), unitsDiffer);
}

std::optional<PlayerRecord> LadderBuilder::recordOf(std::span<const std::size_t> logs,
                                                    std::string_view name,
                                                    const Filters& filters) const {
    // Saves the whole rating pass when no kept log has this player.
    if (!store_->logs.findPlayer(name)) {
        return std::nullopt;
    }
    const std::vector<char> chosen = store_->chosen(logs);
    LadderOptions options;
    options.filters = filters;
    options.historyOf = std::string(name);
    options.withBattles = false;
    // Asks for the one player's encounters directly, and histories are on by default. Everyone
    // else is still rated, because his rating depends on theirs.
    Ladder table = Rate(store_->logs, &chosen, options, Encounters::HistoryOf, {});
    for (PlayerRecord& p : table.players) {
        if (p.name == name) {
            return std::move(p);
        }
    }
    // Reached when the player is known to the builder but has no rated battle among the chosen
    // logs or within the filters.
    return std::nullopt;
}

void AddUnits(Ladder& table, std::span<const BattleSummary* const> battles, const NameMap& names) {
    // The keys are views of the names in table.players, so that vector has to stay as it is while
    // `sums` is in use.
    std::unordered_map<std::string_view, UnitSums> sums;
    for (const PlayerRecord& p : table.players) {
        sums.try_emplace(p.name);
    }
    for (const LadderBattle& b : table.battles) {
        // `first` is used as an index into `battles`, which therefore has to hold the same logs in
        // the order they were added. A table built without its battles gets no units here.
        for (const auto& p : battles[b.first]->players) {
            if (!p.units.empty()) {
                // fold may hand back a reference to the temporary string it was given, which lives
                // only to the end of this statement; the lookup has to happen within it.
                const auto found = sums.find(names.fold(logreading::Windows1252ToUtf8(p.name)));
                if (found != sums.end()) {
                    AddUnits(found->second, p);
                }
            }
        }
    }
    for (PlayerRecord& p : table.players) {
        // Every name was entered above, so this adds no key. A player without units keeps his
        // table unchanged.
        if (const UnitSums& units = sums[p.name]; !units.empty()) {
            p.units = SortedUnits(units);
        }
    }
}

Ladder BuildLadder(std::span<const BattleSummary* const> battles, const NameMap& names,
                   const Filters& filters, bool withHistory, std::string_view historyOf) {
    LadderBuilder builder(names, {filters, withHistory, std::string(historyOf)});
    for (const BattleSummary* b : battles) {
        // Adding every summary, counted or not, keeps the builder's numbers equal to the indexes
        // in `battles`, on which UnitsOf and AddUnits rely.
        builder.add(*b);
    }
    Ladder table = std::move(builder).finish(compact::UnitsOf(battles));
    AddUnits(table, battles, names);
    return table;
}

Ladder BuildLadder(std::span<const BattleSummary> battles, const NameMap& names,
                   const Filters& filters, bool withHistory, std::string_view historyOf) {
    // Only pointers are gathered; the summaries stay in the caller's memory and are not copied.
    std::vector<const BattleSummary*> pointers;
    pointers.reserve(battles.size());
    for (const auto& b : battles) {
        pointers.push_back(&b);
    }
    return BuildLadder(pointers, names, filters, withHistory, historyOf);
}

std::vector<UnitRow> SumUnits(std::span<const BattleSummary> battles, std::string_view name,
                              const NameMap& names) {
    std::vector<const BattleSummary*> pointers;
    pointers.reserve(battles.size());
    for (const auto& b : battles) {
        pointers.push_back(&b);
    }
    return SumUnits(pointers, name, names);
}

// Knows nothing of copies or of what counts for the ladder: it skips invalid logs only. Two copies
// of one battle would have their units summed twice, so pass one log for each battle.
std::vector<UnitRow> SumUnits(std::span<const BattleSummary* const> battles, std::string_view name,
                              const NameMap& names) {
    UnitSums sums;
    for (const BattleSummary* at : battles) {
        const BattleSummary& b = *at;
        if (!b.valid) {
            continue;
        }
        for (const auto& p : b.players) {
            // `name` is compared as it stands, so it has to be folded already; only the logs'
            // names are folded here.
            if (names.fold(logreading::Windows1252ToUtf8(p.name)) == name) {
                AddUnits(sums, p);
            }
        }
    }
    return SortedUnits(sums);
}

} // namespace ladder
