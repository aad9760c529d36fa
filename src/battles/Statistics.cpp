#include "Statistics.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace battles {
namespace {

// Sums stop at the ends of 64 bits rather than overflow: the texts they add
// up can hold any whole number, and so can unit totals from a cache.
void Add(std::int64_t& sum, std::int64_t value) {
    if (value > 0 && sum > INT64_MAX - value) {
        sum = INT64_MAX;
    } else if (value < 0 && sum < INT64_MIN - value) {
        sum = INT64_MIN;
    } else {
        sum += value;
    }
}

// The row of `name`, made with its name in `field` when new: a row's name
// is copied once, not once per battle or unit counted.
template <class Row>
Row& RowOf(std::unordered_map<std::string, Row>& rows, const std::string& name,
           std::string Row::*field) {
    auto it = rows.find(name);
    if (it == rows.end()) {
        it = rows.emplace(name, Row{}).first;
        it->second.*field = name;
    }
    return it->second;
}

// Most first, then by name in byte order.
template <class Row, class Count, class Name>
std::vector<Row> Sorted(const std::unordered_map<std::string, Row>& rows, Count count, Name name) {
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& entry : rows) {
        out.push_back(entry.second);
    }
    std::sort(out.begin(), out.end(), [&](const Row& a, const Row& b) {
        if (count(a) != count(b)) {
            return count(a) > count(b);
        }
        return name(a) < name(b);
    });
    return out;
}

} // namespace

StatsTally::StatsTally(StatsBy by) : by_(by) {}

void StatsTally::add(const BattleSummary& battle) {
    if (!battle.valid) {
        return;
    }
    switch (by_) {
    case StatsBy::Player:
        for (const auto& p : battle.players) {
            PlayerStats& row = RowOf(players_, p.name, &PlayerStats::player);
            ++row.battles;
            row.wins += p.won ? 1 : 0;
            row.losses += StanceLost(p.stance, battle.victoryFor) ? 1 : 0;
            Add(row.kills, p.enemyKilled.value_or(0));
            Add(row.captures, p.enemyCaptured.value_or(0));
            Add(row.deaths, p.menKilled.value_or(0));
        }
        break;
    case StatsBy::Unit:
        if (const auto& types = battle.unitTotals.types) {
            // Summed by type already: each type's row is looked up once per
            // list of names, not once per battle.
            if (types.get() != types_.get()) {
                types_ = types;
                rowsByType_.assign(types->size(), nullptr);
            }
            for (const auto& t : battle.unitTotals.rows) {
                UnitStats*& row = rowsByType_.at(t.type);
                if (row == nullptr) {
                    row = &RowOf(units_, (*types)[t.type], &UnitStats::unit);
                }
                Add(row->fielded, t.fielded);
                Add(row->men, t.men);
                Add(row->kills, t.kills);
                Add(row->losses, t.losses);
                Add(row->cost, t.cost);
            }
        }
        for (const auto& p : battle.players) {
            for (const auto& u : p.units) {
                UnitStats& row = RowOf(units_, u.type, &UnitStats::unit);
                Add(row.fielded, 1);
                Add(row.men, u.men);
                Add(row.kills, u.kills);
                Add(row.losses, u.losses);
                Add(row.cost, u.cost);
            }
        }
        break;
    case StatsBy::Map:
    case StatsBy::Style: {
        const std::string& name = by_ == StatsBy::Map ? battle.map : battle.style;
        SideStats& row = RowOf(sides_, name, &SideStats::name);
        ++row.battles;
        row.attackerWins += battle.victoryFor == "ATTACKERS" ? 1 : 0;
        row.defenderWins += battle.victoryFor == "DEFENDERS" ? 1 : 0;
        break;
    }
    }
}

Statistics StatsTally::result() const {
    Statistics s;
    s.by = by_;
    s.players = Sorted(
        players_, [](const PlayerStats& r) { return r.battles; },
        [](const PlayerStats& r) -> const std::string& { return r.player; });
    s.units = Sorted(
        units_, [](const UnitStats& r) { return r.fielded; },
        [](const UnitStats& r) -> const std::string& { return r.unit; });
    s.sides = Sorted(
        sides_, [](const SideStats& r) { return r.battles; },
        [](const SideStats& r) -> const std::string& { return r.name; });
    return s;
}

Statistics ComputeStats(const std::vector<BattleSummary>& battles, StatsBy by) {
    StatsTally tally(by);
    for (const auto& battle : battles) {
        tally.add(battle);
    }
    return tally.result();
}

} // namespace battles
