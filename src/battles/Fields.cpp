/*
 * Turns a battle, a player, a unit or a row of statistics into CSV records, JSON lines, cells and
 * table text. A field pairs a column with a plain function that reads one value from a row as a
 * FieldValue, which views the row's strings and name lists, so the row must outlive the value. The
 * row writers walk a span of fields, call value(row) and switch on the type of what comes back.
 * Log bytes become UTF-8 at that point, through a RowScratch that the caller keeps between rows;
 * text viewed there lasts until the scratch is next used.
 */
#include "Fields.h"

#include "logreading/Windows1252.h"
#include "text/Dates.h"
#include "text/Escapes.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace battles {
namespace {

using Type = FieldValue::Type;

// Keeps a view of `bytes`, so the argument must be a string that lives in the row; a temporary
// would leave the view dangling. The bytes stay in the log's encoding until LogText converts them.
FieldValue Text(const std::string& bytes) {
    FieldValue v;
    v.type = Type::LogText;
    v.text = bytes;
    return v;
}

// Holds the list by address, without a copy: the vector must stay in place while the value is
// read. `names` is non-null whenever the type is LogNames, and the writers dereference it on that
// ground.
FieldValue Names(const std::vector<std::string>& names) {
    FieldValue v;
    v.type = Type::LogNames;
    v.names = &names;
    return v;
}

// An absent number leaves the value Null, which comes out as an empty CSV field, a JSON null or an
// empty table cell, so a missing figure is not mistaken for 0. A plain std::int64_t converts to
// the optional by itself, so counts that are known come through here too.
FieldValue Number(const std::optional<std::int64_t>& n) {
    FieldValue v;
    if (n) {
        v.type = Type::Number;
        v.number = *n;
    }
    return v;
}

FieldValue Boolean(bool b) {
    FieldValue v;
    v.type = Type::Boolean;
    v.boolean = b;
    return v;
}

FieldValue FileNameOf(const BattleSummary& b) {
    FieldValue v;
    v.type = Type::FileName;
    v.text = b.file;
    return v;
}

// The index is used as it is: r.player must be below the size of the battle's players.
const PlayerSummary& PlayerOf(const PlayerRow& r) {
    return r.battle.players[r.player];
}

const UnitSummary& UnitOf(const UnitRow& r) {
    return r.battle.players[r.player].units[r.unit];
}

// The table shows the date first and the file last, where its end (the
// name) survives shortening. In a narrow terminal the host, the style, the
// players' count, the length, the winner and the map are left out, in that
// order; the date, the sides and the file stay.
const std::vector<Field> kFields = {
    {{"file", "File", false},
     [](const BattleSummary& b) {
         FieldValue v;
         v.type = Type::FileName;
         v.text = b.file;
         return v;
     },
     TableForm::LogState},
    {{"valid", "Valid", false},
     [](const BattleSummary& b) {
         FieldValue v;
         v.type = Type::Boolean;
         v.boolean = b.valid;
         return v;
     }},
    {{"error", "Error", false},
     [](const BattleSummary& b) {
         FieldValue v;
         // A log that read well has no error to tell, so the value stays Null and JSON gets null,
         // not an empty string.
         if (!b.valid) {
             v.type = Type::Utf8;
             v.text = b.error;
         }
         return v;
     }},
    {{"date", "Date", false, false},
     [](const BattleSummary& b) {
         FieldValue v;
         // A battle without a date stays Null; the default-made date inside FieldValue must not be
         // written as if it were real.
         if (b.date) {
             v.type = Type::Date;
             v.date = *b.date;
         }
         return v;
     },
     TableForm::Minute},
    {{"map", "Map", false, true, 1}, [](const BattleSummary& b) { return Text(b.map); }},
    {{"type", "Type", false}, [](const BattleSummary& b) { return Text(b.type); }},
    {{"style", "Style", false, true, 5}, [](const BattleSummary& b) { return Text(b.style); }},
    {{"host", "Host", false, true, 6}, [](const BattleSummary& b) { return Text(b.host); }},
    {{"attackers", "Attackers", false}, [](const BattleSummary& b) { return Names(b.attackers); }},
    {{"defenders", "Defenders", false}, [](const BattleSummary& b) { return Names(b.defenders); }},
    {{"winner", "Winner", false, true, 2},
     [](const BattleSummary& b) { return Text(b.victoryFor); }},
    {{"lasted_s", "Lasted", true, true, 3},
     [](const BattleSummary& b) { return Number(b.lastedSeconds); },
     TableForm::Clock},
    {{"players", "Players", true, true, 4},
     [](const BattleSummary& b) { return Number(std::int64_t{b.playerCount}); }},
    {{"attackers_florins", "Attackers' florins", true},
     [](const BattleSummary& b) { return Number(b.attackersFlorins); }},
    {{"defenders_florins", "Defenders' florins", true},
     [](const BattleSummary& b) { return Number(b.defendersFlorins); }},
};

// PlayerRow counts players from 0 and the rows show them from 1, so index 0 is written as 1. The
// units' rows write file and player in the same way, which lets a unit be matched to its player by
// those two fields.
const std::vector<PlayerField> kPlayerFields = {
    {{"file", "File", false}, [](const PlayerRow& r) { return FileNameOf(r.battle); }},
    {{"player", "Player", true},
     [](const PlayerRow& r) { return Number(static_cast<std::int64_t>(r.player + 1)); }},
    {{"name", "Name", false}, [](const PlayerRow& r) { return Text(PlayerOf(r).name); }},
    {{"stance", "Stance", false}, [](const PlayerRow& r) { return Text(PlayerOf(r).stance); }},
    {{"won", "Won", false}, [](const PlayerRow& r) { return Boolean(PlayerOf(r).won); }},
    {{"enemy_killed", "Enemy killed", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).enemyKilled); }},
    {{"enemy_captured", "Enemy captured", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).enemyCaptured); }},
    {{"men_killed", "Men killed", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).menKilled); }},
    {{"men_routed", "Men routed", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).menRouted); }},
    {{"generals_rank", "General's rank", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).generalsRank); }},
    {{"florins_spent", "Florins spent", true},
     [](const PlayerRow& r) { return Number(PlayerOf(r).florinsSpent); }},
    {{"units", "Units", true},
     [](const PlayerRow& r) { return Number(std::int64_t{PlayerOf(r).unitCount}); }},
};

