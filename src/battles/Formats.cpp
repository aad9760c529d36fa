/*
 * Writes lists of battles and rows of statistics as CSV, JSON lines or text tables, and sorts
 * battles for listing. Fields come from Fields.h by key or as whole tables. CSV and JSON lists go
 * through WriteRowsAt, which builds blocks of rows, on several threads when there is more than one
 * block and processor, and hands them to the sink in order. Tables go through WriteTextTable,
 * which asks for the rows twice: first to measure the columns, then to write them at widths that
 * fit the terminal. The copies column is spliced into rows that were made without it.
 */
#include "Formats.h"

#include "Fields.h"
#include "ListRows.h"
#include "logreading/Windows1252.h"
#include "platform/Processors.h"
#include "text/Escapes.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace battles {
namespace {

using text::AppendCsvField;
using text::AppendJsonString;

// The cast to unsigned keeps bytes from 0x80 up from comparing as negative where char is signed.
// Empty text passes.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `text` cut to `width` columns, ending in "…" (or beginning with it, when
// `keepEnd`).
std::string Shortened(const std::string& s, std::size_t width, bool keepEnd) {
    // Widths count columns on the screen, not bytes, so text in UTF-8 is not cut for its longer
    // encoding.
    if (text::Columns(s) <= width) {
        return s;
    }
    if (width == 0) {
        return {};
    }
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    if (keepEnd) {
        // The ellipsis is three bytes but takes one column, hence width - 1 for the rest.
        // "Constantinople" cut to 6 becomes "Const…", or "…nople" when the end is kept; the
        // helpers return byte offsets for substr.
        return std::string(kEllipsis) + s.substr(text::SuffixOfColumns(s, width - 1));
    }
    return s.substr(0, text::PrefixOfColumns(s, width - 1)) + std::string(kEllipsis);
}

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

// The table of `rowCount` rows, each made by cellsAt(i) when needed: once
// to measure and once to write, so that no more than one row is held.
template <class RowAt>
void WriteTextTable(std::span<const Column> columns, std::size_t rowCount, RowAt cellsAt,
                    std::size_t width, std::size_t keepEnd, const TextSink& sink) {
    // Names come from other players' logs: no control character of theirs
    // reaches the terminal.
    const auto rowAt = [&](std::size_t r) {
        // Both passes read their rows through here, so the widths are measured on the same visible
        // text that is written. Making characters visible after measuring could push a cell past
        // its column.
        std::vector<std::string> row = cellsAt(r);
        for (std::string& cell : row) {
            cell = text::Visible(cell);
        }
        return row;
    };
    const std::size_t all = columns.size();
    // The width a column would take with nothing cut: the widest of its title and its cells.
    std::vector<std::size_t> natural(all);
    for (std::size_t c = 0; c < all; ++c) {
        natural[c] = text::Columns(columns[c].title);
    }
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::vector<std::string> row = rowAt(r);
        // A row may have fewer cells than there are columns; the missing ones are written as
        // empty, and cells beyond the last column are ignored.
        for (std::size_t c = 0; c < all && c < row.size(); ++c) {
            natural[c] = std::max(natural[c], text::Columns(row[c]));
        }
    }
    // The columns still in the table, by index and from left to right. Dropping removes an index
    // from here, while natural, widths and least stay indexed by the original column.
    std::vector<std::size_t> shown(all);
    for (std::size_t c = 0; c < all; ++c) {
        shown[c] = c;
    }
    std::vector<std::size_t> widths = natural;
    if (width != kAnyWidth) {
        // The narrowest a column becomes: numbers and the texts that must not
        // shrink keep their width; a text keeps `least` columns and a path
        // kept by its end enough to show a file's name, unless need brings
        // every text down to `level` (a path to twice that).
        constexpr std::size_t kEase = SIZE_MAX;
        const auto floorOf = [&](std::size_t c, std::size_t level) {
            if (columns[c].number || !columns[c].shrink) {
                return natural[c];
            }
            // Take a text and a path that both have a least width of 12: at ease the text keeps 12
            // columns and the path 20. At level 5 they may fall to 5 and 10. The smaller of this
            // and the natural width is returned, so a short column is not padded out to its floor.
            std::size_t least =
                c == keepEnd ? std::max<std::size_t>(columns[c].least, 20) : columns[c].least;
            if (level != kEase) {
                least = std::min(least, c == keepEnd ? 2 * level : level);
            }
            return std::min(natural[c], least);
        };
        const auto floors = [&](std::size_t level) {
            // Two spaces stand between neighbouring columns, so n columns need 2 * (n - 1) on top
            // of their own widths.
            std::size_t sum = 2 * (shown.size() - 1);
            for (const std::size_t c : shown) {
                sum += floorOf(c, level);
            }
            return sum;
        };
        // The least needed columns go before any name is cut short.
        while (shown.size() > 1 && floors(kEase) > width) {
            std::size_t leaving = all;
            for (const std::size_t c : shown) {
                // The highest drop figure leaves first and 0 means that the column stays. Because
                // of >=, the later of two equal columns goes first.
                if (columns[c].drop > 0 &&
                    (leaving == all || columns[c].drop >= columns[leaving].drop)) {
                    leaving = c;
                }
            }
            // None of the remaining columns may be dropped, so the levels below have to make the
            // room.
            if (leaving == all) {
                break;
            }
            std::erase(shown, leaving);
        }
        std::size_t level = kEase;
        // Tries 9, 8 and so on down to 3, and stops at the first level that fits. If even 3 is too
        // wide, the level stays at 3 and `line` cuts the finished lines.
        for (std::size_t tried = 9; floors(level) > width && tried >= 3; --tried) {
            level = tried;
        }
        std::vector<std::size_t> least(all);
        for (const std::size_t c : shown) {
            least[c] = floorOf(c, level);
        }
        // The width of the whole table when no column is wider than `cap`, except where its floor
        // demands more. It does not shrink as the cap grows, which the binary search below relies
        // on.
        const auto total = [&](std::size_t cap) {
            std::size_t sum = 2 * (shown.size() - 1);
            for (const std::size_t c : shown) {
                sum += std::max(least[c], std::min(natural[c], cap));
            }
            return sum;
        };
        if (total(SIZE_MAX) > width) {
            // The largest cap on every column's width that still fits.
            std::size_t lo = 0;
            std::size_t hi = *std::max_element(natural.begin(), natural.end());
            // Finds the cap. With natural widths of 30, 10 and 20, floors of 5 and a width of 45,
            // a cap of 15 needs 15 + 10 + 15 + 4 = 44 and a cap of 16 needs 46, so lo ends at 15.
            // If even a cap of 0 is too wide, lo ends at 0 and the columns get their floors.
            while (lo < hi) {
                // Rounded up, so that lo = mid makes progress. With lo 4 and hi 5, rounding down
                // would pick 4 again and loop for ever.
                const std::size_t mid = (lo + hi + 1) / 2;
                if (total(mid) <= width) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            for (const std::size_t c : shown) {
                widths[c] = std::max(least[c], std::min(natural[c], lo));
            }
            // What the cap leaves over goes to the columns it cut, one
            // character each in turn.
            std::size_t spare = width > total(lo) ? width - total(lo) : 0;
            // In the example above one column is left over and goes to the first text, making the
            // widths 16, 10 and 15. The loop also ends when a whole round finds no column below
            // its natural width.
            for (bool grew = true; spare > 0 && grew;) {
                grew = false;
                for (std::size_t i = 0; i < shown.size() && spare > 0; ++i) {
                    const std::size_t c = shown[i];
                    if (widths[c] < natural[c]) {
                        ++widths[c];
                        --spare;
                        grew = true;
                    }
                }
            }
        }
    }

    // One buffer serves all the lines. It is cleared for the next line, so the sink must be done
    // with the text, or have copied it, when it returns.
    std::string out;
    const auto line = [&](const auto& cellText) {
        out.clear();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t c = shown[i];
            const std::string cell = Shortened(cellText(c), widths[c], c == keepEnd);
            // Unsigned, so it depends on Shortened returning no more than widths[c] columns.
            const std::size_t pad = widths[c] - text::Columns(cell);
            if (i > 0) {
                out += "  ";
            }
            // Numbers are padded in front so that their last digits line up; texts are padded
            // behind.
            if (columns[c].number) {
                out.append(pad, ' ');
                out += cell;
            } else {
                out += cell;
                out.append(pad, ' ');
            }
        }
        // The padding of a text in the last column would otherwise leave spaces at the end of the
        // line.
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        // Numbers that no width holds: the line itself is cut.
        if (width != kAnyWidth && text::Columns(out) > width) {
            out = Shortened(out, width, false);
        }
        out += '\n';
        sink(out);
    };
    line([&](std::size_t c) { return columns[c].title; });
    // The rule under the titles is made at the final widths, so it is not shortened itself.
    line([&](std::size_t c) { return std::string(widths[c], '-'); });
    // The second pass. cellsAt must give the same rows as in the first, since a cell that had
    // grown since would be cut to the width measured then.
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::vector<std::string> row = rowAt(r);
        line([&](std::size_t c) { return c < row.size() ? row[c] : std::string(); });
    }
}

} // namespace

