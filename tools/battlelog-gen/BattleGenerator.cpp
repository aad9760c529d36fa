/*
 * Makes up a battle from a seed and writes it as the text of a game log. A Battle goes through
 * three steps in a fixed order: raise picks the players and their armies, fight settles the
 * outcome and each man's fate, and render writes it all out. All three draw from the same Random,
 * so adding, dropping or moving one draw changes what comes after it for the same seed. With a
 * BattlePlan the players, map and time are given instead of drawn. render also notes where the
 * date and time stand, and Restamp uses those positions to change them in a finished log.
 */
#include "BattleGenerator.h"

#include "Catalogue.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace gen {
namespace {

// A man has exactly one fate. Dead and captured men count as losses of their unit, routed men do
// not.
enum class Status { Alive, Dead, Routed, Captured };

// One line of a unit's table. attributeLosses fills in friendlyKills, and muster later sets the
// other figures without touching that one.
struct Soldier {
    int valor = 0;
    int hits = 1;
    int kills = 0;
    int friendlyKills = 0;
    Status status = Status::Alive;
};

// The counts below are settled first, for the unit as a whole, and muster then spreads them over
// `men`. Dead, captured and routed together never exceed the number of men.
struct Unit {
    const UnitType* type = nullptr;
    bool general = false;
    bool factionLeader = false;
    // Command stars of the general or faction leader who rides with the unit.
    int command = 0;
    int valor = 0;
    int armour = 0;
    int weapon = 0;
    int cost = 0;
    // Enemies killed, added up in attributeLosses. Men shot by their own side are counted on the
    // soldier who did it and not here.
    int kills = 0;
    int dead = 0;
    int captured = 0;
    int routed = 0;
    std::vector<Soldier> men;

    // True for a general, a king or both. It lowers the unit's share of dead and gives its first
    // soldier line the extra figure for command.
    bool leader() const { return general || factionLeader; }
};

struct Player {
    std::string name;
    bool human = true;
    bool attacker = true;
    const Faction* faction = nullptr;
    // The same for all players of a side. It stays 0 until allocateFlorins runs, which needs the
    // price of each army.
    int allocated = 0;
    // The command stars of the commander in the first unit, copied here for the player's
    // "General's Rank" line.
    int rank = 0;
    // Captures are credited to a player as a whole. No unit has a figure for them.
    int enemyCaptured = 0;
    std::vector<Unit> units;
};

// The order is shared with endingWeights in fight and the texts in render, which are both reached
// by the number of the value. A change here has to be made in all three.
enum class Ending { Routed, Destroyed, TimeExpired, Quit };

// Florins a side may be given: the smallest that covers its dearest army.
constexpr std::array kFlorinLevels{2000,  3000,  4000,  5000,  7500,  10000, 12500, 15000,
                                   20000, 25000, 30000, 40000, 50000, 75000, 100000};

// A small number, most often 0 and rarely above 3.
int Upgrade(Random& rng) {
    // The index drawn is the upgrade itself, so the values run from 0 to 3.
    constexpr std::array<double, 4> weights{0.6, 0.25, 0.1, 0.05};
    return static_cast<int>(rng.weighted(weights));
}

int Valour(Random& rng) {
    // The index is the valour, 0 to 4, with half the weight on 0. raiseArmy counts on the top
    // value of 4 when it caps the commander.
    constexpr std::array<double, 5> weights{0.5, 0.25, 0.14, 0.08, 0.03};
    return static_cast<int>(rng.weighted(weights));
}

int Round(double x) {
    // lround takes halves away from zero, so 2.5 becomes 3.
    return static_cast<int>(std::lround(x));
}

// A cumulative table of weights, for many draws from the same choices.
class WeightedChoice {
public:
    // Each entry holds the sum up to and including its own weight: weights 2, 3 and 5 are stored
    // as 2, 5 and 10.
    void add(double weight) { totals_.push_back((totals_.empty() ? 0 : totals_.back()) + weight); }
    bool empty() const { return totals_.empty() || totals_.back() <= 0; }
    // Picks the first running total above a random point below the grand total. With totals 2, 5
    // and 10 a point of 4 gives index 1. An entry of weight 0 repeats the total before it and is
    // never that first one. At least one weight must have been added.
    std::size_t draw(Random& rng) const {
        const double r = rng.unit() * totals_.back();
        const auto it = std::upper_bound(totals_.begin(), totals_.end(), r);
        // If rounding brings the point up to the last total, upper_bound returns the end, and the
        // cap turns that into the last entry.
        return std::min(static_cast<std::size_t>(it - totals_.begin()), totals_.size() - 1);
    }

private:
    std::vector<double> totals_;
};

// Collects the log in one string. Each call writes whole lines, so size() between two calls is the
// position where the next line begins.
class LogWriter {
public:
    // The line end is kept as a view, so the string behind it must outlive the writer. Here it
    // belongs to the generator's options.
    explicit LogWriter(std::string_view lineEnd) : lineEnd_(lineEnd) { text_.reserve(1 << 16); }