// A unit's whole-number figure.
template <std::int32_t UnitSummary::*Member> FieldValue UnitFigure(const UnitRow& r) {
    // The member is a template argument, so each figure gets a plain function whose address fits
    // RowField::value; a lambda that captured the member could not be stored there. The braces
    // admit the widening from 32 to 64 bits and would reject a narrowing one.
    return Number(std::int64_t{UnitOf(r).*Member});
}

// The order here is the order of the columns in the units' rows. Unit numbers start at 1 within
// their player, so they are unique only together with file and player.
const std::vector<UnitField> kUnitFields = {
    {{"file", "File", false}, [](const UnitRow& r) { return FileNameOf(r.battle); }},
    {{"player", "Player", true},
     [](const UnitRow& r) { return Number(static_cast<std::int64_t>(r.player + 1)); }},
    {{"unit", "Unit", true},
     [](const UnitRow& r) { return Number(static_cast<std::int64_t>(r.unit + 1)); }},
    {{"type", "Type", false}, [](const UnitRow& r) { return Text(UnitOf(r).type); }},
    {{"general", "General", false}, [](const UnitRow& r) { return Boolean(UnitOf(r).general); }},
    {{"faction_leader", "Faction leader", false},
     [](const UnitRow& r) { return Boolean(UnitOf(r).factionLeader); }},
    {{"men", "Men", true}, UnitFigure<&UnitSummary::men>},
    {{"kills", "Kills", true}, UnitFigure<&UnitSummary::kills>},
    {{"losses", "Losses", true}, UnitFigure<&UnitSummary::losses>},
    {{"cost", "Cost", true}, UnitFigure<&UnitSummary::cost>},
    {{"valor", "Valor", true}, UnitFigure<&UnitSummary::valor>},
    {{"weapon", "Weapon", true}, UnitFigure<&UnitSummary::weapon>},
    {{"armour", "Armour", true}, UnitFigure<&UnitSummary::armour>},
    {{"men_routed", "Men routed", true}, UnitFigure<&UnitSummary::routed>},
    {{"men_killed", "Men killed", true}, UnitFigure<&UnitSummary::killed>},
    {{"men_captured", "Men captured", true}, UnitFigure<&UnitSummary::captured>},
    {{"men_remaining", "Men remaining", true}, UnitFigure<&UnitSummary::remaining>},
};

// Works as UnitFigure does, for members that are 64 bits wide already. The row type is a parameter
// of its own because a pointer to a member names its class.
template <class Stats, std::int64_t Stats::*Member> FieldValue StatsFigure(const Stats& r) {
    return Number(r.*Member);
}