// ASCII bytes are the same in Windows-1252 and UTF-8, so they are copied without a conversion.
std::string TextFromLog(std::string_view bytes) {
    return IsAscii(bytes) ? std::string(bytes) : logreading::Windows1252ToUtf8(bytes);
}

std::string FileNameText(std::string_view path) {
    return text::FileName(path);
}

// Bytes that are not valid UTF-8 are read as Windows-1252, so the name can be shown. Different
// byte names can look the same this way, so the result is for the eye and not for opening the
// file.
std::string FileNameForDisplay(std::string_view path) {
    return text::IsValidUtf8(path) ? std::string(path) : logreading::Windows1252ToUtf8(path);
}

namespace {

// A cell that holds none of the four types writes nothing between its commas. These forms must
// stay the same as those of AppendCsvValue in Fields.cpp, which writes the same values without
// making cells first.
void AppendCsvLine(std::string& out, std::span<const Cell> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        const Cell& cell = cells[i];
        if (const auto* b = std::get_if<bool>(&cell)) {
            out += *b ? "true" : "false";
        } else if (const auto* n = std::get_if<std::int64_t>(&cell)) {
            out += std::to_string(*n);
        } else if (const auto* s = std::get_if<std::string>(&cell)) {
            AppendCsvField(out, *s);
        } else if (const auto* v = std::get_if<std::vector<std::string>>(&cell)) {
            AppendCsvField(out, Joined(*v, "; "));
        }
    }
    out += "\r\n";
}

} // namespace

