// The output forms of battle lists and statistics: CSV (RFC 4180, with a
// header row), JSON Lines, and a plain-text table fitted to a width. The
// command line and the viewer's export both use these, so that the same
// rows give the same bytes.
#pragma once

#include "BattleSummary.h"
#include "Statistics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace battles {

// One value of an output row: null, a Boolean, a whole number, a UTF-8
// text, or a list of UTF-8 texts.
using Cell =
    std::variant<std::monostate, bool, std::int64_t, std::string, std::vector<std::string>>;

struct Column {
    std::string key;     // the JSON key and the CSV header
    std::string title;   // the heading in a table
    bool number = false; // right-aligned in a table, and never shortened
    bool shrink = true;  // whether a table may shorten its texts to fit
    // How readily a table too wide for its width leaves the column out: 0
    // never, otherwise the highest first. A column is left out before any
    // text is cut below `least` columns.
    int drop = 0;
    std::size_t least = 10;
};

// A table width that cuts nothing: for output that is not a terminal.
inline constexpr std::size_t kAnyWidth = static_cast<std::size_t>(-1);

enum class OutputFormat { Table, Csv, Json };

// Receives output text piece by piece.
using TextSink = std::function<void(std::string_view)>;

// A log's text (Windows-1252 bytes) as UTF-8.
std::string TextFromLog(std::string_view bytes);

// A file name as a field of CSV, JSON, SQLite and tables: valid UTF-8 that
// names this file alone (text::FileName: a name that is not UTF-8 is
// written quoted, with its odd bytes as \xHH).
std::string FileNameText(std::string_view path);

// A file name for the eye only: its bytes as they are when they are valid
// UTF-8, decoded as Windows-1252 otherwise. Two names may look alike.
std::string FileNameForDisplay(std::string_view path);

// One CSV record of `cells`, ending in CR LF. Null is an empty field,
// Booleans are true and false, numbers plain decimals, a list its texts
// joined by "; "; a field holding a comma, a quote, CR or LF is quoted, with
// its quotes doubled, and a text that a spreadsheet would take for a formula
// begins with "'" (text::AppendCsvField).
std::string CsvLine(std::span<const Cell> cells);

// The CSV header record: the columns' keys.
std::string CsvHeader(std::span<const Column> columns);

// One JSON object of `cells` under the columns' keys, in column order, on
// one line ending in "\n"; a list becomes an array of strings.
std::string JsonLine(std::span<const Column> columns, std::span<const Cell> cells);

// A plain-text table: headings, a rule, then one line per row, columns two
// spaces apart, numbers right-aligned, control characters shown visibly
// (text::Visible). Widths count a terminal's columns. With kAnyWidth nothing
// is cut. Otherwise no line passes `width`: while the columns do not fit with
// every text at `least` columns (or its own width, when narrower), the
// column with the highest `drop` is left out; then the widest texts that may
// shrink, and their headings, are shortened first, ending in "…". The column
// `keepEnd` (or none when out of range) is shortened at its start instead,
// as file paths are, and to no fewer than 20. When even that is too wide,
// texts are cut down to three columns and, last, the lines themselves.
std::string TextTable(std::span<const Column> columns,
                      const std::vector<std::vector<std::string>>& rows, std::size_t width,
                      std::size_t keepEnd = static_cast<std::size_t>(-1));

// The keys `battlelog list` sorts by.
enum class ListSort { Date, Map, Type, Style, Host, Winner, Lasted, File };

// Sorts for `battlelog list`: by date newest first (a log without a date by
// its file's modification time), by the other texts in byte order, by length
// shortest first with unknown lengths last; ties by date, newest first, then
// by file. `reverse` turns the whole order round.
void SortBattles(std::vector<BattleSummary>& battles, ListSort key, bool reverse);
// The same order over summaries that stay where they are.
void SortBattles(std::vector<const BattleSummary*>& battles, ListSort key, bool reverse);

// The columns of a list row in CSV and JSON: file, valid, date, map, type,
// style, host, attackers, defenders, winner, lasted_s, players.
std::span<const Column> ListColumns();

// A list row: date as ISO 8601 ("2003-01-23T17:49:45") or null, winner the
// "Victory for::" text, lasted_s a number or null, players the player count.
std::vector<Cell> ListCells(const BattleSummary& battle);

// The columns of statistics `by`.
std::span<const Column> StatsColumns(StatsBy by);

// The rows of `stats`, in its order.
std::vector<std::vector<Cell>> StatsCells(const Statistics& stats);

// Writes `battles` (already sorted) as `battlelog list` prints them: CSV with
// its header, JSON Lines, or a table at most `width` characters wide.
void WriteList(const std::vector<BattleSummary>& battles, OutputFormat format, std::size_t width,
               const TextSink& out);
void WriteList(std::span<const BattleSummary* const> battles, OutputFormat format,
               std::size_t width, const TextSink& out);

class ListRows;

// The same over rows kept compactly, made into summaries a block at a time.
void WriteList(const ListRows& rows, OutputFormat format, std::size_t width, const TextSink& out);
// The same with the copies column of the overload below, from the counts
// that ListRows::keepOnly() gave the rows.
void WriteListWithCopies(const ListRows& rows, OutputFormat format, std::size_t width,
                         const TextSink& out);

// The same with one more column, `copies` ("Copies" in a table, before the
// file): copies[i] is the number of logs that battles[i] stands for.
void WriteList(std::span<const BattleSummary* const> battles, std::span<const std::size_t> copies,
               OutputFormat format, std::size_t width, const TextSink& out);

// Writes `stats` as `battlelog stats` prints them.
void WriteStats(const Statistics& stats, OutputFormat format, std::size_t width,
                const TextSink& out);

} // namespace battles