    void line(std::string_view s = {}) {
        text_ += s;
        text_ += lineEnd_;
    }
    // Puts exactly one space between label and value. render relies on this when it works out
    // where the date and time begin.
    void field(std::string_view label, std::string_view value) {
        text_ += label;
        text_ += ' ';
        text_ += value;
        text_ += lineEnd_;
    }
    void field(std::string_view label, int value) {
        text_ += label;
        text_ += ' ';
        number(value);
        text_ += lineEnd_;
    }
    // Tab-separated figures, then a status word, as one soldier line.
    void soldier(std::span<const int> figures, std::string_view status) {
        for (const int f : figures) {
            number(f);
            text_ += '\t';
        }
        text_ += status;
        text_ += lineEnd_;
    }
    std::size_t size() const { return text_.size(); }
    // Moves the text out, so the writer is finished after this call.
    std::string take() { return std::move(text_); }

private:
    void number(int value) {
        // The longest int, -2147483648, takes 11 characters, so 16 are enough and to_chars cannot
        // run out of room.
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, result.ptr);
    }

    std::string text_;
    std::string_view lineEnd_;
};

std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    // Pads to at least two digits and never cuts: 7 becomes "07" and 123 stays "123".
    return s.size() < 2 ? "0" + s : s;
}

std::string Clock(int hours, int minutes, int seconds) {
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian).
struct CivilDate {
    int year;
    int month;
    int day;
};

// Counts in years that begin on 1 March, so that a leap day comes last and does not shift the
// months. Day 0 becomes 719468, which is era 4 and day 135080 of it, then year 369 and day 306 of
// that year. That is month 10 counted from March and day 1, and with the correction for January
// the result is 1970-01-01.
CivilDate CivilFromDays(std::int64_t days) {
    // Moves the origin from 1970-01-01 to 1 March of year 0, the start of a 400-year era.
    days += 719468;
    // An era of 400 years has 146097 days. Integer division cuts towards zero, so a negative count
    // is lowered first to end up in the era before.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year, 0 to 399.
    // The terms follow the rules for 4, 100 and 400 years.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, each five months have 153 days, 31, 30, 31, 30 and 31. The two formulas turn
    // a day of the year into a month from 0 and back into that month's first day.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const auto month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    const auto year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400);
    // January and February are the last months of a year that began in March, so their calendar
    // year is one higher.
    return {month <= 2 ? year + 1 : year, month, day};
}

// Rounds down where plain division cuts towards zero: -1 / 86400 is 0, but the second before 1970
// belongs to day -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// "DD/MM/YYYY" and "HH:MM:SS", as the game writes them.
std::string LogDate(std::int64_t when) {
    // `when` counts seconds from the start of 1970-01-01, and no time zone is applied.
    const CivilDate d = CivilFromDays(FloorDiv(when, 86400));
    return TwoDigits(d.day) + "/" + TwoDigits(d.month) + "/" + std::to_string(d.year);
}

std::string LogTime(std::int64_t when) {
    // Taking off whole days rounded down leaves 0 to 86399 even for times before 1970: -1 gives
    // 86399, which is 23:59:59.
    const std::int64_t s = when - FloorDiv(when, 86400) * 86400;
    return Clock(static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                 static_cast<int>(s % 60));
}

std::string_view StatusWord(Status s) {
    switch (s) {
    case Status::Alive:
        return "ALIVE";
    case Status::Dead:
        return "DEAD";
    case Status::Routed:
        return "ROUTED";
    case Status::Captured:
        return "CAPTURED";
    }
    // Reached only by a value outside the enum, since the four cases above all return.
    return "ALIVE";
}

std::string_view YesNo(bool b) {
    return b ? "YES" : "NO";
}

// One battle, made for a single call of write(). It refers to the options and the plan without
// copying them, so both must outlive it.
class Battle {
public:
    Battle(const GeneratorOptions& options, std::uint64_t seed, const BattlePlan* plan = nullptr)
        : options_(options), rng_(seed), plan_(plan) {}

    // Each step needs the one before it: fight wounds the men raise has enlisted, and render
    // prints the counts fight has settled.
    std::string write() {
        raise();
        fight();
        return render();
    }