std::string CsvLine(std::span<const Cell> cells) {
    std::string out;
    AppendCsvLine(out, cells);
    return out;
}

// Written as an ordinary record, so the header is quoted like the rows and ends in CR LF. The list
// writers insert ",copies" just before those two bytes.
std::string CsvHeader(std::span<const Column> columns) {
    std::vector<Cell> keys;
    keys.reserve(columns.size());
    for (const auto& c : columns) {
        keys.emplace_back(c.key);
    }
    return CsvLine(keys);
}

namespace {

void AppendJsonLine(std::string& out, std::span<const Column> columns,
                    std::span<const Cell> cells) {
    out += '{';
    // Stops at the shorter of the two spans: a cell without a column has no key to go under, and a
    // column without a cell is left out, not written as null.
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendJsonString(out, columns[i].key);
        out += ':';
        const Cell& cell = cells[i];
        if (const auto* b = std::get_if<bool>(&cell)) {
            out += *b ? "true" : "false";
        } else if (const auto* n = std::get_if<std::int64_t>(&cell)) {
            out += std::to_string(*n);
        } else if (const auto* s = std::get_if<std::string>(&cell)) {
            AppendJsonString(out, *s);
        } else if (const auto* v = std::get_if<std::vector<std::string>>(&cell)) {
            out += '[';
            for (std::size_t k = 0; k < v->size(); ++k) {
                if (k > 0) {
                    out += ',';
                }
                AppendJsonString(out, (*v)[k]);
            }
            // No branch above matched, so the cell is empty. JSON says null here, where CSV leaves
            // the field blank.
            out += ']';
        } else {
            out += "null";
        }
    }
    out += "}\n";
}

} // namespace

std::string JsonLine(std::span<const Column> columns, std::span<const Cell> cells) {
    std::string out;
    AppendJsonLine(out, columns, cells);
    return out;
}

std::string TextTable(std::span<const Column> columns,
                      const std::vector<std::vector<std::string>>& rows, std::size_t width,
                      std::size_t keepEnd) {
    std::string out;
    // The rows exist already, so the row function just copies one out. WriteTextTable needs a copy
    // of its own, as it replaces the control characters in it.
    WriteTextTable(
        columns, rows.size(), [&](std::size_t r) { return rows[r]; }, width, keepEnd,
        [&](std::string_view text) { out += text; });
    return out;
}

