/*
 * Turns a parsed log record into a BattleSummary, replacing the record's text figures, dates and
 * durations with numbers. SummarizeBattle drives the work: it reads the battle's own fields first,
 * then, for a valid record only, the sides, conditions, players and units. The text readers are
 * strict and give nullopt for anything that does not fit in full, so a bad field is left absent
 * and the rest of the summary stands. The remaining functions answer questions about finished
 * summaries: who won, when the battle was played, and what the units add up to by type. No state
 * is kept between calls.
 */
#include "BattleSummary.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <utility>

namespace battles {
namespace {

// Changes ASCII letters only and ignores the locale; bytes of other characters pass through as
// they are.
std::string Capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Reads minDigits to maxDigits decimal digits from the front of `text` and
// drops them; none, and `text` unchanged, when fewer stand there.
std::optional<int> TakeDigits(std::string_view& text, std::size_t minDigits,
                              std::size_t maxDigits) {
    std::size_t n = 0;
    int value = 0;
    // Stopping at maxDigits leaves any surplus digit in the text, where the caller's next check
    // refuses it: a day of "123/" yields 12, and the "3" is then not the expected slash. The limit
    // also keeps value within an int, six digits being the most asked for here.
    while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + (text[n] - '0');
        ++n;
    }
    if (n < minDigits) {
        return std::nullopt;
    }
    text.remove_prefix(n);
    return value;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the end of one: January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // From March on, the months run 31, 30, 31, 30, 31, which is 153 days in every five; the
    // integer division spreads them rightly. January becomes month 10, and (153 * 10 + 2) / 5
    // gives 306 days before it.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, so era is 4, yoe 369,
    // doy 306 and doe 135080; 584388 + 135080 - 719468 is 0, as it must be.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The stance must match exactly, capitals included; names keep the order of the record's players.
std::vector<std::string> NamesOfStance(const logreading::BattleRecord& record,
                                       std::string_view stance) {
    std::vector<std::string> names;
    for (const auto& player : record.Players) {
        if (player.Stance == stance) {
            names.push_back(player.PlayerName);
        }
    }
    return names;
}

UnitSummary SummarizeUnit(const logreading::UnitRecord& unit) {
    UnitSummary s;
    s.type = unit.UnitType;
    s.general = unit.IsGeneral;
    s.factionLeader = unit.IsFactionLeader;
    s.men = unit.MenCount;
    s.kills = unit.Kills;
    s.losses = unit.Losses;
    s.cost = unit.InitialCost;
    s.valor = unit.Valor;
    s.weapon = unit.Weapon;
    s.armour = unit.Armor;
    s.routed = unit.MenRouted;
    s.killed = unit.MenKilled;
    s.captured = unit.MenCaptured;
    s.remaining = unit.MenRemaining;
    s.friendlyKills = unit.FriendlyKills;
    return s;
}

PlayerSummary SummarizePlayer(const logreading::PlayerRecord& player, std::string_view victoryFor) {
    PlayerSummary s;
    s.name = player.PlayerName;
    s.type = player.PlayerType;
    s.stance = player.Stance;
    s.won = StanceWon(player.Stance, victoryFor);
    // A figure that is not a whole number comes out absent rather than as 0, so the two can be
    // told apart.
    s.enemyKilled = ReadWholeNumber(player.TotalEnemyKilled);
    s.enemyCaptured = ReadWholeNumber(player.TotalEnemyCaptured);
    s.menKilled = ReadWholeNumber(player.TotalMenKilled);
    s.menRouted = ReadWholeNumber(player.TotalMenRouted);
    s.menCaptured = ReadWholeNumber(player.TotalMenCaptured);
    s.generalsRank = ReadWholeNumber(player.GeneralsRank);
    s.florinsSpent = ReadWholeNumber(player.FlorinsSpent);
    // This is the count the record states, not the size of the unit list copied below.
    s.unitCount = player.UnitCount;
    s.units.reserve(player.Units.size());
    for (const auto& unit : player.Units) {
        s.units.push_back(SummarizeUnit(unit));
    }
    return s;
}

} // namespace

std::optional<std::int64_t> ReadWholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Digits only: from_chars alone would take a sign of its own.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // A number too long for 64 bits fails here, through ec.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Symmetric about zero, so that a negated value always fits.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// The day comes first: "7/3/2004" with "09:05:00" is 7 March. Day and month may have one digit,
// while the year needs four and each part of the time two. Nothing may follow either text.
std::optional<BattleDateTime> ReadBattleDateTime(std::string_view date, std::string_view time) {
    BattleDateTime dt;
    const auto day = TakeDigits(date, 1, 2);
    if (!day || !TakeChar(date, '/')) {
        return std::nullopt;
    }
    const auto month = TakeDigits(date, 1, 2);
    if (!month || !TakeChar(date, '/')) {
        return std::nullopt;
    }
    const auto year = TakeDigits(date, 4, 4);
    if (!year || !date.empty()) {
        return std::nullopt;
    }
    const auto hour = TakeDigits(time, 2, 2);
    if (!hour || !TakeChar(time, ':')) {
        return std::nullopt;
    }
    const auto minute = TakeDigits(time, 2, 2);
    if (!minute || !TakeChar(time, ':')) {
        return std::nullopt;
    }
    const auto second = TakeDigits(time, 2, 2);
    if (!second || !time.empty()) {
        return std::nullopt;
    }
    dt.year = *year;
    dt.month = *month;
    dt.day = *day;
    dt.hour = *hour;
    dt.minute = *minute;
    dt.second = *second;
    // The digits alone would let through dates such as 31/4/2004, so the calendar has the last
    // word.
    if (!IsBattleDateTime(dt)) {
        return std::nullopt;
    }
    return dt;
}

bool IsBattleDateTime(const BattleDateTime& d) {
    // The month is tested before DaysInMonth is called, and && stops at the first failure; moving
    // the day test forward would read outside the table.
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month) && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 &&
           d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

std::optional<std::int64_t> ReadGameTimeSeconds(std::string_view text) {
    // Hours may run past a day; minutes and seconds are two digits below 60.
    const auto hours = TakeDigits(text, 1, 6);
    if (!hours || !TakeChar(text, ':')) {
        return std::nullopt;
    }
    const auto minutes = TakeDigits(text, 2, 2);
    if (!minutes || !TakeChar(text, ':')) {
        return std::nullopt;
    }
    const auto seconds = TakeDigits(text, 2, 2);
    if (!seconds || !text.empty() || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    // "26:03:09" gives 93600 + 180 + 9 = 93789. The sum is made in 64 bits because six digits of
    // hours can pass the range of a 32-bit int.
    return std::int64_t{*hours} * 3600 + *minutes * 60 + *seconds;
}

bool IsHuman(const PlayerSummary& player) {
    return player.type == "Human";
}

// The victor is written as the stance in capitals with an S: "Attacker" wins when victoryFor is
// "ATTACKERS". The case of the stance does not matter, that of victoryFor does.
bool StanceWon(std::string_view stance, std::string_view victoryFor) {
    return victoryFor == Capitals(stance) + "S";
}

// Not the opposite of StanceWon: when victoryFor names neither side, or the stance is some other
// word, both are false.
bool StanceLost(std::string_view stance, std::string_view victoryFor) {
    const std::string side = Capitals(stance);
    if (side == "ATTACKER") {
        return victoryFor == "DEFENDERS";
    }
    if (side == "DEFENDER") {
        return victoryFor == "ATTACKERS";
    }
    return false;
}

std::int64_t PlayedAtSeconds(const BattleSummary& summary) {
    return PlayedAtSeconds(summary.date, summary.modified);
}

// The battle's own date comes first, its clock figures taken as they stand with no time zone
// applied; if it is absent or impossible, the file's modification time in nanoseconds serves. For
// example, 2 January 1970 at 00:01:05 gives 86400 + 65 = 86465.
std::int64_t PlayedAtSeconds(const std::optional<BattleDateTime>& date, std::int64_t modified) {
    if (date && IsBattleDateTime(*date)) {
        const auto& d = *date;
        return DaysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) *
                   86400 +
               d.hour * 3600 + d.minute * 60 + d.second;
    }
    // Floor division, so that times before 1970 still order rightly.
    const std::int64_t ns = modified;
    // Plain division rounds towards zero, which would put -1 ns in second 0; this gives -1, and
    // -1500000000 ns gives -2.
    return ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000);
}