    // The positions are set while render writes the log, so they are 0 until write() has run.
    std::size_t dateAt() const { return dateAt_; }
    std::size_t timeAt() const { return timeAt_; }

private:
    // Chooses the players and their armies.
    void raise() {
        if (plan_ != nullptr) {
            raisePlanned();
            return;
        }
        const int count = rng_.between(options_.players.min, options_.players.max);
        // An odd player out goes to either side with equal chance: 5 players give 2 or 3
        // attackers. The extra draw is made only when the count is odd.
        int attackers = count / 2 + ((count % 2 == 1 && rng_.chance(0.5)) ? 1 : 0);

        constexpr std::array<double, 3> typeWeights{0.7, 0.2, 0.1};
        const std::size_t typeIndex = rng_.weighted(typeWeights);
        // The index ties the weights to kBattleTypes, and its entry 0 is the multiplayer battle.
        battleType_ = kBattleTypes[typeIndex];
        const bool multiplayer = typeIndex == 0;

        std::vector<const Faction*> factions;
        for (const Faction& f : Factions()) {
            factions.push_back(&f);
        }
        // Shuffling once and giving player i entry i keeps two players from getting the same
        // faction or name. The number of players must not exceed either list.
        rng_.shuffle(factions);
        std::vector<std::string_view> names(PlayerNames().begin(), PlayerNames().end());
        rng_.shuffle(names);

        for (int i = 0; i < count; ++i) {
            Player p;
            p.attacker = i < attackers;
            p.faction = factions[static_cast<std::size_t>(i)];
            // Online everyone is human but the odd filler; offline one person
            // plays against the computer.
            p.human = multiplayer ? (i == 0 || !rng_.chance(0.1)) : i == 0;
            // A computer player is called after his faction.
            p.name = p.human ? std::string(names[static_cast<std::size_t>(i)])
                             : std::string(p.faction->name);
            raiseArmy(p);
            players_.push_back(std::move(p));
        }
        // Players are listed in the order they joined, which now and then mixes the sides.
        if (rng_.chance(0.25)) {
            rng_.shuffle(players_);
        }

        // These pointers refer to elements of players_, so they are gathered only after the last
        // push_back and the shuffle.
        std::vector<const Player*> humans;
        for (const Player& p : players_) {
            if (p.human) {
                humans.push_back(&p);
            }
        }
        // The first player made is human in every battle type, so there is at least one to pick as
        // host.
        host_ = rng_.pick(humans)->name;
        allocateFlorins();
    }

    // The plan's players on the plan's sides, each with an army of his own.
    void raisePlanned() {
        // A planned battle is either multiplayer or custom. The historical type occurs only in
        // unplanned ones.
        battleType_ = plan_->multiplayer ? kBattleTypes[0] : kBattleTypes[1];
        std::vector<const Faction*> factions;
        for (const Faction& f : Factions()) {
            factions.push_back(&f);
        }
        rng_.shuffle(factions);
        for (std::size_t i = 0; i < plan_->players.size(); ++i) {
            const CastMember& member = plan_->players[i];
            Player p;
            p.attacker = member.attacker;
            // The remainder lets a plan have more players than there are factions. Factions repeat
            // only in that case.
            p.faction = factions[i % factions.size()];
            p.human = member.human;
            p.name = p.human ? member.name : std::string(p.faction->name);
            raiseArmy(p);
            players_.push_back(std::move(p));
        }
        std::vector<const Player*> humans;
        for (const Player& p : players_) {
            if (p.human) {
                humans.push_back(&p);
            }
        }
        // A plan may consist of computer players alone, and then the first one is the host. The
        // plan must name at least one player.
        host_ = humans.empty() ? players_.front().name : rng_.pick(humans)->name;
        allocateFlorins();
    }

    void allocateFlorins() {
        // Each side's florins cover its dearest army.
        for (const bool attacker : {true, false}) {
            int dearest = 0;
            for (const Player& p : players_) {
                if (p.attacker == attacker) {
                    // The price of an army is the sum of its units' costs, so the armies must be
                    // complete before this runs.
                    dearest = std::max(dearest, spent(p));
                }
            }
            int level = kFlorinLevels.back();
            // The levels rise, so the first one that is high enough is the smallest: a dearest
            // army of 8120 passes over 7500 and settles on 10000.
            for (const int l : kFlorinLevels) {
                if (l >= dearest) {
                    level = l;
                    break;
                }
            }
            (attacker ? attackersFlorins_ : defendersFlorins_) = level;
            for (Player& p : players_) {
                if (p.attacker == attacker) {
                    p.allocated = level;
                }
            }
        }
    }

    static int spent(const Player& p) {
        int total = 0;
        for (const Unit& u : p.units) {
            total += u.cost;
        }
        return total;
    }