namespace {

// The places of `battles` in the order SortBattles gives them. The keys are
// worked out once, and dates are slow to work out.
std::vector<std::size_t> SortedOrder(std::size_t n, const BattleSummary* const* at, ListSort key,
                                     bool reverse) {
    // Holds the time of at[i] at index i. The comparisons below work on such indices, and `at`
    // itself is not reordered.
    std::vector<std::int64_t> playedAt(n);
    for (std::size_t i = 0; i < n; ++i) {
        playedAt[i] = PlayedAtSeconds(*at[i]);
    }
    const auto text = [&](std::size_t i) -> const std::string& {
        const BattleSummary& b = *at[i];
        switch (key) {
        case ListSort::Map:
            return b.map;
        case ListSort::Type:
            return b.type;
        case ListSort::Style:
            return b.style;
        case ListSort::Host:
            return b.host;
        case ListSort::Winner:
            return b.victoryFor;
        default:
            return b.file;
        }
    };
    // Newest first, then by file: the order every key falls back on.
    const auto byDate = [&](std::size_t a, std::size_t b) {
        // Later times come first. Battles played at the same time go by file name, so the order
        // does not depend on how they arrived.
        if (playedAt[a] != playedAt[b]) {
            return playedAt[a] > playedAt[b];
        }
        return at[a]->file < at[b]->file;
    };
    const auto less = [&](std::size_t a, std::size_t b) {
        switch (key) {
        case ListSort::Date:
            return byDate(a, b);
        case ListSort::Lasted: {
            // Unknown lengths after all known ones.
            const auto la = at[a]->lastedSeconds.value_or(INT64_MAX);
            const auto lb = at[b]->lastedSeconds.value_or(INT64_MAX);
            if (la != lb) {
                return la < lb;
            }
            return byDate(a, b);
        }
        case ListSort::File:
            return at[a]->file < at[b]->file;
        // The sorts by text land here. The names are compared byte by byte, so capitals come
        // before small ASCII letters, and equal names fall back on the date.
        default: {
            const int order = text(a).compare(text(b));
            if (order != 0) {
                return order < 0;
            }
            return byDate(a, b);
        }
        }
    };
    // Starts as 0, 1, 2 and so on. Once sorted, order[i] is the index of the battle that belongs
    // at place i, which both SortBattles rely on.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    if (reverse) {
        // Swaps the arguments and does not negate the result: a negated `less` would call two
        // equal battles smaller than each other, which std::sort does not allow. The swap turns
        // the fallbacks round too, so equal names then run from the oldest battle to the newest.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return less(b, a); });
    } else {
        std::sort(order.begin(), order.end(), less);
    }
    return order;
}

} // namespace

void SortBattles(std::vector<BattleSummary>& battles, ListSort key, bool reverse) {
    const std::size_t n = battles.size();
    // The pointers are to the summaries where they now stand, so they are of use only until the
    // moving begins below.
    std::vector<const BattleSummary*> at(n);
    for (std::size_t i = 0; i < n; ++i) {
        at[i] = &battles[i];
    }
    const std::vector<std::size_t> order = SortedOrder(n, at.data(), key, reverse);
    // Each summary is moved once, to its place, cycle by cycle: summaries
    // are large to swap, a second vector of them would be as large again,
    // and new memory is slow to touch the first time.
    std::vector<bool> placed(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        // Skips a battle that an earlier cycle has placed and one that stands where it belongs.
        if (placed[start] || order[start] == start) {
            continue;
        }
        // Lifts the first battle out, which leaves a gap to fill from order[k], and so on round
        // the cycle. With the order 2, 0, 1: battle 2 goes to place 0, battle 1 to place 2, and
        // the one held, battle 0, to place 1.
        BattleSummary held = std::move(battles[start]);
        std::size_t k = start;
        while (order[k] != start) {
            battles[k] = std::move(battles[order[k]]);
            placed[k] = true;
            k = order[k];
        }
        // The loop stops at the place whose battle is the one lifted out; its own slot was
        // overwritten in the first step, so it has to come from `held`.
        battles[k] = std::move(held);
        placed[k] = true;
    }
}

// Pointers are cheap to move, so a second vector is simpler here than cycles. The summaries
// themselves stay where they are.
void SortBattles(std::vector<const BattleSummary*>& battles, ListSort key, bool reverse) {
    const std::vector<std::size_t> order =
        SortedOrder(battles.size(), battles.data(), key, reverse);
    std::vector<const BattleSummary*> sorted(battles.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted[i] = battles[order[i]];
    }
    battles = std::move(sorted);
}