BattleSummary SummarizeBattle(const logreading::BattleRecord& record, std::string_view error) {
    BattleSummary s;
    s.valid = record.Valid;
    if (!s.valid) {
        s.error = error.empty() ? std::string("Invalid logfile format") : std::string(error);
    }
    // From here to the florins the fields are filled for an invalid record too, with whatever was
    // read before it failed.
    s.date = ReadBattleDateTime(record.BattleDate, record.BattleTime);
    s.map = record.MapName;
    s.type = record.BattleType;
    s.style = record.GameStyle;
    s.host = record.Host;
    s.victoryFor = record.VictoryFor;
    s.lastedSeconds = ReadGameTimeSeconds(record.GameTime);
    s.playerCount = record.PlayerCount;
    s.attackersFlorins = ReadWholeNumber(record.AttackersFlorins);
    s.defendersFlorins = ReadWholeNumber(record.DefendersFlorins);
    if (!s.valid) {
        // Players after the failure are empty slots, and the one that failed
        // is half read: none of them is worth counting.
        return s;
    }
    s.attackers = NamesOfStance(record, "Attacker");
    s.defenders = NamesOfStance(record, "Defender");
    // ConditionOf finds these by position, so their order must stay that of the Condition
    // enumerators.
    s.conditions = {record.Season,      record.Difficulty,       record.UnitSize,
                    record.TimeLimit,   record.Fatigue,          record.Morale,
                    record.LimitedAmmo, record.RestrictedCamera, record.TerminatedHow};
    s.players.reserve(record.Players.size());
    for (const auto& player : record.Players) {
        s.players.push_back(SummarizePlayer(player, record.VictoryFor));
    }
    return s;
}