    void raiseArmy(Player& p) {
        const auto roster = p.faction->roster;
        // One list for each kind of unit, reached by the number of its UnitKind.
        std::vector<const UnitType*> byKind[4];
        std::vector<const UnitType*> leaders;
        for (const UnitType* t : roster) {
            byKind[static_cast<int>(t->kind)].push_back(t);
            if (t->leads) {
                leaders.push_back(t);
            }
        }

        const int count = rng_.between(options_.units.min, options_.units.max);
        // The commander rides with the first unit, mostly a knightly one.
        Unit commander = makeUnit(rng_.pick(leaders));
        // One commander in five is a king, and three in five of those are generals as well. All
        // others are plain generals, so leader() holds for the first unit of each army.
        if (rng_.chance(0.2)) {
            commander.factionLeader = true;
            // A king leading his army is its general too, more often than not.
            commander.general = rng_.chance(0.6);
        } else {
            commander.general = true;
        }
        constexpr std::array<double, 6> starWeights{0.15, 0.3, 0.25, 0.15, 0.1, 0.05};
        commander.command = static_cast<int>(rng_.weighted(starWeights));
        // makeUnit gives at most 4 and the bonus is 1 or 2, so 6 is the highest valour a
        // commander's unit can have.
        commander.valor = std::min(commander.valor + rng_.between(1, 2), 6);
        p.rank = commander.command;
        // The commander goes in before the others and takes no part in the sorting below, so he
        // stays first.
        p.units.push_back(commander);

        std::vector<Unit> rest;
        for (int i = 1; i < count; ++i) {
            constexpr std::array<double, 4> kindWeights{0.25, 0.42, 0.27, 0.06};
            std::size_t kind = rng_.weighted(kindWeights);
            // A faction may have no units of the drawn kind. The search then moves on to the next
            // kind and wraps round. It ends because the commander's type was picked from the same
            // roster.
            while (byKind[kind].empty()) {
                kind = (kind + 1) % 4;
            }
            rest.push_back(makeUnit(rng_.pick(byKind[kind])));
        }
        // A large army may have a second general, with a unit of his own.
        if (count >= 6 && rng_.chance(0.15)) {
            // Takes the first suitable unit in the order drawn, before the sorting. If none of the
            // types can lead, the army has no second general.
            for (Unit& u : rest) {
                if (u.type->leads) {
                    u.general = true;
                    // His stars are at most 3 and never more than the commander's.
                    u.command = rng_.between(0, std::min(p.rank, 3));
                    break;
                }
            }
        }
        // Cavalry, then foot, then missiles, then the rabble.
        std::stable_sort(rest.begin(), rest.end(), [](const Unit& a, const Unit& b) {
            return static_cast<int>(a.type->kind) < static_cast<int>(b.type->kind);
        });
        for (Unit& u : rest) {
            p.units.push_back(std::move(u));
        }
        // The prices come last because they depend on valour, and the commander's has been raised
        // since his unit was made.
        for (Unit& u : p.units) {
            u.cost = cost(u);
        }
    }

    Unit makeUnit(const UnitType* type) {
        Unit u;
        u.type = type;
        u.valor = Valour(rng_);
        u.armour = Upgrade(rng_);
        u.weapon = Upgrade(rng_);
        const Range& men = options_.men;
        // The type's size is a fraction between the smallest and largest unit allowed: 0.5 with a
        // range of 20 to 100 gives 60 men.
        double size = men.min + type->size * (men.max - men.min);
        // Units that fought before come back under strength.
        if (rng_.chance(0.25)) {
            size *= rng_.real(0.6, 0.95);
        }
        const int count = std::clamp(Round(size), men.min, men.max);
        // A unit has at least one man, whatever the options say. Later steps pick a man by a
        // number from 0 to size - 1 and need one to exist.
        u.men.resize(static_cast<std::size_t>(std::max(count, 1)));
        return u;
    }

    static int cost(const Unit& u) {
        // Each point of armour or weapon adds a tenth and each point of valour 15 percent. With 60
        // men at 10 florins, armour 1, weapon 1 and valour 2 that is 600 * 1.2 * 1.3 = 936, which
        // is rounded to a multiple of 5, 935.
        const double florins = u.type->costPerMan * static_cast<double>(u.men.size()) *
                               (1 + 0.1 * (u.armour + u.weapon)) * (1 + 0.15 * u.valor);
        return std::clamp(Round(florins / 5) * 5, 5, 32000);
    }