// `count` for each 1,000 florins of `cost`, rounded to a whole number; null
// for units that cost nothing.
FieldValue PerThousand(std::int64_t count, std::int64_t cost) {
    // Guards the division below. Such a row gets Null, so that it differs from one whose rate is
    // truly 0.
    if (cost <= 0) {
        return {};
    }
    // Multiplying in floating point keeps count * 1000 from overflowing an integer. For 37 kills
    // at a cost of 5,200 this gives 7.115..., written as 7; a half is rounded away from zero, so
    // 2.5 becomes 3.
    const long double per =
        static_cast<long double>(count) * 1000.0L / static_cast<long double>(cost);
    return Number(static_cast<std::int64_t>(std::llround(per)));
}

// In a narrow terminal the totals go first, then the other figures; the
// name and the battles and wins stay.
const std::vector<RowField<PlayerStats>> kPlayerStatsFields = {
    {{"player", "Player", false}, [](const PlayerStats& r) { return Text(r.player); }},
    {{"battles", "Battles", true}, StatsFigure<PlayerStats, &PlayerStats::battles>},
    {{"wins", "Wins", true}, StatsFigure<PlayerStats, &PlayerStats::wins>},
    {{"losses", "Losses", true, true, 1}, StatsFigure<PlayerStats, &PlayerStats::losses>},
    {{"kills", "Kills", true, true, 3}, StatsFigure<PlayerStats, &PlayerStats::kills>},
    {{"captures", "Captures", true, true, 4}, StatsFigure<PlayerStats, &PlayerStats::captures>},
    {{"deaths", "Deaths", true, true, 2}, StatsFigure<PlayerStats, &PlayerStats::deaths>},
};

// The two rates share the highest drop figure, and the table writer settles a tie in favour of the
// later column. So in a narrow terminal the losses' rate leaves first, then the kills' rate, cost,
// men and losses.
const std::vector<RowField<UnitStats>> kUnitStatsFields = {
    {{"unit", "Unit", false}, [](const UnitStats& r) { return Text(r.unit); }},
    {{"fielded", "Fielded", true}, StatsFigure<UnitStats, &UnitStats::fielded>},
    {{"men", "Men", true, true, 2}, StatsFigure<UnitStats, &UnitStats::men>},
    {{"kills", "Kills", true}, StatsFigure<UnitStats, &UnitStats::kills>},
    {{"losses", "Losses", true, true, 1}, StatsFigure<UnitStats, &UnitStats::losses>},
    {{"cost", "Cost", true, true, 3}, StatsFigure<UnitStats, &UnitStats::cost>},
    {{"kills_per_1000_florins", "Kills/1000 fl", true, true, 4},
     [](const UnitStats& r) { return PerThousand(r.kills, r.cost); }},
    {{"losses_per_1000_florins", "Losses/1000 fl", true, true, 4},
     [](const UnitStats& r) { return PerThousand(r.losses, r.cost); }},
};

// Builds the same four fields for both groupings, so that the map and style rows cannot drift
// apart. The key and title go into the column when it is made, not into the lambda, which must
// stay without captures to become a function pointer.
std::vector<RowField<SideStats>> SideStatsFields(const char* key, const char* title) {
    return {
        {{key, title, false}, [](const SideStats& r) { return Text(r.name); }},
        {{"battles", "Battles", true}, StatsFigure<SideStats, &SideStats::battles>},
        {{"attacker_wins", "Attacker wins", true, true, 1},
         StatsFigure<SideStats, &SideStats::attackerWins>},
        {{"defender_wins", "Defender wins", true, true, 1},
         StatsFigure<SideStats, &SideStats::defenderWins>},
    };
}

const std::vector<RowField<SideStats>> kMapStatsFields = SideStatsFields("map", "Map");
const std::vector<RowField<SideStats>> kStyleStatsFields = SideStatsFields("style", "Style");

