/*
 * Turns the text of an open log into a BattleRecord, with the order of the read calls standing for
 * the layout of the log. readBattleLog takes the header, then runs readPlayerSection for the
 * players, which in turn runs readUnitSection for the units; labelled lines go through readField,
 * soldier lines come straight from the LogSource. All of them advance the same source, so one line
 * too many or too few in a section misplaces what follows. A LogFormatError passes out of
 * readUnitSection, while the two levels above turn it into Valid false and a text in failure_. A
 * log must be opened before any of this, and readBattleLog leaves it closed.
 */
#include "LogReader.h"

#include "ByteMask.h"
#include "LogFormatError.h"
#include "LogSource.h"
#include "TextReader.h"
#include "modLogFile.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <utility>

namespace logreading {
namespace {

// Only spaces are cut; a tab at either end stays. Text of nothing but spaces gives an empty view.
// The result points into `s`, so it lives no longer than the text behind it.
std::string_view TrimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-space exists here, so the second search cannot fail. For "  12 " first is 2 and the
    // last is 3, which gives a length of 3 - 2 + 1 = 2.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 32-bit arithmetic that fails instead of wrapping.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    std::int32_t result = 0;
    // The builtin returns true when the exact sum does not fit in `result`, so no signed overflow,
    // which would be undefined, takes place.
    if (__builtin_add_overflow(a, b, &result)) {
        throw LogFormatError("sum out of range");
    }
    return result;
}

std::int32_t Subtract(std::int32_t a, std::int32_t b) {
    std::int32_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        throw LogFormatError("difference out of range");
    }
    return result;
}

} // namespace

// These are defaulted here and not in the header because the unique_ptr member needs the complete
// LogSource to delete it, and the header only declares that class.
LogReader::LogReader() = default;
LogReader::~LogReader() = default;
LogReader::LogReader(LogReader&&) noexcept = default;
LogReader& LogReader::operator=(LogReader&&) noexcept = default;

std::string LogReader::openFile(const std::string& path, platform::FolderCursor* cursor) {
    // The old log goes first, so a failed open leaves no log open rather than the previous one.
    close();
    std::string why;
    source_ = LogSource::OpenFile(path, why, cursor);
    return source_ ? std::string() : why;
}

void LogReader::openBytes(std::string bytes) {
    close();
    source_ = LogSource::FromBytes(std::move(bytes));
}

void LogReader::close() noexcept {
    source_.reset();
}

// The reading methods reach the log through here, so reading with none open ends in a
// LogFormatError and not in a null dereference.
LogSource& LogReader::source() {
    if (!source_) {
        throw LogFormatError("no log is open");
    }
    return *source_;
}

void LogReader::noteFailure(const std::exception& error) {
    const std::size_t line = source_ ? source_->lineNumber() : 0;
    failure_ = "line " + std::to_string(line) + ": " + error.what();
}

std::string_view LogReader::readLine() {
    return source().nextLine();
}

// Reads `skip` lines and keeps the last: with 2, one line is passed over and the next is used. An
// empty prefix returns that whole line, trimmed, which is how callers step over lines they do not
// need.
std::string LogReader::readField(std::string_view prefix, std::int16_t skip) {
    std::string_view line;
    for (std::int16_t i = 0; i < skip; ++i) {
        // Each read ends the life of the view before it, so only the last line may be used after
        // the loop.
        line = readLine();
    }
    if (line.size() < prefix.size()) {
        throw LogFormatError("line shorter than its label");
    }
    // The prefix serves only by its length; its characters are not compared with the line. The
    // result is a copy, so it outlasts later reads.
    return std::string(TrimSpaces(line.substr(prefix.size())));
}

// Counts commas and adds one: "A,B" gives 2, and an empty text still gives 1.
std::int16_t CountEntries(std::string_view text) {
    if (text.size() > 32767) {
        throw LogFormatError("list too long");
    }
    const auto count = 1 + std::count(text.begin(), text.end(), ',');
    // The length limit alone is not enough: 32767 commas pass it but make 32768 entries, one more
    // than the return type holds.
    if (count > 32767) {
        throw LogFormatError("too many entries");
    }
    return static_cast<std::int16_t>(count);
}

