// The fields of every row the program writes, defined once: key, title,
// what the value is and how a table shows and shrinks it. The CSV, JSON,
// SQLite and table writers of `battlelog list`, `stats` and `export` and
// the Battles window all take their fields from here: a battle's by key,
// the players', units' and statistics' rows whole.
#pragma once

#include "BattleSummary.h"
#include "Formats.h"
#include "Statistics.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace battles {

// A field's value as the writers meet it: views into the summary, so that
// nothing is copied or allocated to read it.
struct FieldValue {
    enum class Type {
        Null,
        Boolean,
        Number,
        LogText,  // Windows-1252 bytes from the log
        Utf8,     // our own text, UTF-8 already
        LogNames, // a list of names from the log
        Date,
        FileName, // a file name's bytes (text::FileName)
    };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t number = 0;
    std::string_view text;
    const std::vector<std::string>* names = nullptr;
    BattleDateTime date{};
};

// How a table writes a value where it differs from the CSV text.
enum class TableForm {
    Plain,
    Minute,   // a date to the minute: "2003-01-23 17:49"
    Clock,    // seconds as "h:mm:ss"
    LogState, // a file followed by " (invalid)" for a log that did not read
};

// A field of the rows made of `Row`s: a battle, a player of one, a unit of
// one, or a row of statistics.
template <class Row> struct RowField {
    RowField(Column c, FieldValue (*v)(const Row&), TableForm t = TableForm::Plain)
        : column(std::move(c)), value(v), table(t), jsonKey("\"" + column.key + "\":") {}

    Column column; // key, title, number or text, how a table shrinks it
    FieldValue (*value)(const Row&);
    TableForm table;
    // "\"key\":", as a JSON object writes it before the value (keys are
    // plain ASCII words: no escape to make).
    std::string jsonKey;
};

using Field = RowField<BattleSummary>;

// A player of a battle, and a unit of one (both from 0): the rows of the
// export's players and units tables.
struct PlayerRow {
    const BattleSummary& battle;
    std::size_t player;
};
struct UnitRow {
    const BattleSummary& battle;
    std::size_t player;
    std::size_t unit;
};

using PlayerField = RowField<PlayerRow>;
using UnitField = RowField<UnitRow>;

// Every field of a battle's row: file, valid, error, date, map, type, style,
// host, attackers, defenders, winner, lasted_s, players, attackers_florins,
// defenders_florins.
std::span<const Field> BattleFields();

// The export's players row: file, player, name, stance, won, enemy_killed,
// enemy_captured, men_killed, men_routed, generals_rank, florins_spent,
// units.
std::span<const PlayerField> PlayerFields();

// The export's units row: file, player, unit, type, general,
// faction_leader, men, kills, losses, cost, valor, weapon, armour,
// men_routed, men_killed, men_captured, men_remaining.
std::span<const UnitField> UnitFields();

// The rows of statistics: by player; by unit; by map and by style, which
// differ only in the first key.
std::span<const RowField<PlayerStats>> PlayerStatsFields();
std::span<const RowField<UnitStats>> UnitStatsFields();
std::span<const RowField<SideStats>> MapStatsFields();
std::span<const RowField<SideStats>> StyleStatsFields();

// The fields of `keys`, in their order. Throws std::out_of_range for a key
// that names no field.
std::vector<const Field*> FieldsOf(std::span<const std::string_view> keys);
const Field& FieldOf(std::string_view key);

namespace detail {

template <class Row> const RowField<Row>& Deref(const RowField<Row>& field) {
    return field;
}
template <class Row> const RowField<Row>& Deref(const RowField<Row>* field) {
    return *field;
}

} // namespace detail

// The fields' columns, for headers and tables: `fields` holds fields or
// pointers to them.
template <class Fields> std::vector<Column> ColumnsOf(const Fields& fields) {
    std::vector<Column> columns;
    columns.reserve(std::size(fields));
    for (const auto& f : fields) {
        columns.push_back(detail::Deref(f).column);
    }
    return columns;
}

// What writers keep from row to row, so that a row costs no allocation.
struct RowScratch {
    std::string text;
    std::string joined;
};

// A value as UTF-8 text, for a CSV field and SQLite: a log's text
// converted, a file name as FileNameText writes it, a date in ISO form;
// names joined by "; ". Views `scratch` or the value itself; empty for a
// number, a Boolean and null.
std::string_view Utf8TextOf(const FieldValue& value, RowScratch& scratch);

// Appends the fields of `battle` as one CSV record (ending in CR LF), as
// CsvLine writes the same cells.
void AppendCsvRow(std::string& out, std::span<const Field* const> fields,
                  const BattleSummary& battle, RowScratch& scratch);
// The same for a row of players, units or statistics, all its fields.
template <class Row>
void AppendCsvRow(std::string& out, std::span<const RowField<Row>> fields, const Row& row,
                  RowScratch& scratch);

// Appends the fields of `battle` as one JSON object on a line, as JsonLine
// writes the same cells.
void AppendJsonRow(std::string& out, std::span<const Field* const> fields,
                   const BattleSummary& battle, RowScratch& scratch);
template <class Row>
void AppendJsonRow(std::string& out, std::span<const RowField<Row>> fields, const Row& row,
                   RowScratch& scratch);

// A value as one cell (for CsvLine and JsonLine, and the window).
Cell CellOfValue(const FieldValue& value);

// A value as a table shows it (before control characters are made
// visible): Booleans "yes" or "no", names joined by ", ".
std::string TableTextOfValue(const FieldValue& value, TableForm form);

// The field's value as one cell.
template <class Row> Cell CellOf(const RowField<Row>& field, const Row& row) {
    return CellOfValue(field.value(row));
}

// The field's value as a table shows it.
template <class Row> std::string TableTextOf(const RowField<Row>& field, const Row& row) {
    return TableTextOfValue(field.value(row), field.table);
}
// A battle's file ends in " (invalid)" when the log did not read.
std::string TableTextOf(const Field& field, const BattleSummary& battle);

} // namespace battles