    // Decides the outcome, then who died, fled and was taken, and by whose hand.
    void fight() {
        attackersWon_ = rng_.chance(plan_ != nullptr ? plan_->attackersChance : 0.5);
        constexpr std::array<double, 5> limitWeights{0.35, 0.2, 0.15, 0.2, 0.1};
        // 0 stands for a battle without a time limit.
        constexpr std::array<int, 5> limits{0, 30, 45, 60, 90};
        limitMinutes_ = limits[rng_.weighted(limitWeights)];
        // The third weight belongs to running out of time, which cannot happen without a limit.
        std::array<double, 4> endingWeights{0.65, 0.08, limitMinutes_ > 0 ? 0.15 : 0.0, 0.12};
        ending_ = static_cast<Ending>(rng_.weighted(endingWeights));

        // Three passes over the armies. The losses of all units must be known before the deaths
        // can be credited, and each unit's kills must be complete before muster shares them out
        // among its men.
        for (Player& p : players_) {
            const bool won = p.attacker == attackersWon_;
            for (Unit& u : p.units) {
                suffer(u, won);
            }
        }
        for (const bool attackers : {true, false}) {
            attributeLosses(attackers);
        }
        for (Player& p : players_) {
            for (Unit& u : p.units) {
                muster(u);
            }
        }
    }

    // How many of the unit died, were captured and fled.
    void suffer(Unit& u, bool won) {
        // The figures drawn below are fractions. Dead and captured are parts of the whole unit,
        // but routed is a part of those who are left after both.
        const int men = static_cast<int>(u.men.size());
        double dead = 0;
        double captured = 0;
        double routed = 0;
        if (won) {
            dead = rng_.real(0.03, 0.3);
            captured = rng_.chance(0.2) ? rng_.real(0, 0.03) : 0;
            routed = rng_.chance(0.3) ? rng_.real(0, 0.25) : 0;
        } else {
            // On the losing side the way the battle ended sets the ranges: a rout has most
            // survivors fleeing, while an opponent who quit has lost comparatively few.
            switch (ending_) {
            case Ending::Routed:
                dead = rng_.real(0.25, 0.6);
                captured = rng_.real(0, 0.12);
                routed = rng_.real(0.7, 1.0);
                break;
            case Ending::Destroyed:
                dead = rng_.real(0.55, 0.85);
                captured = 1;
                break;
            case Ending::TimeExpired:
                dead = rng_.real(0.15, 0.45);
                captured = rng_.real(0, 0.04);
                routed = rng_.real(0.1, 0.5);
                break;
            case Ending::Quit:
                dead = rng_.real(0.1, 0.35);
                captured = rng_.real(0, 0.03);
                routed = rng_.real(0, 0.2);
                break;
            }
            // Now and then a unit is wiped out. The factors below still apply, so of a missile
            // unit 60 percent die and of a leader's unit 70 percent.
            if (ending_ != Ending::Quit && rng_.chance(0.05)) {
                dead = 1;
            }
        }
        if (u.type->kind == UnitKind::Missile) {
            dead *= 0.6;
        }
        if (u.type->kind == UnitKind::Cavalry) {
            captured *= 0.3;
        }
        if (u.leader()) {
            dead *= 0.7;
        }
        // Worked through for 60 men with fractions 0.4, 0.1 and 0.8: 24 die, 6 are captured, and
        // of the 30 left 24 flee, so 6 still stand.
        u.dead = std::clamp(Round(dead * men), 0, men);
        if (ending_ == Ending::Destroyed && !won) {
            // Nobody leaves the field: whoever did not die was taken.
            u.captured = men - u.dead;
        } else {
            // Capped at the men still alive, so that dead and captured cannot add up to more than
            // the unit.
            u.captured = std::min(Round(captured * men), men - u.dead);
        }
        u.routed = Round(routed * (men - u.dead - u.captured));
    }

