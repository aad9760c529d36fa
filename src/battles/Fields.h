// The fields of a battle's row, defined once: key, title, what the value is
// and how a table shows and shrinks it. The CSV, JSON and table writers of
// `battlelog list`, the export and the Battles window all take their fields
// from here, by key.
#pragma once

#include "BattleSummary.h"
#include "Formats.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

struct Field {
    Column column; // key, title, number or text, how a table shrinks it
    FieldValue (*value)(const BattleSummary&);
    TableForm table = TableForm::Plain;
    // "\"key\":", as a JSON object writes it before the value.
    std::string jsonKey = {};
};

// Every field of a battle's row: file, valid, error, date, map, type, style,
// host, attackers, defenders, winner, lasted_s, players, attackers_florins,
// defenders_florins.
std::span<const Field> BattleFields();

// The fields of `keys`, in their order. Throws std::out_of_range for a key
// that names no field.
std::vector<const Field*> FieldsOf(std::span<const std::string_view> keys);
const Field& FieldOf(std::string_view key);

// The fields' columns, for headers and tables.
std::vector<Column> ColumnsOf(std::span<const Field* const> fields);

// What writers keep from row to row, so that a row costs no allocation.
struct RowScratch {
    std::string text;
    std::string joined;
};

// Appends the fields of `battle` as one CSV record (ending in CR LF), as
// CsvLine writes the same cells.
void AppendCsvRow(std::string& out, std::span<const Field* const> fields,
                  const BattleSummary& battle, RowScratch& scratch);

// Appends the fields of `battle` as one JSON object on a line, as JsonLine
// writes the same cells.
void AppendJsonRow(std::string& out, std::span<const Field* const> fields,
                   const BattleSummary& battle, RowScratch& scratch);

// The field's value as one cell (for SQLite, and CsvLine and JsonLine).
Cell CellOf(const Field& field, const BattleSummary& battle);

// The field's value as a table shows it (before control characters are
// made visible): Booleans "yes" or "no", names joined by ", ".
std::string TableTextOf(const Field& field, const BattleSummary& battle);

} // namespace battles