namespace {

// ToLogNumber for every spelling beyond a few plain digits.
std::int16_t ToLogNumberInFull(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    // Leading zeros of any length do not count towards the magnitude.
    std::int32_t magnitude = 0;
    bool tooLarge = false;
    while (i < n && IsDigit(text[i])) {
        // Once too large, the magnitude stops growing, so it never passes 327689 (32768 * 10 + 9)
        // and cannot overflow however many digits follow. The remaining digits are still walked
        // over.
        if (!tooLarge) {
            magnitude = magnitude * 10 + (text[i] - '0');
            // 32768 itself is let through because it is valid with a minus sign; the range check
            // at the end refuses it with a plus.
            tooLarge = magnitude > 32768;
        }
        ++i;
    }
    if (i == digitsStart) {
        throw LogFormatError("not a number");
    }
    // The fraction rounds exactly: compare it with one half digit by digit.
    enum class Fraction { None, BelowHalf, Half, AboveHalf } fraction = Fraction::None;
    if (i < n && text[i] == '.') {
        ++i;
        // A fractional part has digits: "5." is no number, as ".5" is not.
        if (i == n || !IsDigit(text[i])) {
            throw LogFormatError("not a number");
        }
        bool first = true;
        while (i < n && IsDigit(text[i])) {
            const char d = text[i];
            if (first) {
                // The first digit settles the matter unless it is 0 or 5; those two can still be
                // changed by a later digit that is not zero. So "0.50" stays Half, "0.501" becomes
                // AboveHalf and "0.04" becomes BelowHalf.
                fraction = d < '5' ? (d == '0' ? Fraction::None : Fraction::BelowHalf)
                                   : (d == '5' ? Fraction::Half : Fraction::AboveHalf);
                first = false;
            } else if (d != '0') {
                if (fraction == Fraction::Half) {
                    fraction = Fraction::AboveHalf;
                } else if (fraction == Fraction::None) {
                    fraction = Fraction::BelowHalf;
                }
            }
            ++i;
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    // Anything left over fails the number, as in "12x" or "1 2".
    if (i != n || tooLarge) {
        throw LogFormatError("not a number");
    }
    const bool roundUp =
        fraction == Fraction::AboveHalf || (fraction == Fraction::Half && magnitude % 2 == 1);
    const std::int32_t rounded = magnitude + (roundUp ? 1 : 0);
    const std::int32_t value = negative ? -rounded : rounded;
    // Checked after rounding, which can leave the range: "32767.5" rounds to 32768 and fails,
    // while "-32768.5" rounds to the even -32768 and passes.
    if (value < -32768 || value > 32767) {
        throw LogFormatError("number out of range");
    }
    return static_cast<std::int16_t>(value);
}

// Nearly every number in a log is one to four plain digits: true, with the
// value, for those.
inline bool PlainNumber(const char* text, std::size_t n, std::int32_t& value) {
    // For n = 0 the unsigned subtraction wraps to a huge value, so one comparison refuses both
    // empty text and more than four characters.
    if (n - 1 >= 4) {
        return false;
    }
    std::uint32_t sum = 0;
    std::uint32_t notDigits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A character below '0' wraps to a large unsigned value, so the single test for more than
        // 9 catches characters on both sides of the digits. The sum is then meaningless, and
        // `value` may be used only when the result is true.
        const std::uint32_t digit = static_cast<unsigned char>(text[i]) - std::uint32_t{'0'};
        notDigits |= digit > 9 ? 1u : 0u;
        sum = sum * 10 + digit;
    }
    value = static_cast<std::int32_t>(sum);
    return notDigits == 0;
}

// Plain numbers inline, in the soldier lines' loop; the rest in full.
inline std::int16_t ConvertNumber(std::string_view text) {
    std::int32_t value = 0;
    if (PlainNumber(text.data(), text.size(), value)) {
        // Four digits reach at most 9999, so the cast loses nothing.
        return static_cast<std::int16_t>(value);
    }
    return ToLogNumberInFull(text);
}

// The number of set bits, without relying on a processor instruction.
inline unsigned CountBits(std::uint64_t x) {
    // Adds neighbouring bits in pairs, then in fours, then in bytes. For binary 1011 this step
    // leaves 0110, the pair counts 1 and 2, and the next makes them 3. The final multiplication
    // gathers the byte counts in the top byte, where the largest total, 64, fits.
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
}

// A later soldier line of the common shape: at most 64 bytes, eight entries
// parted by single tabs, no space or tab at either end, and the first and
// seventh entries plain numbers. `tabs` marks its tabs. False, with nothing
// taken, for any other line, which is then cut entry by entry.
struct SoldierLine {
    std::int32_t menCount = 0;
    std::int32_t friendlyKills = 0;
    std::string_view status;
};

// The line must not be empty, since its first and last characters are looked at; the caller has
// already stopped at an empty one. On false, `out` may hold a men count already and must be
// dropped.
inline bool ReadPlainSoldierLine(std::string_view line, std::uint64_t tabs, SoldierLine& out) {
    const std::size_t n = line.size();
    // The length test comes first because `tabs` is 0 for longer lines. Two marks side by side
    // would mean an empty entry, which the shifted mask finds. Exactly seven tabs also keeps the
    // bit scans below away from zero, for which they are undefined.
    if (n > 64 || line.front() == ' ' || line.back() == ' ' || line.front() == '\t' ||
        line.back() == '\t' || (tabs & (tabs << 1)) != 0 || CountBits(tabs) != 7) {
        return false;
    }
    // Each entry then lies between two tabs: the first before the lowest,
    // the eighth after the highest, the seventh between the two highest.
    const auto firstTab = static_cast<std::size_t>(__builtin_ctzll(tabs));
    const auto lastTab = static_cast<std::size_t>(63 - __builtin_clzll(tabs));
    // With the highest mark removed, the next highest is the sixth tab. With tabs at 2, 4, 6, 8,
    // 10, 12 and 14, the first entry has length 2, and the seventh starts at 13 with length 14 -
    // 12 - 1 = 1.
    const std::uint64_t others = tabs & ~(std::uint64_t{1} << lastTab);
    const auto sixthTab = static_cast<std::size_t>(63 - __builtin_clzll(others));
    if (!PlainNumber(line.data(), firstTab, out.menCount) ||
        !PlainNumber(line.data() + sixthTab + 1, lastTab - sixthTab - 1, out.friendlyKills)) {
        return false;
    }
    out.status = line.substr(lastTab + 1);
    return true;
}

} // namespace

std::int16_t ToLogNumber(std::string_view text) {
    return ConvertNumber(text);
}

UnitRecord LogReader::readUnitSection() {
    UnitRecord unit;
    unit.UnitType = readField("Unit Type:", 1);
    // Only the exact text "YES" counts as true; any other spelling gives false without an error.
    unit.IsGeneral = readField("Is General:", 1) == "YES";
    unit.IsFactionLeader = readField("Is Faction Leader:", 1) == "YES";
    unit.Kills = ConvertNumber(readField("Kills This Battle:", 2));
    unit.Losses = ConvertNumber(readField("Losses This Battle:", 1));
    // As only the label's length matters, respelling it with one more letter would cut one more
    // character from the line.
    unit.InitialCost = ConvertNumber(readField("Inital Cost of Unit:", 1));

    // The soldier lines come straight from the open log, which stays the
    // same to the unit's end, and are cut where they lie: each stays valid
    // until the next line is read.
    LogSource& log = source();
    // One line between the unit's fields and its first soldier line is read and dropped.
    log.nextLine();
    TextReader reader;
    reader.setLine(log.nextLine());

    const auto countStatus = [&unit](std::string_view status) {
        if (status == "ROUTED") {
            unit.MenRouted = Add(unit.MenRouted, 1);
        } else if (status == "CAPTURED") {
            unit.MenCaptured = Add(unit.MenCaptured, 1);
        }
    };

    // First soldier line: a general's or faction leader's unit has one more
    // column before each figure.
    if (unit.IsGeneral || unit.IsFactionLeader) {
        // The calls must follow the columns one by one: here entries 1, 3, 5 and 6 are kept,
        // leaving 8 and 9 for the kills and status below. In the other branch it is 1, 2, 4 and 5,
        // leaving 7 and 8.
        unit.MenCount = ConvertNumber(reader.getNextEntry());
        reader.getNextEntry();
        unit.Valor = ConvertNumber(reader.getNextEntry());
        reader.getNextEntry();
        unit.Armor = ConvertNumber(reader.getNextEntry());
        unit.Weapon = ConvertNumber(reader.getNextEntry());
        reader.getNextEntry();
    } else {
        unit.MenCount = ConvertNumber(reader.getNextEntry());
        unit.Valor = ConvertNumber(reader.getNextEntry());
        reader.getNextEntry();
        unit.Armor = ConvertNumber(reader.getNextEntry());
        unit.Weapon = ConvertNumber(reader.getNextEntry());
        reader.getNextEntry();
    }
    unit.FriendlyKills = ConvertNumber(reader.getNextEntry());
    countStatus(reader.getNextEntry());

    // Later soldier lines, up to the empty line that ends the section.
    for (;;) {
        std::uint64_t tabs = 0;
        const std::string_view line = log.nextLine(tabs);
        if (line.empty()) {
            break;
        }
        SoldierLine soldier;
        if (ReadPlainSoldierLine(line, tabs, soldier)) {
            // Overwritten, not summed, so after the loop MenCount is the first entry of the last
            // soldier line. Kills add up over the lines, while valor, armor and weapon come from
            // the first line alone.
            unit.MenCount = soldier.menCount;
            unit.FriendlyKills = Add(unit.FriendlyKills, soldier.friendlyKills);
            countStatus(soldier.status);
            continue;
        }
        reader.setLine(line);
        unit.MenCount = ConvertNumber(reader.getNextEntry());
        // Passes over entries 2 to 6, so that the next call gives the seventh.
        for (int skipped = 2; skipped <= 6; ++skipped) {
            reader.getNextEntry();
        }
        unit.FriendlyKills = Add(unit.FriendlyKills, ConvertNumber(reader.getNextEntry()));
        countStatus(reader.getNextEntry());
    }

    // Needs the captured count of the whole section, so it stands after the loop. With 60 men, 25
    // losses and 5 captured, 20 were killed and 35 remain.
    unit.MenKilled = Subtract(unit.Losses, unit.MenCaptured);
    unit.MenRemaining = Subtract(unit.MenCount, unit.Losses);
    return unit;
}

// Catches only LogFormatError; running out of memory, for one, passes on to the caller. After a
// failure the record keeps what was read up to then.
PlayerRecord LogReader::readPlayerSection() {
    failure_.clear();
    PlayerRecord player;
    try {
        player.PlayerName = readField("Player Name::", 1);
        player.PlayerType = readField("Player Type::", 2);
        player.Stance = readField("Stance::", 1);
        player.FlorinsAllocated = readField("Florins Allocated::", 1);
        player.FlorinsSpent = readField("Florins Spent::", 1);
        player.UnitCount = ToLogNumber(readField("Number of Units::", 1));
        player.TroopCount = ToLogNumber(readField("Total Troop Count::", 1));
        player.TotalMenKilled = readField("Total Men Killed::", 1);
        player.TotalMenCaptured = readField("Total Men Captured::", 1);
        player.TotalMenRouted = readField("Total Men Routed::", 1);
        player.TotalEnemyKilled = readField("Total Enemy Killed::", 1);
        player.TotalEnemyCaptured = readField("Total Enemy Captured::", 1);
        player.GeneralsRank = readField("General's Rank::", 1);
        player.Valid = true;
        readField("", 2);
        if (player.UnitCount < 1) {
            throw LogFormatError("a player needs at least one unit");
        }
        // Sized in advance, so if a unit fails, its place and those after it keep blank records.
        player.Units.assign(static_cast<std::size_t>(player.UnitCount), UnitRecord{});
        for (std::int16_t i = 0; i < player.UnitCount; ++i) {
            player.Units[static_cast<std::size_t>(i)] = readUnitSection();
        }
    } catch (const LogFormatError& error) {
        player.Valid = false;
        noteFailure(error);
    }
    return player;
}

BattleRecord LogReader::readBattleLog() {
    // The guard stands outside the try block, so the log closes only after the handler below has
    // run and noteFailure can still ask for the line number.
    failure_.clear();
    // Closed whatever the outcome, even when memory runs out.
    struct CloseAtEnd {
        LogReader& reader;
        ~CloseAtEnd() { reader.close(); }
    } closeAtEnd{*this};
    BattleRecord battle;
    battle.Valid = true;
    try {
        battle.BattleType = readField("Battle Type::", 5);
        // The header's fields, in the order they stand in the log.
        const std::array<std::pair<std::string_view, std::string BattleRecord::*>, 22> fields{{
            {"Date::", &BattleRecord::BattleDate},
            {"Time::", &BattleRecord::BattleTime},
            {"Host::", &BattleRecord::Host},
            {"Attackers::", &BattleRecord::Attackers},
            {"Defenders::", &BattleRecord::Defenders},
            {"Victory for::", &BattleRecord::VictoryFor},
            {"Game Time::", &BattleRecord::GameTime},
            {"Battle Name::", &BattleRecord::BattleName},
            {"Map Name::", &BattleRecord::MapName},
            {"Is Custom Map::", &BattleRecord::IsCustomMap},
            {"Attackers' Florins::", &BattleRecord::AttackersFlorins},
            {"Defenders' Florins::", &BattleRecord::DefendersFlorins},
            {"Season::", &BattleRecord::Season},
            {"Difficulty::", &BattleRecord::Difficulty},
            {"Time Limit::", &BattleRecord::TimeLimit},
            {"Game Style::", &BattleRecord::GameStyle},
            {"Unit Size::", &BattleRecord::UnitSize},
            {"Limited Ammo::", &BattleRecord::LimitedAmmo},
            {"Fatigue::", &BattleRecord::Fatigue},
            {"Morale::", &BattleRecord::Morale},
            {"Restricted Camera::", &BattleRecord::RestrictedCamera},
            {"Battle Terminated How?::", &BattleRecord::TerminatedHow},
        }};
        // Each row takes exactly one line, so adding or dropping a row shifts all later reads.
        for (const auto& [label, field] : fields) {
            battle.*field = readField(label, 1);
        }

        // Counting needs the commas, so it comes before the attacker list is cleared and the
        // defenders' commas become spaces.
        battle.AttackerCount = CountEntries(battle.Attackers);
        battle.DefenderCount = CountEntries(battle.Defenders);
        battle.PlayerCount = battle.AttackerCount + battle.DefenderCount;

        // The attacker list is rebuilt from the player sections below.
        battle.Attackers.clear();
        std::replace(battle.Defenders.begin(), battle.Defenders.end(), ',', ' ');

        readField("", 2);

        battle.Players.assign(static_cast<std::size_t>(battle.PlayerCount), PlayerRecord{});
        // The player counter is 16-bit, so its last value must fit.
        if (battle.PlayerCount - 1 > 32767) {
            throw LogFormatError("too many players");
        }
        for (std::int32_t i = 0; i < battle.PlayerCount; ++i) {
            PlayerRecord& player = battle.Players[static_cast<std::size_t>(i)];
            player = readPlayerSection();
            // Names join the list in section order, each followed by two spaces. This stands
            // before the validity test, so a player whose section failed after its stance was read
            // is still listed.
            if (player.Stance == "Attacker") {
                battle.Attackers += player.PlayerName;
                battle.Attackers += "  ";
            }
            battle.Valid = battle.Valid && player.Valid;
            // Stopping at once also keeps the message: another readPlayerSection would clear
            // failure_, and it would start in the middle of the broken section.
            if (!battle.Valid) {
                break;
            }
        }
    } catch (const LogFormatError& error) {
        noteFailure(error);
        battle.Valid = false;
    }
    return battle;
}

} // namespace logreading