namespace {

// The fields of a battle in the CSV and JSON lists, in their order. A key that names no field
// makes FieldsOf throw when the list's fields are first asked for.
constexpr std::string_view kListKeys[] = {"file",      "valid",  "date",     "map",
                                          "type",      "style",  "host",     "attackers",
                                          "defenders", "winner", "lasted_s", "players"};
// The file must stay last: the table writers keep the end of the last column when they shorten it
// and insert the copies column just before it. `valid` has no column, as the file's text says when
// a log did not read.
constexpr std::string_view kListTableKeys[] = {"date",      "map",       "style",  "host",
                                               "attackers", "defenders", "winner", "lasted_s",
                                               "players",   "file"};

const std::vector<const Field*>& ListFields() {
    // Made on the first call and not at start-up, because the fields it points to belong to
    // another source file, whose constants might not be built yet.
    static const std::vector<const Field*> fields = FieldsOf(kListKeys);
    return fields;
}

} // namespace

std::span<const Column> ListColumns() {
    static const std::vector<Column> columns = ColumnsOf(ListFields());
    return columns;
}

// One cell for each of ListColumns(), in the same order, so the two can be passed to JsonLine
// together.
std::vector<Cell> ListCells(const BattleSummary& b) {
    std::vector<Cell> cells;
    cells.reserve(ListFields().size());
    for (const Field* field : ListFields()) {
        cells.push_back(CellOf(*field, b));
    }
    return cells;
}

namespace {

// The rows of `stats` through `write(fields, rows)`, whichever grouping
// they are of.
template <class Write> void WithStatsRows(const Statistics& stats, Write write) {
    // The four groupings have different types of field and row, so `write` has to be generic and
    // is compiled for each pair. Maps and styles share stats.sides, and stats.by tells which of
    // them the rows hold.
    switch (stats.by) {
    case StatsBy::Player:
        write(PlayerStatsFields(), stats.players);
        return;
    case StatsBy::Unit:
        write(UnitStatsFields(), stats.units);
        return;
    case StatsBy::Map:
        write(MapStatsFields(), stats.sides);
        return;
    case StatsBy::Style:
        write(StyleStatsFields(), stats.sides);
        return;
    }
}

} // namespace

std::span<const Column> StatsColumns(StatsBy by) {
    // The places in this array must match the indices returned below. The columns are kept for the
    // life of the program because the spans returned view them.
    static const std::vector<Column> columns[] = {
        ColumnsOf(PlayerStatsFields()), ColumnsOf(UnitStatsFields()), ColumnsOf(MapStatsFields()),
        ColumnsOf(StyleStatsFields())};
    switch (by) {
    case StatsBy::Player:
        return columns[0];
    case StatsBy::Unit:
        return columns[1];
    case StatsBy::Map:
        return columns[2];
    case StatsBy::Style:
        return columns[3];
    }
    return columns[0];
}

// The cells follow the fields of stats.by, so they line up with StatsColumns(stats.by).
std::vector<std::vector<Cell>> StatsCells(const Statistics& stats) {
    std::vector<std::vector<Cell>> rows;
    WithStatsRows(stats, [&](const auto& fields, const auto& all) {
        rows.reserve(all.size());
        for (const auto& r : all) {
            std::vector<Cell> cells;
            cells.reserve(fields.size());
            for (const auto& field : fields) {
                cells.push_back(CellOf(field, r));
            }
            rows.push_back(std::move(cells));
        }
    });
    return rows;
}