// The cast matters where char is signed: there 0xE9 is negative and would pass as below 0x80.
// Empty text counts as ASCII, so LogText returns it unconverted.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTF-8 form of each Windows-1252 byte: its length, then its bytes.
struct Utf8Forms {
    // Byte 0 of an entry is the length, from 1 to 3, and the UTF-8 bytes follow it, so four chars
    // hold the longest form. No entry needs a four-byte sequence, as Windows-1252 has no character
    // beyond U+FFFF.
    char bytes[256][4];
    Utf8Forms() {
        for (int b = 0; b < 256; ++b) {
            const char32_t cp = logreading::Windows1252CodePoint(static_cast<unsigned char>(b));
            char* f = bytes[b];
            if (cp < 0x80) {
                f[0] = 1;
                f[1] = static_cast<char>(cp);
            } else if (cp < 0x800) {
                // Two bytes hold 11 bits: five in the first, six in the second. Byte 0xE9 is
                // U+00E9, where cp >> 6 is 3 and the low six bits are 0x29, which gives C3 A9.
                f[0] = 2;
                f[1] = static_cast<char>(0xC0 | (cp >> 6));
                f[2] = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                // Three bytes hold 16 bits, split 4, 6 and 6. Byte 0x80 is the euro sign, U+20AC:
                // the parts are 2, 2 and 0x2C, which give E2 82 AC.
                f[0] = 3;
                f[1] = static_cast<char>(0xE0 | (cp >> 12));
                f[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                f[3] = static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
    }
};

// The log's bytes as UTF-8: themselves when ASCII, else converted into
// `scratch`, whose room is kept from row to row.
std::string_view LogText(std::string_view bytes, std::string& scratch) {
    // The view returned is then of the argument, not of `scratch`, so a caller must keep both
    // unchanged while it uses the result.
    if (IsAscii(bytes)) {
        return bytes;
    }
    // Built on the first text that is not ASCII. The language makes this initialization happen
    // once even when several threads arrive together, as they can when the list writers make
    // blocks of rows in parallel.
    static const Utf8Forms forms;
    // The first pass adds up the exact length, so that the second can write through a bare pointer
    // without checking for room. Four bytes of which one is 0xE9 need 1 + 1 + 1 + 2 = 5.
    std::size_t size = 0;
    for (const char c : bytes) {
        size += static_cast<std::size_t>(forms.bytes[static_cast<unsigned char>(c)][0]);
    }
    scratch.resize(size);
    char* out = scratch.data();
    for (const char c : bytes) {
        const char* f = forms.bytes[static_cast<unsigned char>(c)];
        // Starts at 1 because f[0] holds the length.
        for (int k = 1; k <= f[0]; ++k) {
            *out++ = f[k];
        }
    }
    return scratch;
}

// A file name as its field: itself, or quoted into `scratch`.
std::string_view FileText(std::string_view bytes, std::string& scratch) {
    // A name that begins with a quote is put through AppendFileName even when it is valid UTF-8.
    // What is returned as it stands therefore does not begin with a quote, which keeps it apart
    // from a quoted form.
    if (!bytes.starts_with('"') && text::IsValidUtf8(bytes)) {
        return bytes;
    }
    scratch.clear();
    text::AppendFileName(scratch, bytes);
    return scratch;
}

void AppendDate(std::string& out, const BattleDateTime& d, char between = 'T') {
    text::AppendIsoDate(out, d.year, d.month, d.day, d.hour, d.minute, d.second, between);
}

// Each converted name is appended before the next one reuses `scratch`. `scratch` and `out` must
// be different strings, since LogText overwrites the former while the latter is being built. An
// empty list appends nothing.
void AppendJoined(std::string& out, const std::vector<std::string>& names,
                  std::string_view separator, std::string& scratch) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += LogText(names[i], scratch);
    }
}

} // namespace

// The span views a constant that is built during static initialization and not changed afterwards,
// so it and pointers to its fields stay valid while the program runs. A static object of another
// source file must not call this while it is itself being initialized, as the constant may not be
// built yet.
std::span<const Field> BattleFields() {
    return kFields;
}
std::span<const PlayerField> PlayerFields() {
    return kPlayerFields;
}
std::span<const UnitField> UnitFields() {
    return kUnitFields;
}
std::span<const RowField<PlayerStats>> PlayerStatsFields() {
    return kPlayerStatsFields;
}
std::span<const RowField<UnitStats>> UnitStatsFields() {
    return kUnitStatsFields;
}
std::span<const RowField<SideStats>> MapStatsFields() {
    return kMapStatsFields;
}
std::span<const RowField<SideStats>> StyleStatsFields() {
    return kStyleStatsFields;
}

// A linear search, which suits callers that look their keys up once and keep the result. The
// reference is to an element of kFields and stays valid.
const Field& FieldOf(std::string_view key) {
    for (const Field& f : kFields) {
        if (f.column.key == key) {
            return f;
        }
    }
    throw std::out_of_range("no field " + std::string(key));
}