    // Credits each death on one side to a unit of the other (or, now and then,
    // to the side's own missiles), and each capture to an enemy player.
    void attributeLosses(bool attackers) {
        // The lists point straight at units and players inside players_. Nothing is added or moved
        // while they are in use, so the pointers stay good.
        std::vector<Unit*> killers;
        WeightedChoice killerChoice;
        std::vector<Unit*> ownMissiles;
        WeightedChoice missileChoice;
        std::vector<Player*> captors;
        WeightedChoice captorChoice;
        for (Player& p : players_) {
            if (p.attacker != attackers) {
                // Prisoners go mostly to players with much cavalry. Starting from 1 keeps a player
                // without any in the draw and the total above zero.
                double horse = 1;
                for (Unit& u : p.units) {
                    const double men = static_cast<double>(u.men.size());
                    killers.push_back(&u);
                    // The chance of a kill grows with the type's power and the unit's size.
                    // Missile units count a fifth more and the winning side three tenths more.
                    killerChoice.add(u.type->power * men *
                                     (u.type->kind == UnitKind::Missile ? 1.2 : 1.0) *
                                     (p.attacker == attackersWon_ ? 1.3 : 1.0));
                    if (u.type->kind == UnitKind::Cavalry) {
                        horse += men;
                    }
                }
                captors.push_back(&p);
                captorChoice.add(horse);
            } else {
                for (Unit& u : p.units) {
                    if (u.type->kind == UnitKind::Missile) {
                        ownMissiles.push_back(&u);
                        missileChoice.add(static_cast<double>(u.men.size()));
                    }
                }
            }
        }
        // `attackers` names the side whose losses are shared out, so the victims are on that side
        // and the killers and captors gathered above are on the other.
        for (Player& p : players_) {
            if (p.attacker != attackers) {
                continue;
            }
            for (const Unit& victim : p.units) {
                for (int i = 0; i < victim.dead; ++i) {
                    // About 15 deaths in 1000 are due to the side's own archers, if it has any.
                    // Such a death adds to one soldier's friendlyKills and to no unit's kills, so
                    // the kills of the other side can add up to less than this side's dead.
                    if (!ownMissiles.empty() && rng_.chance(0.015)) {
                        Unit& shooter = *ownMissiles[missileChoice.draw(rng_)];
                        const auto who = rng_.between(0, static_cast<int>(shooter.men.size()) - 1);
                        ++shooter.men[static_cast<std::size_t>(who)].friendlyKills;
                    } else {
                        // The draw needs a unit on the other side, so both sides must have an army
                        // when men have fallen.
                        ++killers[killerChoice.draw(rng_)]->kills;
                    }
                }
                for (int i = 0; i < victim.captured; ++i) {
                    ++captors[captorChoice.draw(rng_)]->enemyCaptured;
                }
            }
        }
    }

    // Gives every man of the unit his figures and his fate.
    void muster(Unit& u) {
        // Lays out the fates in blocks, one entry for each man, and shuffles them, so the totals
        // come out exact while the men are chosen at random.
        std::vector<Status> fates;
        fates.reserve(u.men.size());
        fates.insert(fates.end(), static_cast<std::size_t>(u.dead), Status::Dead);
        fates.insert(fates.end(), static_cast<std::size_t>(u.captured), Status::Captured);
        fates.insert(fates.end(), static_cast<std::size_t>(u.routed), Status::Routed);
        // Fills the rest up with men still standing. This relies on the three counts not exceeding
        // the unit's size, since resize would otherwise cut fates off.
        fates.resize(u.men.size(), Status::Alive);
        rng_.shuffle(fates);
        for (std::size_t i = 0; i < u.men.size(); ++i) {
            Soldier& s = u.men[i];
            s.status = fates[i];
            // Veterans stand out; the first man shows the unit's own valour.
            s.valor = (i > 0 && rng_.chance(0.08)) ? u.valor + 1 : u.valor;
            // A dead man has 0 hits left. The others have those of their type, and a man with more
            // than one may lose one below, so nobody alive falls to 0.
            s.hits = s.status == Status::Dead ? 0 : u.type->hitPoints;
            if (s.hits > 1 && rng_.chance(0.3)) {
                --s.hits;
            }
        }
        // Kills are dealt out whatever a man's fate, so the fallen may have some too. The men's
        // kills add up to the unit's.
        for (int k = 0; k < u.kills; ++k) {
            const auto who = rng_.between(0, static_cast<int>(u.men.size()) - 1);
            ++u.men[static_cast<std::size_t>(who)].kills;
        }
    }