namespace {

// Rows made by `append(out, summary, scratch)` and sent in blocks: one call
// of the sink per line costs more than making the line. A long list is
// made a block at a time on all processors, the blocks sent in order.
// The same over `count` rows that at(r, spare) gives, made in `spare` or
// found elsewhere.
template <class RowAt, class Append>
void WriteRowsAt(std::size_t count, RowAt at, std::string first, Append append,
                 const TextSink& out) {
    constexpr std::size_t kBlockRows = 512;
    // Rounds up: 1,100 rows make (1,100 + 511) / 512 = 3 blocks, the last of 76 rows. No rows make
    // no blocks, hence 0 threads and the simple path below.
    const std::size_t blocks = (count + kBlockRows - 1) / kBlockRows;
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(std::max(platform::UsableProcessorCount(), 1U), blocks));
    // Appends the rows of one block to `text`. It changes nothing but its arguments, so blocks can
    // be made at the same time as long as `at` and `append` only read what they share.
    const auto make = [&](std::size_t block, std::string& text, RowScratch& scratch,
                          BattleSummary& spare) {
        const std::size_t end = std::min(count, (block + 1) * kBlockRows);
        for (std::size_t r = block * kBlockRows; r < end; ++r) {
            // An `append` that takes a fourth argument also gets the row's number, which the
            // copies column needs. The choice is made when compiling, so the other form of call is
            // not compiled at all.
            if constexpr (std::is_invocable_v<Append&, std::string&, const BattleSummary&,
                                              RowScratch&, std::size_t>) {
                append(text, at(r, spare), scratch, r);
            } else {
                append(text, at(r, spare), scratch);
            }
        }
    };
    if (threads <= 1) {
        // The header goes in front of the first block and leaves in the same call of the sink.
        std::string text = std::move(first);
        RowScratch scratch;
        BattleSummary spare;
        for (std::size_t block = 0; block < blocks; ++block) {
            make(block, text, scratch, spare);
            out(text);
            text.clear();
        }
        // True only when there were no blocks, since the loop clears the text after sending it: an
        // empty list still gets its header.
        if (!text.empty()) {
            out(text);
        }
        return;
    }
    if (!first.empty()) {
        out(first);
    }
    // A few blocks a thread at a time, so that memory stays bounded. The
    // texts and their scratch space are kept from round to round.
    const std::size_t round = std::size_t{threads} * 4;
    // Text, scratch and spare belong to a block's place in the round, not to a thread, so two
    // blocks made at the same time do not share them.
    std::vector<std::string> texts(std::min(round, blocks));
    std::vector<RowScratch> scratches(texts.size());
    std::vector<BattleSummary> spares(texts.size());
    platform::ParallelFor pool(threads);
    for (std::size_t from = 0; from < blocks; from += round) {
        const std::size_t n = std::min(round, blocks - from);
        pool.run(n, [&](std::size_t i) {
            texts[i].clear();
            make(from + i, texts[i], scratches[i], spares[i]);
        });
        // The texts are sent from the calling thread and by their place in the round, whichever
        // was finished first. So the sink needs no lock, and the rows keep their order.
        for (std::size_t i = 0; i < n; ++i) {
            out(texts[i]);
        }
    }
}

template <class Append>
void WriteRows(std::span<const BattleSummary* const> battles, std::string first, Append append,
               const TextSink& out) {
    // The summaries exist already, so the spare one goes unused and the row function returns a
    // reference to the battle itself. The pointers must not be null.
    WriteRowsAt(
        battles.size(),
        [&](std::size_t r, BattleSummary&) -> const BattleSummary& { return *battles[r]; },
        std::move(first), append, out);
}

} // namespace

void WriteList(std::span<const BattleSummary* const> battles, OutputFormat format,
               std::size_t width, const TextSink& out) {
    // The fields are looked up before the rows are made, so the threads share a finished list that
    // they only read.
    const auto& fields = ListFields();
    switch (format) {
    case OutputFormat::Csv:
        WriteRows(
            battles, CsvHeader(ListColumns()),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch) {
                AppendCsvRow(text, fields, b, scratch);
            },
            out);
        break;
    case OutputFormat::Json:
        WriteRows(
            battles, std::string(),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch) {
                AppendJsonRow(text, fields, b, scratch);
            },
            out);
        break;
    case OutputFormat::Table: {
        static const std::vector<const Field*> tableFields = FieldsOf(kListTableKeys);
        static const std::vector<Column> tableColumns = ColumnsOf(tableFields);
        // Table rows are made one at a time, once for each pass. The last argument names the file
        // column as the one whose end is kept.
        WriteTextTable(
            tableColumns, battles.size(),
            [&](std::size_t r) {
                std::vector<std::string> row;
                row.reserve(tableFields.size());
                for (const Field* field : tableFields) {
                    row.push_back(TableTextOf(*field, *battles[r]));
                }
                return row;
            },
            width, tableFields.size() - 1, out);
        break;
    }
    }
}