// The result points into kFields and copies no field. Repeated keys give repeated fields, and the
// first unknown key throws out of FieldOf, so no partial list is returned.
std::vector<const Field*> FieldsOf(std::span<const std::string_view> keys) {
    std::vector<const Field*> fields;
    fields.reserve(keys.size());
    for (const std::string_view key : keys) {
        fields.push_back(&FieldOf(key));
    }
    return fields;
}

// Use or copy the result before the next call with the same scratch, which may overwrite it. The
// empty result for Null, Boolean and Number means that there is no text here: callers handle those
// types themselves.
std::string_view Utf8TextOf(const FieldValue& v, RowScratch& scratch) {
    switch (v.type) {
    case Type::Null:
    case Type::Boolean:
    case Type::Number:
        return {};
    case Type::LogText:
        return LogText(v.text, scratch.text);
    case Type::Utf8:
        return v.text;
    case Type::LogNames:
        // Two buffers are needed: the list grows in `joined` while LogText converts one name after
        // another in `text`. With a single buffer, a name that is not ASCII would wipe out the
        // names before it.
        scratch.joined.clear();
        AppendJoined(scratch.joined, *v.names, "; ", scratch.text);
        return scratch.joined;
    case Type::Date:
        scratch.text.clear();
        AppendDate(scratch.text, v.date);
        return scratch.text;
    case Type::FileName:
        return FileText(v.text, scratch.text);
    }
    // Reached only if the type holds a number that is none of the enumerators.
    return {};
}

namespace {

// Null appends nothing, so the field is empty between its commas and the columns still line up.
// Booleans and numbers skip the quoting because their text has no comma, quote or line break.
inline void AppendCsvValue(std::string& out, const FieldValue& v, RowScratch& scratch) {
    switch (v.type) {
    case Type::Null:
        break;
    case Type::Boolean:
        out += v.boolean ? "true" : "false";
        break;
    case Type::Number:
        text::AppendNumber(out, v.number);
        break;
    case Type::Date:
        // Digits and separators: nothing a CSV field would quote.
        AppendDate(out, v.date);
        break;
    case Type::LogText:
    case Type::Utf8:
    case Type::FileName:
    case Type::LogNames:
        // The text may be a view of `scratch`, so `out` must not be one of the scratch strings.
        text::AppendCsvField(out, Utf8TextOf(v, scratch));
        break;
    }
}

inline void AppendJsonValue(std::string& out, const FieldValue& v, RowScratch& scratch) {
    switch (v.type) {
    case Type::Null:
        out += "null";
        break;
    case Type::Boolean:
        out += v.boolean ? "true" : "false";
        break;
    case Type::Number:
        text::AppendNumber(out, v.number);
        break;
    case Type::LogNames:
        // Names stay separate elements here, where CSV joins them into one field. They are
        // converted one at a time, so the single scratch string is enough; an empty list gives [].
        out += '[';
        for (std::size_t k = 0; k < v.names->size(); ++k) {
            if (k > 0) {
                out += ',';
            }
            text::AppendJsonString(out, LogText((*v.names)[k], scratch.text));
        }
        out += ']';
        break;
    case Type::Date:
        // A date holds digits and separators, so it goes between bare quotes with no escaping.
        out += '"';
        AppendDate(out, v.date);
        out += '"';
        break;
    case Type::LogText:
    case Type::Utf8:
    case Type::FileName:
        text::AppendJsonString(out, Utf8TextOf(v, scratch));
        break;
    }
}

// Serves both kinds of span: battles pass pointers to chosen fields, the other rows pass the
// fields themselves, and detail::Deref makes the two look alike.
template <class Fields, class Row>
void CsvRow(std::string& out, const Fields& fields, const Row& row, RowScratch& scratch) {
    bool first = true;
    for (const auto& f : fields) {
        if (!first) {
            out += ',';
        }
        first = false;
        AppendCsvValue(out, detail::Deref(f).value(row), scratch);
    }
    // The copies column of the list is added by cutting off exactly these two bytes and putting
    // them back behind the count. A change of the ending must be made in Formats.cpp as well.
    out += "\r\n";
}

template <class Fields, class Row>
void JsonRow(std::string& out, const Fields& fields, const Row& row, RowScratch& scratch) {
    out += '{';
    bool first = true;
    for (const auto& f : fields) {
        if (!first) {
            out += ',';
        }
        first = false;
        // The key comes already quoted and with its colon, made once when the field was built, so
        // a row costs no escaping of keys.
        out += detail::Deref(f).jsonKey;
        AppendJsonValue(out, detail::Deref(f).value(row), scratch);
    }
    // The copies column relies on this ending too: it removes the brace and the line feed, adds
    // its member and restores them.
    out += "}\n";
}

} // namespace