    std::string render() {
        LogWriter w(options_.lineEnd);
        const std::string rule(64, '=');
        const std::string thin(64, '-');

        w.line("Medieval: Total War - Battle Log");
        w.line("Version 1.1 (Build 0517)");
        w.line(rule);
        w.line();

        std::string date;
        std::string time;
        if (plan_ != nullptr) {
            date = LogDate(plan_->when);
            time = LogTime(plan_->when);
        } else {
            const int year = rng_.between(2002, 2004);
            const int month = rng_.between(1, 12);
            // Stopping at 28 gives a date that exists in each month of each year.
            const int day = rng_.between(1, 28);
            // One draw a statement: the order of a call's arguments is the
            // compiler's choice, and the bytes must not depend on it.
            const int hour = rng_.between(10, 23);
            const int minute = rng_.between(0, 59);
            const int second = rng_.between(0, 59);
            date = TwoDigits(day) + "/" + TwoDigits(month) + "/" + std::to_string(year);
            time = Clock(hour, minute, second);
        }

        std::string mapName;
        std::string battleName;
        bool customMap = false;
        if (plan_ != nullptr) {
            mapName = plan_->map;
            battleName = "Battle of " + mapName;
        } else if (battleType_ == "Historical Battle") {
            const HistoricalBattle& h = rng_.pick(HistoricalBattles());
            mapName = h.province;
            battleName = "Battle of " + std::string(h.name);
        } else if (rng_.chance(0.15)) {
            customMap = true;
            mapName = rng_.pick(CustomMaps());
            battleName = mapName;
        } else {
            mapName = rng_.pick(Provinces());
            battleName = "Battle of " + mapName;
        }

        int minutes = 0;
        int seconds = 0;
        // When time ran out the battle lasted exactly as long as the limit. Otherwise it ends
        // before it: with a limit of 30 the longest is 29 minutes and 59 seconds.
        if (ending_ == Ending::TimeExpired) {
            minutes = limitMinutes_;
        } else {
            minutes = rng_.between(12, limitMinutes_ > 0 ? limitMinutes_ - 1 : 55);
            seconds = rng_.between(0, 59);
        }

        std::string attackers;
        std::string defenders;
        for (const Player& p : players_) {
            std::string& list = p.attacker ? attackers : defenders;
            // The separator goes in front of each name but the first, so the list has none at the
            // end.
            list += list.empty() ? "" : ", ";
            list += p.name;
        }

        constexpr std::array<std::string_view, 4> seasons{"Spring", "Summer", "Autumn", "Winter"};
        constexpr std::array<std::string_view, 4> difficulties{"Easy", "Normal", "Hard", "Expert"};
        constexpr std::array<double, 4> difficultyWeights{0.15, 0.45, 0.3, 0.1};
        constexpr std::array<std::string_view, 3> periods{"Early Period", "High Period",
                                                          "Late Period"};
        constexpr std::array<std::string_view, 4> endings{"Enemy Routed", "Enemy Destroyed",
                                                          "Time Expired", "Enemy Quit"};
        // Goes by the largest size the options allow, not by the men actually raised, so
        // understrength units do not change the word.
        const int men = options_.men.max;
        const std::string_view unitSize = men <= 40    ? "Small"
                                          : men <= 100 ? "Normal"
                                          : men <= 150 ? "Large"
                                                       : "Huge";

        w.field("Battle Type::", battleType_);
        // Taken just before the line is written: the date begins after the label and the one space
        // field() adds. If the label changes, the text measured here must change with it.
        dateAt_ = w.size() + std::string_view("Date:: ").size();
        w.field("Date::", date);
        timeAt_ = w.size() + std::string_view("Time:: ").size();
        w.field("Time::", time);
        w.field("Host::", host_);
        w.field("Attackers::", attackers);
        w.field("Defenders::", defenders);
        w.field("Victory for::", attackersWon_ ? "ATTACKERS" : "DEFENDERS");
        // The limit can be as long as 90 minutes, which is written as 01:30:00.
        w.field("Game Time::", Clock(minutes / 60, minutes % 60, seconds));
        w.field("Battle Name::", battleName);
        w.field("Map Name::", mapName);
        w.field("Is Custom Map::", YesNo(customMap));
        w.field("Attackers' Florins::", attackersFlorins_);
        w.field("Defenders' Florins::", defendersFlorins_);
        // The remaining draws are made while the lines are written, one a statement. Moving a line
        // that draws therefore alters the values of the others for the same seed.
        w.field("Season::", rng_.pick(seasons));
        w.field("Difficulty::", difficulties[rng_.weighted(difficultyWeights)]);
        w.field("Time Limit::",
                limitMinutes_ > 0 ? std::to_string(limitMinutes_) + " Minutes" : "None");
        w.field("Game Style::", rng_.pick(periods));
        w.field("Unit Size::", unitSize);
        w.field("Limited Ammo::", YesNo(rng_.chance(0.7)));
        w.field("Fatigue::", YesNo(rng_.chance(0.8)));
        w.field("Morale::", YesNo(rng_.chance(0.9)));
        w.field("Restricted Camera::", YesNo(rng_.chance(0.3)));
        w.field("Battle Terminated How?::", endings[static_cast<std::size_t>(ending_)]);
        w.line();
        w.line(rule);

        for (const Player& p : players_) {
            renderPlayer(w, p, thin);
        }
        return w.take();
    }