namespace {

// The columns of a list's table, with the copies column before the file
// when asked.
const std::vector<Column>& ListTableColumns(bool withCopies) {
    static const std::vector<Column> plain = ColumnsOf(FieldsOf(kListTableKeys));
    // Built from `plain`, which is initialized just above. The new column goes in before the last,
    // so the file remains last and is still shortened from its beginning.
    static const std::vector<Column> copies = [] {
        std::vector<Column> columns = plain;
        columns.insert(columns.end() - 1, Column{"copies", "Copies", true});
        return columns;
    }();
    return withCopies ? copies : plain;
}

// A row as without the copies column, its end then moved behind the count.
void MoveEnding(std::string& text, std::uint32_t count, std::string_view end,
                std::string_view before) {
    // `text` must end in exactly `end`, which is cut off and put back. For CSV, "...,4" and CR LF
    // with a count of 2 becomes "...,4,2" and CR LF; for JSON, "players":4} becomes
    // "players":4,"copies":2}.
    text.resize(text.size() - end.size());
    text += before;
    text += std::to_string(count);
    text += end;
}

void WriteRowsList(const ListRows& rows, bool withCopies, OutputFormat format, std::size_t width,
                   const TextSink& out) {
    // No more than a block of the rows' summaries is held at once.
    constexpr std::size_t kBlock = 4096;
    if (format == OutputFormat::Table) {
        platform::ParallelFor pool(std::max(platform::UsableProcessorCount(), 1U));
        std::vector<BattleSummary> block;
        static const std::vector<const Field*> tableFields = FieldsOf(kListTableKeys);
        const std::vector<Column>& tableColumns = ListTableColumns(withCopies);
        // The table is made twice over in order, once to measure it.
        std::size_t blockAt = SIZE_MAX;
        WriteTextTable(
            tableColumns, rows.size(),
            [&](std::size_t r) {
                // Loads the block that holds row r when the row is outside the one in hand;
                // SIZE_MAX marks that there is none yet. Row 5,000 gives 5,000 - 904 = 4,096, the
                // start of its block. Both passes run from the first row to the last, so a list
                // longer than a block has its summaries made twice, and a shorter one once.
                if (blockAt == SIZE_MAX || r < blockAt || r >= blockAt + block.size()) {
                    blockAt = r - r % kBlock;
                    rows.summaries(blockAt, blockAt + kBlock, block, &pool);
                }
                std::vector<std::string> row;
                row.reserve(tableColumns.size());
                for (const Field* field : tableFields) {
                    row.push_back(TableTextOf(*field, block[r - blockAt]));
                }
                if (withCopies) {
                    // Goes before the file's cell, at the same place where ListTableColumns put
                    // the column.
                    row.insert(row.end() - 1, std::to_string(rows.copies(r)));
                }
                return row;
            },
            width, tableColumns.size() - 1, out);
        return;
    }
    // Each row made into a summary where it is written.
    const auto at = [&](std::size_t r, BattleSummary& spare) -> const BattleSummary& {
        rows.summary(r, spare);
        return spare;
    };
    const auto& fields = ListFields();
    if (format == OutputFormat::Csv) {
        std::string header = CsvHeader(ListColumns());
        if (withCopies) {
            // Two bytes from the end, which is just before the CR LF of the header.
            header.insert(header.size() - 2, ",copies");
        }
        WriteRowsAt(
            rows.size(), at, std::move(header),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch, std::size_t r) {
                AppendCsvRow(text, fields, b, scratch);
                if (withCopies) {
                    MoveEnding(text, rows.copies(r), "\r\n", ",");
                }
            },
            out);
    } else {
        WriteRowsAt(
            rows.size(), at, std::string(),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch, std::size_t r) {
                AppendJsonRow(text, fields, b, scratch);
                if (withCopies) {
                    MoveEnding(text, rows.copies(r), "}\n", ",\"copies\":");
                }
            },
            out);
    }
}

} // namespace

void WriteList(const ListRows& rows, OutputFormat format, std::size_t width, const TextSink& out) {
    WriteRowsList(rows, false, format, width, out);
}

void WriteListWithCopies(const ListRows& rows, OutputFormat format, std::size_t width,
                         const TextSink& out) {
    WriteRowsList(rows, true, format, width, out);
}

