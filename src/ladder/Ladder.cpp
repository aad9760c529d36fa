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

void Add(std::int64_t& sum, std::int64_t value) {
    if (value > 0 && sum > std::numeric_limits<std::int64_t>::max() - value) {
        sum = std::numeric_limits<std::int64_t>::max();
    } else if (value < 0 && sum < std::numeric_limits<std::int64_t>::min() - value) {
        sum = std::numeric_limits<std::int64_t>::min();
    } else {
        sum += value;
    }
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

Day DayOf(const battles::BattleDateTime& d) {
    return Day{d.year, d.month, d.day};
}

// Units summed by type, as a player's record keeps them while it grows.
using UnitSums = std::unordered_map<std::string, UnitRow>;

void AddUnits(UnitSums& sums, const battles::PlayerSummary& player) {
    for (const auto& u : player.units) {
        auto it = sums.find(u.type);
        if (it == sums.end()) {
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
    std::sort(rows.begin(), rows.end(), [](const Encounter& a, const Encounter& b) {
        return a.battles != b.battles ? a.battles > b.battles : a.player < b.player;
    });
    return rows;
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
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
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
    if (day.month < 1 || day.month > 12 || day.day < 1) {
        return std::nullopt;
    }
    const int last = day.month == 2 && IsLeapYear(day.year) ? 29 : kDays[day.month - 1];
    if (day.day > last) {
        return std::nullopt;
    }
    return day;
}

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
    std::vector<std::pair<std::size_t, const std::string*>> scored;
    scored.reserve(players.size());
    for (const auto& p : players) {
        scored.emplace_back(EditDistance(wanted, Lower(p.name)), &p.name);
    }
    const std::size_t keep = std::min(count, scored.size());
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

Rating Ladder::ratingOf(std::string_view name) const {
    const PlayerRecord* p = find(name);
    return p != nullptr ? p->rating : Rating{};
}

struct LadderBuilder::Store {
    Store(NameMap n, LadderOptions o) : names(std::move(n)), options(std::move(o)), logs(names) {}

    NameMap names; // a copy: a default argument's map would be gone after the call
    LadderOptions options;
    compact::Logs logs;
    std::size_t added = 0;
};

LadderBuilder::LadderBuilder(NameMap names, LadderOptions options)
    : store_(std::make_unique<Store>(std::move(names), std::move(options))) {}

LadderBuilder::~LadderBuilder() = default;
LadderBuilder::LadderBuilder(LadderBuilder&&) noexcept = default;
LadderBuilder& LadderBuilder::operator=(LadderBuilder&&) noexcept = default;

void LadderBuilder::add(const BattleSummary& log) {
    store_->logs.add(log, store_->added);
    ++store_->added;
}

void LadderBuilder::add(const LogFacts& log) {
    store_->logs.add(log, store_->added);
    ++store_->added;
}

std::size_t LadderBuilder::added() const {
    return store_->added;
}

std::size_t LadderBuilder::counted() const {
    return store_->logs.size();
}

Ladder LadderBuilder::finish(const UnitsDiffer& unitsDiffer) && {
    const compact::Logs& logs = store_->logs;
    const LadderOptions& options = store_->options;
    const Filters& filters = options.filters;
    Ladder out;
    compact::Copies groups = logs.copies(unitsDiffer);
    out.disagreements = std::move(groups.disagreements);
    out.counted = logs.size();

    // The battles that count, each with its copies (as kept logs until the
    // end).
    std::vector<std::uint32_t> battleOf(logs.size(), compact::kNone); // first copy -> in `rated`
    std::vector<LadderBattle> rated;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const std::uint32_t first = groups.firstOf[i];
        if (battleOf[first] == compact::kNone) {
            battleOf[first] = static_cast<std::uint32_t>(rated.size());
            LadderBattle b;
            b.first = first;
            b.date = logs.log(first).date;
            rated.push_back(std::move(b));
        } else {
            ++out.copies;
        }
        rated[battleOf[first]].copies.push_back(i);
    }
    groups = {};
    battleOf = {};
    std::erase_if(rated, [&](const LadderBattle& b) {
        const Day day = DayOf(b.date);
        return (filters.since && day < *filters.since) || (filters.until && day > *filters.until);
    });
    for (auto& b : rated) {
        std::sort(b.copies.begin(), b.copies.end(),
                  [&](std::size_t x, std::size_t y) { return logs.pathBefore(x, y); });
    }
    std::sort(rated.begin(), rated.end(), [&](const LadderBattle& a, const LadderBattle& b) {
        if (a.date != b.date) {
            return a.date < b.date;
        }
        return logs.file(a.first) < logs.file(b.first);
    });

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
    std::optional<std::uint32_t> historyOf;
    if (!options.historyOf.empty()) {
        historyOf = logs.findPlayer(options.historyOf);
    }
    const bool anyHistory = options.withHistory && (options.historyOf.empty() || historyOf);
    compact::Unpacked summary;
    std::vector<std::uint32_t> namesOf;
    std::vector<std::uint32_t> seen;
    for (LadderBattle& b : rated) {
        const std::size_t kept = b.first;
        const compact::Group& group = logs.group(logs.log(kept).group);
        logs.unpack(kept, summary);
        namesOf.clear();
        for (const auto& p : summary.players) {
            namesOf.push_back(logs.name(p.name).player);
        }
        seen = namesOf;
        std::sort(seen.begin(), seen.end());
        if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
            b.copies.clear(); // dropped below
            continue;
        }
        b.file = logs.file(kept);
        b.map = logreading::Windows1252ToUtf8(logs.text(group.map));
        b.type = logreading::Windows1252ToUtf8(logs.text(group.type));
        b.style = logreading::Windows1252ToUtf8(logs.text(group.style));
        b.lastedSeconds = group.lastedSeconds;
        b.attackersWon = group.attackersWon;
        std::vector<Rating> sides[2]; // winners, losers
        std::vector<std::size_t> who[2];
        for (std::size_t i = 0; i < summary.players.size(); ++i) {
            const bool attacker = summary.players[i].attacker;
            (attacker ? b.attackers : b.defenders).push_back(logs.player(namesOf[i]));
            const int side = attacker == b.attackersWon ? 0 : 1;
            sides[side].push_back(playerOf(namesOf[i]).record.rating);
            who[side].push_back(i);
        }
        const RatedBattle after = RateBattle(sides[0], sides[1]);
        const std::size_t place = static_cast<std::size_t>(&b - rated.data());
        for (int side = 0; side < 2; ++side) {
            const auto& newRatings = side == 0 ? after.winners : after.losers;
            for (std::size_t k = 0; k < who[side].size(); ++k) {
                const std::size_t i = who[side][k];
                const auto& p = summary.players[i];
                Growing& g = playerOf(namesOf[i]);
                PlayerRecord& r = g.record;
                r.rating = newRatings[k];
                ++r.battles;
                (side == 0 ? r.wins : r.losses) += 1;
                Add(r.kills, p.enemyKilled.value_or(0));
                Add(r.deaths, p.menKilled.value_or(0));
                r.last = b.date;
                const bool keep = anyHistory && (!historyOf || namesOf[i] == *historyOf);
                HistoryEntry h;
                if (keep) {
                    h.battle = place;
                    h.date = b.date;
                    h.file = b.file;
                    h.map = b.map;
                    h.side = p.attacker ? "Attacker" : "Defender";
                    h.won = side == 0;
                    h.after = r.rating;
                }
                for (std::size_t j = 0; j < summary.players.size(); ++j) {
                    if (j == i) {
                        continue;
                    }
                    const bool partner = summary.players[j].attacker == p.attacker;
                    if (keep) {
                        (partner ? h.partners : h.opponents).push_back(logs.player(namesOf[j]));
                    }
                    auto& met = partner ? g.partners : g.opponents;
                    auto it = met.find(namesOf[j]);
                    if (it == met.end()) {
                        it = met.emplace(namesOf[j], Encounter{logs.player(namesOf[j])}).first;
                    }
                    ++it->second.battles;
                    (side == 0 ? it->second.wins : it->second.losses) += 1;
                }
                if (keep) {
                    r.history.push_back(std::move(h));
                }
            }
        }
    }
    // Places in the history count among the battles kept.
    std::vector<std::size_t> newPlace(rated.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rated.size(); ++i) {
        newPlace[i] = kept;
        kept += rated[i].copies.empty() ? 0 : 1;
    }
    std::erase_if(rated, [](const LadderBattle& b) { return b.copies.empty(); });
    // The logs by their numbers among all given.
    for (LadderBattle& b : rated) {
        b.first = logs.log(b.first).given;
        for (std::size_t& copy : b.copies) {
            copy = logs.log(copy).given;
        }
    }
    out.battles = std::move(rated);

    out.players.reserve(logs.players());
    for (auto& g : players) {
        if (!g) {
            continue;
        }
        PlayerRecord& r = g->record;
        for (auto& h : r.history) {
            h.battle = newPlace[h.battle];
        }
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
        out.players[i].rank = i + 1;
    }
    store_.reset();
    return out;
}

void AddUnits(Ladder& table, std::span<const BattleSummary* const> battles, const NameMap& names) {
    std::unordered_map<std::string_view, UnitSums> sums;
    for (const PlayerRecord& p : table.players) {
        sums.try_emplace(p.name);
    }
    for (const LadderBattle& b : table.battles) {
        for (const auto& p : battles[b.first]->players) {
            if (!p.units.empty()) {
                const auto found = sums.find(names.fold(logreading::Windows1252ToUtf8(p.name)));
                if (found != sums.end()) {
                    AddUnits(found->second, p);
                }
            }
        }
    }
    for (PlayerRecord& p : table.players) {
        if (const UnitSums& units = sums[p.name]; !units.empty()) {
            p.units = SortedUnits(units);
        }
    }
}

Ladder BuildLadder(std::span<const BattleSummary* const> battles, const NameMap& names,
                   const Filters& filters, bool withHistory, std::string_view historyOf) {
    LadderBuilder builder(names, {filters, withHistory, std::string(historyOf)});
    for (const BattleSummary* b : battles) {
        builder.add(*b);
    }
    Ladder table = std::move(builder).finish(compact::UnitsOf(battles));
    AddUnits(table, battles, names);
    return table;
}

Ladder BuildLadder(std::span<const BattleSummary> battles, const NameMap& names,
                   const Filters& filters, bool withHistory, std::string_view historyOf) {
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

std::vector<UnitRow> SumUnits(std::span<const BattleSummary* const> battles, std::string_view name,
                              const NameMap& names) {
    UnitSums sums;
    for (const BattleSummary* at : battles) {
        const BattleSummary& b = *at;
        if (!b.valid) {
            continue;
        }
        for (const auto& p : b.players) {
            if (names.fold(logreading::Windows1252ToUtf8(p.name)) == name) {
                AddUnits(sums, p);
            }
        }
    }
    return SortedUnits(sums);
}

} // namespace ladder