// A battle's row takes pointers because its callers choose and order the fields by key; the
// templates below take a whole table of fields.
void AppendCsvRow(std::string& out, std::span<const Field* const> fields,
                  const BattleSummary& battle, RowScratch& scratch) {
    CsvRow(out, fields, battle, scratch);
}

void AppendJsonRow(std::string& out, std::span<const Field* const> fields,
                   const BattleSummary& battle, RowScratch& scratch) {
    JsonRow(out, fields, battle, scratch);
}

template <class Row>
void AppendCsvRow(std::string& out, std::span<const RowField<Row>> fields, const Row& row,
                  RowScratch& scratch) {
    CsvRow(out, fields, row, scratch);
}

template <class Row>
void AppendJsonRow(std::string& out, std::span<const RowField<Row>> fields, const Row& row,
                   RowScratch& scratch) {
    JsonRow(out, fields, row, scratch);
}

// The header only declares the two templates, so other source files link against the versions
// instantiated here. A new kind of row needs its own line below, or its callers fail to link.
#define BATTLES_ROW_WRITERS(Row)                                                                   \
    template void AppendCsvRow<Row>(std::string&, std::span<const RowField<Row>>, const Row&,      \
                                    RowScratch&);                                                  \
    template void AppendJsonRow<Row>(std::string&, std::span<const RowField<Row>>, const Row&,     \
                                     RowScratch&);
BATTLES_ROW_WRITERS(PlayerRow)
BATTLES_ROW_WRITERS(UnitRow)
BATTLES_ROW_WRITERS(PlayerStats)
BATTLES_ROW_WRITERS(UnitStats)
BATTLES_ROW_WRITERS(SideStats)
#undef BATTLES_ROW_WRITERS

Cell CellOfValue(const FieldValue& v) {
    // Dies with this function, so whatever is returned must own its text; a view of it would
    // dangle.
    RowScratch scratch;
    switch (v.type) {
    case Type::Null:
        return {};
    case Type::Boolean:
        return v.boolean;
    case Type::Number:
        return v.number;
    case Type::LogNames: {
        std::vector<std::string> names;
        names.reserve(v.names->size());
        // Each converted name is copied into a string of its own before the next conversion reuses
        // the scratch.
        for (const std::string& name : *v.names) {
            names.emplace_back(LogText(name, scratch.text));
        }
        return names;
    }
    default:
        // Covers log text, UTF-8 text, dates and file names. The copy is needed because the view
        // may be of the local scratch.
        return std::string(Utf8TextOf(v, scratch));
    }
}

// Null gives an empty string. `form` matters here for numbers and dates alone; LogState is dealt
// with in TableTextOf, which can see whether the battle is valid.
std::string TableTextOfValue(const FieldValue& v, TableForm form) {
    std::string scratch;
    std::string out;
    switch (v.type) {
    case Type::Null:
        break;
    case Type::Boolean:
        out = v.boolean ? "yes" : "no";
        break;
    case Type::Number:
        if (form == TableForm::Clock) {
            text::AppendClock(out, v.number);
        } else {
            text::AppendNumber(out, v.number);
        }
        break;
    case Type::LogText:
        out = LogText(v.text, scratch);
        break;
    case Type::Utf8:
        out = v.text;
        break;
    case Type::LogNames:
        AppendJoined(out, *v.names, ", ", scratch);
        break;
    case Type::Date:
        AppendDate(out, v.date, form == TableForm::Minute ? ' ' : 'T');
        if (form == TableForm::Minute) {
            // To the minute: the seconds tell battles apart only rarely.
            out.resize(std::min<std::size_t>(out.size(), 16));
        }
        break;
    case Type::FileName:
        out = FileText(v.text, scratch);
        break;
    }
    return out;
}

// Being no template, this overload is preferred to the one in the header when the row is a
// BattleSummary. The suffix goes at the very end, so it survives in a column that is shortened
// from its beginning, as the file column of the list is.
std::string TableTextOf(const Field& field, const BattleSummary& battle) {
    std::string out = TableTextOfValue(field.value(battle), field.table);
    if (field.table == TableForm::LogState && !battle.valid) {
        out += " (invalid)";
    }
    return out;
}

} // namespace battles