void WriteList(std::span<const BattleSummary* const> battles, std::span<const std::size_t> copies,
               OutputFormat format, std::size_t width, const TextSink& out) {
    // WriteRows gives its append function a summary without its place, so the counts are found by
    // the summary's address. This works because the rows are references to the very objects that
    // `battles` points to.
    std::unordered_map<const BattleSummary*, std::size_t> copiesOf;
    copiesOf.reserve(battles.size());
    // Pairs the two spans by position. A battle beyond the end of `copies` is not entered and
    // counts as 1 below; for a pointer that occurs twice, the first count is kept.
    for (std::size_t i = 0; i < battles.size() && i < copies.size(); ++i) {
        copiesOf.emplace(battles[i], copies[i]);
    }
    // Called from several threads at once for CSV and JSON. The map is complete by then and is
    // only searched.
    const auto count = [&](const BattleSummary& b) {
        const auto it = copiesOf.find(&b);
        return std::to_string(it == copiesOf.end() ? 1 : it->second);
    };
    const auto& fields = ListFields();
    // Each row as without the column, its end then moved behind the count.
    const auto ending = [&](std::string& text, const BattleSummary& b, std::string_view end,
                            std::string_view before) {
        text.resize(text.size() - end.size());
        text += before;
        text += count(b);
        text += end;
    };
    switch (format) {
    case OutputFormat::Csv: {
        std::string header = CsvHeader(ListColumns());
        header.insert(header.size() - 2, ",copies");
        WriteRows(
            battles, std::move(header),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch) {
                AppendCsvRow(text, fields, b, scratch);
                ending(text, b, "\r\n", ",");
            },
            out);
        break;
    }
    case OutputFormat::Json:
        WriteRows(
            battles, std::string(),
            [&](std::string& text, const BattleSummary& b, RowScratch& scratch) {
                AppendJsonRow(text, fields, b, scratch);
                ending(text, b, "}\n", ",\"copies\":");
            },
            out);
        break;
    case OutputFormat::Table: {
        static const std::vector<const Field*> tableFields = FieldsOf(kListTableKeys);
        // The copies column stands before the file here as well, and the row function below
        // inserts its count at the same place, so cells and columns stay in step.
        static const std::vector<Column> tableColumns = [] {
            std::vector<Column> columns = ColumnsOf(tableFields);
            columns.insert(columns.end() - 1, Column{"copies", "Copies", true});
            return columns;
        }();
        WriteTextTable(
            tableColumns, battles.size(),
            [&](std::size_t r) {
                std::vector<std::string> row;
                row.reserve(tableColumns.size());
                for (const Field* field : tableFields) {
                    row.push_back(TableTextOf(*field, *battles[r]));
                }
                row.insert(row.end() - 1, count(*battles[r]));
                return row;
            },
            width, tableColumns.size() - 1, out);
        break;
    }
    }
}

void WriteList(const std::vector<BattleSummary>& battles, OutputFormat format, std::size_t width,
               const TextSink& out) {
    // The pointers are needed only while the call below runs, so `battles` is neither copied nor
    // changed.
    std::vector<const BattleSummary*> at(battles.size());
    for (std::size_t i = 0; i < battles.size(); ++i) {
        at[i] = &battles[i];
    }
    WriteList(at, format, width, out);
}

void WriteStats(const Statistics& stats, OutputFormat format, std::size_t width,
                const TextSink& out) {
    WithStatsRows(stats, [&](const auto& fields, const auto& rows) {
        // Unlike the battles' lists, all the rows are built in one string on the calling thread
        // and reach the sink in a single call.
        RowScratch scratch;
        std::string text;
        switch (format) {
        case OutputFormat::Csv:
            text = CsvHeader(ColumnsOf(fields));
            for (const auto& row : rows) {
                AppendCsvRow(text, fields, row, scratch);
            }
            out(text);
            break;
        case OutputFormat::Json:
            // Without rows the text stays empty, and the sink is still called once with it.
            for (const auto& row : rows) {
                AppendJsonRow(text, fields, row, scratch);
            }
            out(text);
            break;
        case OutputFormat::Table:
            // No column has the index -1 converted to std::size_t, so none is kept by its end, and
            // names that are too long lose theirs.
            WriteTextTable(
                StatsColumns(stats.by), rows.size(),
                [&](std::size_t r) {
                    std::vector<std::string> line;
                    line.reserve(fields.size());
                    for (const auto& field : fields) {
                        line.push_back(TableTextOf(field, rows[r]));
                    }
                    return line;
                },
                width, static_cast<std::size_t>(-1), out);
            break;
        }
    });
}

} // namespace battles