    static void renderPlayer(LogWriter& w, const Player& p, const std::string& thin) {
        int troops = 0;
        int killed = 0;
        int captured = 0;
        int routed = 0;
        int enemyKilled = 0;
        // The player's totals are added up from his units, so the two always agree in the log.
        // Enemies captured is the exception and comes from the player himself.
        for (const Unit& u : p.units) {
            troops += static_cast<int>(u.men.size());
            killed += u.dead;
            captured += u.captured;
            routed += u.routed;
            enemyKilled += u.kills;
        }
        w.field("Player Name::", p.name);
        w.line(thin);
        w.field("Player Type::", p.human ? "Human" : "AI");
        w.field("Stance::", p.attacker ? "Attacker" : "Defender");
        w.field("Florins Allocated::", p.allocated);
        w.field("Florins Spent::", spent(p));
        w.field("Number of Units::", static_cast<int>(p.units.size()));
        w.field("Total Troop Count::", troops);
        w.field("Total Men Killed::", killed);
        w.field("Total Men Captured::", captured);
        w.field("Total Men Routed::", routed);
        w.field("Total Enemy Killed::", enemyKilled);
        w.field("Total Enemy Captured::", p.enemyCaptured);
        w.field("General's Rank::", p.rank);
        w.line();
        w.line("Units:");
        for (const Unit& u : p.units) {
            renderUnit(w, u);
        }
    }

    static void renderUnit(LogWriter& w, const Unit& u) {
        w.field("Unit Type:", u.type->name);
        w.field("Is General:", YesNo(u.general));
        w.field("Is Faction Leader:", YesNo(u.factionLeader));
        w.line();
        w.field("Kills This Battle:", u.kills);
        // Routed men are not losses, so subtracting the captured men from this figure gives the
        // dead.
        w.field("Losses This Battle:", u.dead + u.captured);
        // The game spells the label so.
        w.field("Inital Cost of Unit:", u.cost);
        w.line("No.\tValour\tHits\tArmour\tWeapon\tKills\tFriendly\tStatus");
        for (std::size_t i = 0; i < u.men.size(); ++i) {
            const Soldier& s = u.men[i];
            const int number = static_cast<int>(i) + 1;
            // The commander's line has eight figures before the status where the others have
            // seven, so the column headings fit only the lines without command stars. It needs a
            // leader in the unit and applies to the first man alone.
            if (i == 0 && u.leader()) {
                // The commander's own line carries his command stars second.
                const std::array figures{number,   u.command, s.valor, s.hits,
                                         u.armour, u.weapon,  s.kills, s.friendlyKills};
                w.soldier(figures, StatusWord(s.status));
            } else {
                const std::array figures{number,   s.valor, s.hits,         u.armour,
                                         u.weapon, s.kills, s.friendlyKills};
                w.soldier(figures, StatusWord(s.status));
            }
        }
        // An empty line closes each unit.
        w.line();
    }

    // The order matches typeWeights in raise, and raisePlanned picks entries 0 and 1 by number.
    static constexpr std::array<std::string_view, 3> kBattleTypes{
        "Multiplayer Battle", "Custom Battle", "Historical Battle"};

    const GeneratorOptions& options_;
    // Seeded once in the constructor and used by all steps. It is the only source of chance in a
    // battle.
    Random rng_;
    const BattlePlan* plan_;
    std::size_t dateAt_ = 0;
    std::size_t timeAt_ = 0;
    std::vector<Player> players_;
    std::string_view battleType_;
    std::string host_;
    int attackersFlorins_ = 0;
    int defendersFlorins_ = 0;
    bool attackersWon_ = true;
    int limitMinutes_ = 0;
    Ending ending_ = Ending::Routed;
};

} // namespace

BattleGenerator::BattleGenerator(GeneratorOptions options) : options_(std::move(options)) {}

std::string BattleGenerator::generate(std::uint64_t seed) const {
    // Each call makes a Battle of its own, so the generator keeps nothing from one log to the next
    // and the order of calls does not matter.
    return Battle(options_, seed).write();
}

PlannedLog BattleGenerator::generate(std::uint64_t seed, const BattlePlan& plan) const {
    Battle battle(options_, seed, &plan);
    PlannedLog log;
    // The text must be written before the two positions are read, because render is what sets
    // them.
    log.text = battle.write();
    log.dateAt = battle.dateAt();
    log.timeAt = battle.timeAt();
    return log;
}

void Restamp(PlannedLog& log, std::int64_t when) {
    // Dates of years 1000 to 9999 and times keep their width, so the rest of the
    // log stays where it is.
    const std::string date = LogDate(when);
    const std::string time = LogTime(when);
    // Each replace overwrites as many characters as it puts in, 10 for the date and 8 for the
    // time. The time stands after the date, so a date of another length would make timeAt point to
    // the wrong place.
    log.text.replace(log.dateAt, date.size(), date);
    log.text.replace(log.timeAt, time.size(), time);
}

} // namespace gen