// The view points into the battle's own string and must not outlive it. A condition beyond those
// held gives an empty view.
std::string_view ConditionOf(const BattleSummary& battle, Condition condition) {
    const auto i = static_cast<std::size_t>(condition);
    return i < battle.conditions.size() ? std::string_view(battle.conditions[i])
                                        : std::string_view();
}

// Rows are compared place by place, so their order counts. Types are compared by name, not by
// number, since each side has its own table: row type 0 here may equal type 3 there. A number
// outside its table makes the two unequal.
bool UnitTotals::operator==(const UnitTotals& other) const {
    if (rows.size() != other.rows.size() || (types == nullptr) != (other.types == nullptr)) {
        return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UnitTypeTotal& a = rows[i];
        const UnitTypeTotal& b = other.rows[i];
        if (a.type >= types->size() || b.type >= other.types->size() ||
            (*types)[a.type] != (*other.types)[b.type] || a.fielded != b.fielded ||
            a.men != b.men || a.kills != b.kills || a.losses != b.losses || a.cost != b.cost) {
            return false;
        }
    }
    return true;
}

UnitTotals SumUnitsByType(const BattleSummary& battle) {
    // The keys are views of the battle's own strings, good for the length of this call; the names
    // are copied into the table below. The map's sorted order also makes the rows independent of
    // the order of players and units, which the comparison above relies on.
    std::map<std::string_view, UnitTypeTotal> byType;
    for (const auto& p : battle.players) {
        for (const auto& u : p.units) {
            UnitTypeTotal& row = byType[u.type];
            ++row.fielded;
            row.men += u.men;
            row.kills += u.kills;
            row.losses += u.losses;
            row.cost += u.cost;
        }
    }
    auto types = std::make_shared<std::vector<std::string>>();
    UnitTotals totals;
    totals.rows.reserve(byType.size());
    for (auto& [type, row] : byType) {
        // The number is the place the name is about to take, so it must be set before the name is
        // added. Units Spear, Archer, Spear give the table Archer, Spear, with row 0 fielded once
        // and row 1 twice.
        row.type = static_cast<std::uint32_t>(types->size());
        types->emplace_back(type);
        totals.rows.push_back(row);
    }
    totals.types = std::move(types);
    return totals;
}

} // namespace battles
