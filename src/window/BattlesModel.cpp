/*
 * Keeps battle summaries as the rows of a Qt table, each packed into one buffer of bytes and
 * decoded again when its texts, error or summary are asked for. prepare() makes rows of a batch:
 * MakeRow() folds their texts, Pools numbers the distinct ones, and Row::pack() joins the bytes;
 * upsert() then replaces or appends them by file. Sorting compares numbers: Pools::rank() orders
 * the pooled texts and sortRanks() spreads the ranks over the rows. The vectors beside rows_ and
 * the file index must change together with it. A row's key and type numbers mean something only in
 * the pools that gave them, and clear() starts new ones.
 */
#include "window/BattlesModel.h"

#include "battles/BattleIndex.h"
#include "battles/Fields.h"
#include "battles/Formats.h"
#include "battles/SummaryCodec.h"
#include "logreading/Windows1252.h"
#include "platform/FileSystem.h"
#include "text/Dates.h"
#include "window/FileNames.h"
#include "window/SearchText.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace window {

namespace {

// Rows are made by the thousand while a folder is read, so their texts are
// written straight into their strings: no UTF-8 step between the log's
// bytes and the QString, no QString::arg chains.

// Windows-1252 puts every byte on one character of the Basic Multilingual
// Plane, so a text has as many QChars as its bytes.
QString FromLog(std::string_view bytes) {
    // Left uninitialized because the loop writes each QChar exactly once; a decoding that gave
    // more or fewer characters than bytes would overrun the string or leave garbage in it.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(
            static_cast<char16_t>(logreading::Windows1252CodePoint(static_cast<unsigned char>(c))));
    }
    return text;
}

// The names joined by ", ", each decoded.
QString Names(const std::vector<std::string>& names) {
    static const QString kComma = QStringLiteral(", ");
    QString text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += kComma;
        }
        text += FromLog(names[i]);
    }
    return text;
}

// No date gives an empty text, so the cell stays blank.
QString DateText(const std::optional<battles::BattleDateTime>& date) {
    if (!date) {
        return {};
    }
    const auto& d = *date;
    // The check is on the digits, not the calendar: four for the year and two for each other
    // number are what the fixed layout below has room for. Month 0 or 99 passes, month 100 does
    // not.
    if (d.year < 0 || d.year > 9999 || d.month < 0 || d.month > 99 || d.day < 0 || d.day > 99 ||
        d.hour < 0 || d.hour > 99 || d.minute < 0 || d.minute > 99 || d.second < 0 ||
        d.second > 99) {
        // Not a date a log gives: shown as QString::arg shows such numbers.
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(d.year, 4, 10, QLatin1Char('0'))
            .arg(d.month, 2, 10, QLatin1Char('0'))
            .arg(d.day, 2, 10, QLatin1Char('0'))
            .arg(d.hour, 2, 10, QLatin1Char('0'))
            .arg(d.minute, 2, 10, QLatin1Char('0'))
            .arg(d.second, 2, 10, QLatin1Char('0'));
    }
    char buffer[text::kDateRoom];
    // The length comes from the end pointer handed back, so the buffer needs no closing zero.
    const char* end =
        text::PutIsoDate(buffer, d.year, d.month, d.day, d.hour, d.minute, d.second, ' ');
    return QString::fromLatin1(buffer, end - buffer);
}

QString LastedText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return {};
    }
    // Division truncates towards zero, so each part keeps the sign: -3661 seconds give -1, -1 and
    // -1.
    if (*seconds < 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(*seconds / 3600)
            .arg(*seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(*seconds % 60, 2, 10, QLatin1Char('0'));
    }
    char buffer[text::kDateRoom];
    const char* end = text::PutClock(buffer, *seconds);
    return QString::fromLatin1(buffer, end - buffer);
}

// The text folded to one case, sharing the text itself when folding leaves
// it as it is.
QString Folded(const QString& text) {
    // One pass picks among three ways: a character past ASCII sends the whole text to Qt's
    // folding, a text without capitals is returned as it is, and the rest has its capitals lowered
    // below.
    bool upper = false;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            return text.toCaseFolded();
        }
        upper = upper || (ch >= u'A' && ch <= u'Z');
    }
    if (!upper) {
        return text;
    }
    // The copy shares its characters until the loop first writes to them, and only then is a new
    // buffer made.
    QString folded = text;
    for (QChar& ch : folded) {
        if (ch >= u'A' && ch <= u'Z') {
            // The two cases lie 32 apart in ASCII: 'M' is 77 and becomes 109, 'm'.
            ch = QChar(static_cast<char16_t>(ch.unicode() + (u'a' - u'A')));
        }
    }
    return folded;
}

// A file name as shown: its bytes as UTF-8 when they are, else as
// Windows-1252.
QString FileText(std::string_view file) {
    // Plain ASCII reads the same in UTF-8, Windows-1252 and Latin-1, so the choice of encoding
    // matters only once a byte of 0x80 or more turns up.
    for (const char c : file) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromStdString(battles::FileNameForDisplay(file));
        }
    }
    return QString::fromLatin1(file.data(), static_cast<qsizetype>(file.size()));
}

// The cast is needed where char is signed: there a byte such as 0xE9 is negative and would pass as
// less than 0x80. An empty text counts as ASCII.
bool Ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Utf8(const QString& text) {
    // Copied by size, not up to a zero, so a zero byte within the text is kept.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Each byte of a log's texts in UTF-8, folded to one case as Folded() folds
// it (the sort keys) and as FoldForSearch() does (the filter). Both fold a
// character at a time, and Windows-1252 makes each byte a character, so a
// text folds byte by byte, with no QString between.
struct ByteFolds {
    // Indexed by the byte as an unsigned number. Strings, since one byte may fold to several: 0xE9
    // is U+00E9, two bytes in UTF-8.
    std::array<std::string, 256> key;
    std::array<std::string, 256> search;
};

// Built at the first call. The language sees to it that a local static is initialised once even
// when several threads arrive together, and the tables are only read afterwards.
const ByteFolds& Folds() {
    static const ByteFolds folds = [] {
        ByteFolds made;
        for (std::size_t b = 0; b < 256; ++b) {
            const QString text(QChar(static_cast<char16_t>(
                logreading::Windows1252CodePoint(static_cast<unsigned char>(b)))));
            made.key[b] = Utf8(Folded(text));
            made.search[b] = Utf8(FoldForSearch(text));
        }
        return made;
    }();
    return folds;
}

// Appends the bytes of a log's text folded by `folds`.
void AppendFolded(std::string& out, std::string_view bytes,
                  const std::array<std::string, 256>& folds) {
    for (const char c : bytes) {
        // Made unsigned before it serves as an index: a signed char above 0x7F would index below
        // the table's start.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            out += folds[byte];
        } else {
            // ASCII folds alike for sorting and searching, so it is lowered here without a look
            // into the table.
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
    }
}

// Appends the texts folded by `folds`, `between` between each two.
template <typename Texts>
void AppendFolded(std::string& out, const Texts& texts, std::string_view between,
                  const std::array<std::string, 256>& folds) {
    // `between` goes in unfolded. With ", " the names "Ann" and "Bob" give "ann, bob", which is
    // what folding the text joined by Names() gives.
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            out += between;
        }
        AppendFolded(out, text, folds);
        first = false;
    }
}

// The columns' fields, whose titles head them.
constexpr std::array<std::string_view, BattlesModel::kColumns> kKeys = {
    "date", "map", "type", "style", "host", "attackers", "defenders", "winner", "lasted_s", "file"};

// The columns that sort by their texts, folded.
constexpr std::array<int, 8> kTextColumns = {
    BattlesModel::Map,       BattlesModel::Type,      BattlesModel::Style,  BattlesModel::Host,
    BattlesModel::Attackers, BattlesModel::Defenders, BattlesModel::Winner, BattlesModel::File};

// The texts of a row as shown, of its summary and the part of its file
// shown.
void MakeTexts(const battles::BattleSummary& summary, std::string_view shownFile,
               QString (&texts)[BattlesModel::kColumns]) {
    // Each column is written, as text() passes the same array for row after row: one left out
    // would show the text of the row decoded before.
    texts[BattlesModel::Date] = DateText(summary.date);
    texts[BattlesModel::Map] = FromLog(summary.map);
    texts[BattlesModel::Type] = FromLog(summary.type);
    texts[BattlesModel::Style] = FromLog(summary.style);
    texts[BattlesModel::Host] = FromLog(summary.host);
    texts[BattlesModel::Attackers] = Names(summary.attackers);
    texts[BattlesModel::Defenders] = Names(summary.defenders);
    texts[BattlesModel::Winner] = FromLog(summary.victoryFor);
    texts[BattlesModel::Lasted] = LastedText(summary.lastedSeconds);
    texts[BattlesModel::File] = FileText(shownFile);
}

} // namespace

// Gives each text its number in its column's pool. Both spans hold kColumns cells a row, row after
// row, and must be equally long; the cells of Date and Lasted are left alone. It works in three
// steps: distinct texts per column without the lock, their numbers under it, then the numbers
// written to the cells without it again.
void BattlesModel::Pools::number(std::span<const std::string_view> keys,
                                 std::span<std::uint32_t> numbers) {
    const std::size_t rows = keys.size() / kColumns;
    // Rows of a batch share their maps, hosts, types and players: each
    // column's distinct keys are found and hashed here, away from the lock,
    // in a small open table, and only they are looked up under it. Files
    // are all but never shared: they are only added, and told apart when
    // ranked.
    std::size_t room = 16;
    // A power of two, so that a mask can stand for a division, and at least twice the rows, so
    // that a free slot always ends a probe. For 100 rows the room grows from 16 to 256.
    while (room < 2 * rows) {
        room *= 2;
    }
    const std::size_t mask = room - 1;
    // A slot holds a place in the column's distinct list plus one; 0 means free.
    std::vector<std::uint32_t> table(room);
    std::array<std::vector<Hashed>, kColumns> distinct;
    // For each cell, the place of its text in the column's distinct list, turned into the pool's
    // number at the end.
    std::vector<std::uint32_t> local(keys.size());
    for (const int c : kTextColumns) {
        if (c == File) {
            continue;
        }
        std::vector<Hashed>& column = distinct[static_cast<std::size_t>(c)];
        // The table serves one column after another, and slots left from the last one would point
        // into the wrong list.
        std::fill(table.begin(), table.end(), 0);
        for (std::size_t row = 0; row < rows; ++row) {
            const std::size_t at = row * kColumns + static_cast<std::size_t>(c);
            const std::string_view key = keys[at];
            const std::size_t hash = std::hash<std::string_view>{}(key);
            std::size_t slot = hash & mask;
            // Steps on past slots taken by other texts until it meets this text or a free slot.
            // Hashes that share a slot therefore cost steps, never a wrong match, as the texts
            // themselves are compared.
            while (table[slot] != 0 && column[table[slot] - 1].text != key) {
                slot = (slot + 1) & mask;
            }
            if (table[slot] == 0) {
                // The hash goes along with the text, for the lookup in the pool's map below.
                column.push_back({key, hash});
                // The size after the push is the new text's place plus one: the first text stores
                // 1 and has the local number 0.
                table[slot] = static_cast<std::uint32_t>(column.size());
            }
            local[at] = table[slot] - 1;
        }
    }
    std::array<std::vector<std::uint32_t>, kColumns> found;
    {
        // Held for the pool lookups and additions only; the hashing is done and the cells are
        // filled after it is let go.
        const std::lock_guard<std::mutex> hold(lock_);
        for (const int c : kTextColumns) {
            Keys& pool = keys_[c];
            if (c == File) {
                // Files take consecutive numbers in row order: with 40 texts in the pool, the
                // batch's row 3 gets 43. The range is unbroken because the lock is held
                // throughout.
                const auto first = static_cast<std::uint32_t>(pool.texts.size());
                for (std::size_t row = 0; row < rows; ++row) {
                    pool.texts.push_back(pool.keep(keys[row * kColumns + File]));
                    numbers[row * kColumns + File] = first + static_cast<std::uint32_t>(row);
                }
                continue;
            }
            const std::vector<Hashed>& column = distinct[static_cast<std::size_t>(c)];
            std::vector<std::uint32_t>& into = found[static_cast<std::size_t>(c)];
            into.resize(column.size());
            for (std::size_t i = 0; i < column.size(); ++i) {
                const auto known = pool.numbers.find(column[i]);
                if (known != pool.numbers.end()) {
                    into[i] = known->second;
                    continue;
                }
                const auto number = static_cast<std::uint32_t>(pool.texts.size());
                // Copied into the pool's own blocks, because the text given views the batch's
                // buffer, which goes when prepare() returns.
                pool.texts.push_back(pool.keep(column[i].text));
                // The map's key must view the pool's copy, not the batch's bytes, or it would
                // dangle once the batch is gone.
                pool.numbers.emplace(Hashed{pool.texts.back(), column[i].hash}, number);
                into[i] = number;
            }
        }
    }
    for (const int c : kTextColumns) {
        if (c == File) {
            continue;
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const std::size_t at = row * kColumns + static_cast<std::size_t>(c);
            // From cell to local place to pool number. `found` is this call's own, so no lock is
            // needed.
            numbers[at] = found[static_cast<std::size_t>(c)][local[at]];
        }
    }
}

// Copies a text to the end of the last block and returns a view of the copy. Blocks never move or
// grow, only the list of pointers to them does, so earlier views hold for as long as the pool.
std::string_view BattlesModel::Pools::Keys::keep(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    constexpr std::size_t kBlock = 64 * 1024;
    // `size` and `used` describe the last block alone; what is left of it is given up when a text
    // does not fit. With 6 bytes left, a text of 10 opens a new block, and one of 100,000 gets a
    // block of just its size.
    if (size - used < text.size()) {
        size = std::max(kBlock, text.size());
        blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        used = 0;
    }
    char* at = blocks.back().get() + used;
    std::copy(text.begin(), text.end(), at);
    used += text.size();
    return {at, text.size()};
}

std::string BattlesModel::Pools::keyText(int column, std::uint32_t number) {
    const std::lock_guard<std::mutex> hold(lock_);
    // A copy, so that the caller needs no lock to read it; at() throws for a number the pool does
    // not have.
    return std::string(keys_[column].texts.at(number));
}

// Each totals' rows point into a list of type names of its own. This rewrites them in place to
// numbers in one list shared by all rows and hands each that list instead. Entries without a list
// have no units and are passed over.
void BattlesModel::Pools::renumber(std::span<battles::UnitTotals> totals) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::lock_guard<std::mutex> hold(typesLock_);
    bool grew = false;
    for (battles::UnitTotals& each : totals) {
        if (each.types == nullptr) {
            continue;
        }
        // Totals that share a list share the translation, kept from the last list seen, also
        // between calls. Comparing addresses is enough: lastList_ keeps its list alive, so no new
        // list can take its address.
        if (each.types != lastList_) {
            lastList_ = each.types;
            lastNumbers_.assign(lastList_->size(), kNone);
        }
        for (battles::UnitTypeTotal& row : each.rows) {
            // A reference, so a number worked out below is remembered for later rows of the same
            // type. The names are looked up once a type, not once a row.
            std::uint32_t& number = lastNumbers_.at(row.type);
            if (number == kNone) {
                const std::string& name = (*lastList_)[row.type];
                const auto found = typeNumbers_.find(name);
                if (found != typeNumbers_.end()) {
                    number = found->second;
                } else {
                    // The number is the name's index in typeNames_, taken before the push. With
                    // only "Spears" known, a list of "Bows", "Spears" turns type 0 into 1 and type
                    // 1 into 0.
                    number = static_cast<std::uint32_t>(typeNames_.size());
                    typeNames_.push_back(name);
                    typeNumbers_.emplace(name, number);
                    grew = true;
                }
            }
            row.type = number;
        }
    }
    // A new list for each new type: types are few, and a list handed out
    // never changes.
    if (grew || types_ == nullptr) {
        // Names are only added at the end, so a number given earlier means the same type in each
        // later list.
        types_ = std::make_shared<const std::vector<std::string>>(typeNames_);
    }
    // A second pass, as the list is complete only when all the totals have been gone through.
    // Numbers and list must change together: the new numbers mean nothing in the old lists.
    for (battles::UnitTotals& each : totals) {
        if (each.types != nullptr) {
            each.types = types_;
        }
    }
}

std::shared_ptr<const std::vector<std::string>> BattlesModel::Pools::types() {
    const std::lock_guard<std::mutex> hold(typesLock_);
    // An empty list rather than null before any type is numbered.
    if (types_ == nullptr) {
        types_ = std::make_shared<const std::vector<std::string>>();
    }
    return types_;
}

// Brings a column's ranks up to date; the caller must hold lock_. `sorted` has the numbers in the
// order of their texts, and as texts are only added at the end, its size is also the first number
// not yet ranked.
void BattlesModel::Pools::rank(Keys& keys) {
    const std::size_t ranked = keys.sorted.size();
    // The null check lets an empty pool through once, so that it too gets a ranking, an empty one,
    // which sortRanks() can read.
    if (ranked == keys.texts.size() && keys.ranks != nullptr) {
        return;
    }
    // The new keys sorted among themselves, then merged with those ranked
    // already: a batch costs a pass over the keys, not a sort of them all.
    std::vector<std::uint32_t> fresh(keys.texts.size() - ranked);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        fresh[i] = static_cast<std::uint32_t>(ranked + i);
    }
    // Compares bytes, which for UTF-8 is the order of the code points.
    const auto before = [&keys](std::uint32_t a, std::uint32_t b) {
        return keys.texts[a] < keys.texts[b];
    };
    std::sort(fresh.begin(), fresh.end(), before);
    std::vector<std::uint32_t> sorted;
    sorted.reserve(keys.texts.size());
    std::merge(keys.sorted.begin(), keys.sorted.end(), fresh.begin(), fresh.end(),
               std::back_inserter(sorted), before);
    keys.sorted = std::move(sorted);
    // Equal texts (files alone may be kept twice) share their rank.
    auto ranks = std::make_shared<std::vector<std::uint32_t>>(keys.sorted.size());
    // A rank is the place of the first equal text: "a", "b", "b", "c" get 0, 1, 1 and 3. Gaps do
    // no harm, since ranks are only compared.
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < keys.sorted.size(); ++i) {
        if (i > 0 && keys.texts[keys.sorted[i]] != keys.texts[keys.sorted[i - 1]]) {
            rank = static_cast<std::uint32_t>(i);
        }
        (*ranks)[keys.sorted[i]] = rank;
    }
    // A new vector takes the old one's place instead of changing it, as ranks() has handed the old
    // one to callers who read it without the lock.
    keys.ranks = std::move(ranks);
}

// The pointer returned stays good after the lock is let go: later texts lead to a new ranking, not
// to changes in this one.
std::shared_ptr<const std::vector<std::uint32_t>> BattlesModel::Pools::ranks(int column) {
    const std::lock_guard<std::mutex> hold(lock_);
    rank(keys_[column]);
    return keys_[column].ranks;
}

// Ranks the text columns in one go, so that ranks() later finds nothing to do unless texts were
// added since.
void BattlesModel::Pools::rankAll() {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const int c : kTextColumns) {
        rank(keys_[c]);
    }
}

BattlesModel::BattlesModel(QObject* parent)
    : QAbstractTableModel(parent), pools_(std::make_shared<Pools>()) {}

// A table's cells have no children, so a valid parent has no rows.
int BattlesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BattlesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// Without the base class's calls of rowCount() and columnCount(): a sort
// asks for two indexes at each of its million comparisons.
QModelIndex BattlesModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || column >= kColumns ||
        static_cast<std::size_t>(row) >= rows_.size()) {
        return {};
    }
    return createIndex(row, column);
}

QVariant BattlesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) {
        return {};
    }
    const Row& row = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        if (!row.valid) {
            // The error is kept in the packed head alone and decoded when the tool tip asks, so
            // rows need no field for it.
            battles::BattleSummary summary;
            battles::DecodeSummaryHead(row.head(), summary);
            return QString::fromStdString(summary.error);
        }
        return {};
    case Qt::ForegroundRole:
        if (!row.valid) {
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        }
        return {};
    case Qt::BackgroundRole:
        // Set by markFresh() and taken back by clearFresh(), both of which announce this role.
        if (fresh_[static_cast<std::size_t>(index.row())] != 0) {
            return QBrush(QPalette().color(QPalette::Active, QPalette::Highlight).lighter(170));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Lasted) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    default:
        return {};
    }
}

QVariant BattlesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and the other roles are left to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return QString::fromStdString(
            battles::FieldOf(kKeys[static_cast<std::size_t>(section)]).column.title);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void BattlesModel::setBaseFolder(const QByteArray& folder) {
    // The base is used when MakeRow() cuts the file names, so rows already made keep the cut they
    // have.
    base_ = folder;
    changed();
}

// Each row's texts back to back in one buffer for the whole batch, told
// apart by their ends: the keys of the text columns, then its file, its
// head and its filter text.
struct BattlesModel::BatchParts {
    // The text columns' keys and three parts more: 8 + 3 = 11. MakeRow() must call end() just that
    // often for each row, or the parts of all rows after it shift.
    static constexpr std::size_t kParts = kTextColumns.size() + 3;
    static constexpr std::size_t kFile = kTextColumns.size();
    static constexpr std::size_t kHead = kFile + 1;
    static constexpr std::size_t kSearch = kFile + 2;

    std::string bytes;
    std::vector<std::size_t> ends;
    // One entry per row, empty where a row has no units, so that prepare() can use the row's
    // number as index.
    std::vector<battles::UnitTotals> totals;

    void end() { ends.push_back(bytes.size()); }
    // A part starts where the one before it ended, be it the last of the row above: part 0 of row
    // 2 is number 22 and starts at ends[21]. The view lasts only until `bytes` grows.
    std::string_view part(std::size_t row, std::size_t i) const {
        const std::size_t at = row * kParts + i;
        const std::size_t from = at == 0 ? 0 : ends[at - 1];
        return std::string_view(bytes).substr(from, ends[at] - from);
    }
};

// Works on its arguments and takes nothing from the model itself; the pools look after their own
// locking. The summaries are moved from and not to be used afterwards.
std::vector<std::unique_ptr<BattlesModel::Row>>
BattlesModel::prepare(std::span<battles::BattleSummary> batch, const QByteArray& base,
                      Pools& pools) {
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(batch.size());
    BatchParts parts;
    // Only an estimate that saves regrowing; longer texts make the string grow as usual.
    parts.bytes.reserve(batch.size() * 256);
    parts.ends.reserve(batch.size() * BatchParts::kParts);
    parts.totals.reserve(batch.size());
    for (battles::BattleSummary& summary : batch) {
        rows.push_back(MakeRow(std::move(summary), base, parts));
    }
    // The pools are shared: looked up once for the whole batch.
    std::vector<std::string_view> keys(batch.size() * kColumns);
    // Views are taken only now that all rows are written, since an append could have moved the
    // buffer under them. The cells of Date and Lasted stay empty.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t p = 0; p < kTextColumns.size(); ++p) {
            keys[i * kColumns + static_cast<std::size_t>(kTextColumns[p])] = parts.part(i, p);
        }
    }
    std::vector<std::uint32_t> numbers(keys.size());
    pools.number(keys, numbers);
    // Must come before the encoding below, which writes each type's number just as it stands in
    // the totals.
    pools.renumber(parts.totals);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = *rows[i];
        std::copy_n(&numbers[i * kColumns], kColumns, row.keys);
        const std::string units =
            row.hasUnits ? battles::EncodeUnitTotals(parts.totals[i],
                                                     [](std::uint32_t type) { return type; })
                         : std::string();
        // Copies the parts into the row's own buffer, so nothing in the row views the batch when
        // `parts` goes.
        row.pack(parts.part(i, BatchParts::kFile), parts.part(i, BatchParts::kHead), units,
                 parts.part(i, BatchParts::kSearch));
    }
    return rows;
}

// Writes one row's parts to the end of `made` and fills the row's plain fields. The keys' numbers
// and the packed bytes are still missing: prepare() adds both once the whole batch is written.
std::unique_ptr<BattlesModel::Row> BattlesModel::MakeRow(battles::BattleSummary&& summary,
                                                         const QByteArray& base, BatchParts& made) {
    auto row = std::make_unique<Row>();
    std::string_view file = summary.file;
    // The index joins a folder and the names in it with the system's
    // separator (a backslash on Windows, whatever the folder given holds).
    const std::string_view folder(base.constData(), static_cast<std::size_t>(base.size()));
    // Cuts the folder only at a separator. "logs" and "logs/" both turn "logs/a.txt" into "a.txt",
    // while "logs2/a.txt" is left whole under "logs". The size check also keeps
    // file[folder.size()] within the name.
    if (!folder.empty() && file.size() > folder.size() && file.starts_with(folder)) {
        if (platform::IsPathSeparator(folder.back())) {
            file.remove_prefix(folder.size());
        } else if (platform::IsPathSeparator(file[folder.size()])) {
            file.remove_prefix(folder.size() + 1);
        }
    }
    // Only the offset is kept, 5 for "logs/a.txt" under "logs": the row stores the whole path, by
    // which the file index tells rows apart.
    row->shownFrom = static_cast<std::uint32_t>(summary.file.size() - file.size());
    // Kept with the row so that the index can be filled again after a removal without hashing the
    // paths anew.
    row->fileHash = FileHash(summary.file);

    // The keys of the text columns, in their order: each text as shown,
    // folded to one case, in UTF-8.
    const ByteFolds& folds = Folds();
    std::string& out = made.bytes;
    // The order must be that of kTextColumns: prepare() takes part 0 for its first column, part 1
    // for its second and so on.
    for (const std::string_view text :
         {std::string_view(summary.map), std::string_view(summary.type),
          std::string_view(summary.style), std::string_view(summary.host)}) {
        AppendFolded(out, text, folds.key);
        made.end();
    }
    for (const auto* side : {&summary.attackers, &summary.defenders}) {
        AppendFolded(out, *side, ", ", folds.key);
        made.end();
    }
    AppendFolded(out, summary.victoryFor, folds.key);
    made.end();
    // The fold table reads bytes as Windows-1252, but a file name may be UTF-8. Only ASCII, the
    // same in both, can take the short way; other names go through FileText().
    if (Ascii(file)) {
        AppendFolded(out, file, folds.key);
    } else {
        out += Utf8(Folded(FileText(file)));
    }
    made.end();
    out += summary.file;
    made.end();

    // The units by type, their types numbered among the rows' by prepare().
    bool anyUnits = false;
    for (const battles::PlayerSummary& player : summary.players) {
        anyUnits = anyUnits || !player.units.empty();
    }
    if (summary.unitTotals.types != nullptr || anyUnits) {
        // Totals that came with the summary are taken over; otherwise they are summed from the
        // players' units, which therefore must still be there.
        made.totals.push_back(summary.unitTotals.types != nullptr
                                  ? std::move(summary.unitTotals)
                                  : battles::SumUnitsByType(summary));
        row->hasUnits = true;
    } else {
        // An empty entry holds the row's place, or the totals of later rows would go to the wrong
        // ones.
        made.totals.emplace_back();
    }
    for (battles::PlayerSummary& player : summary.players) {
        // Dropped only after the sum above has read them; from here on the row's units live in the
        // totals.
        player.units = {};
    }
    out += battles::EncodeSummaryHead(summary);
    made.end();

    // Every player's name once: the attackers', the defenders', then each
    // player's of the log; then the map and the host.
    bool first = true;
    const auto name = [&](std::string_view text) {
        if (!first) {
            // Parts the names, so that a text cannot match across two of them: "ann" and "bob"
            // become "ann\nbob", where "nb" is not found.
            out += '\n';
        }
        AppendFolded(out, text, folds.search);
        first = false;
    };
    for (const auto* side : {&summary.attackers, &summary.defenders}) {
        for (const std::string& player : *side) {
            name(player);
        }
    }
    for (const battles::PlayerSummary& player : summary.players) {
        name(player.name);
    }
    name(summary.map);
    name(summary.host);
    made.end();

    row->size = summary.size;
    row->modified = summary.modified;
    row->valid = summary.valid;
    row->playedAt = battles::PlayedAtSeconds(summary);
    // An unknown length becomes the greatest number there is, so that it sorts after known ones;
    // the cell itself stays blank, as its text comes from the head.
    row->lasted = summary.lastedSeconds.value_or(std::numeric_limits<std::int64_t>::max());
    // Capped before it is narrowed to 16 bits: 65,536 players would otherwise wrap round to 0.
    row->attackers = static_cast<std::uint16_t>(
        std::min<std::size_t>(summary.attackers.size(), std::numeric_limits<std::uint16_t>::max()));
    row->defenders = static_cast<std::uint16_t>(
        std::min<std::size_t>(summary.defenders.size(), std::numeric_limits<std::uint16_t>::max()));
    // A log that did not read counts as won by neither side, so a filter for either side leaves it
    // out.
    row->attackersWon = summary.valid && battles::StanceWon("Attacker", summary.victoryFor);
    row->defendersWon = summary.valid && battles::StanceWon("Defender", summary.victoryFor);
    return row;
}

// Lays the four parts end to end in one allocation of the exact size. `ends_` keeps running
// totals: parts of 10, 200, 0 and 50 bytes give 10, 210, 210 and 260, so an empty part shows as
// two equal ends.
void BattlesModel::Row::pack(std::string_view file, std::string_view head, std::string_view units,
                             std::string_view search) {
    const std::string_view parts[] = {file, head, units, search};
    std::size_t total = 0;
    for (const std::string_view part : parts) {
        total += part.size();
    }
    bytes_ = std::make_unique_for_overwrite<char[]>(total);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        std::copy(parts[i].begin(), parts[i].end(), bytes_.get() + at);
        at += static_cast<std::uint32_t>(parts[i].size());
        ends_[i] = at;
    }
}

battles::BattleSummary
BattlesModel::SummaryOf(const Row& row,
                        const std::shared_ptr<const std::vector<std::string>>& types) {
    // The head is decoded first; the file, size and time are then set from the row, which holds
    // them outside its head.
    battles::BattleSummary summary;
    battles::DecodeSummaryHead(row.head(), summary, true);
    summary.file = row.file();
    summary.size = row.size;
    summary.modified = row.modified;
    // The row's type numbers are indexes into `types`, so it must come from the pools that
    // numbered the row. Without a list the summary is returned without unit totals.
    if (row.hasUnits && types != nullptr) {
        const std::vector<bool> known(types->size(), true);
        battles::DecodeUnitTotals(row.units(), known, summary.unitTotals.rows);
        summary.unitTotals.types = types;
    }
    return summary;
}

battles::BattleSummary BattlesModel::summary(int row) const {
    return SummaryOf(at(row), pools_->types());
}

QString BattlesModel::text(int row, int column) const {
    // The texts of the last row asked for are kept, so a view that draws a row cell by cell
    // decodes its head once. changed() forgets them by setting textsRow_ to -1.
    if (row != textsRow_) {
        const Row& shown = at(row);
        battles::BattleSummary summary;
        battles::DecodeSummaryHead(shown.head(), summary);
        MakeTexts(summary, shown.file().substr(shown.shownFrom), texts_);
        textsRow_ = row;
    }
    return texts_[column];
}

std::uint32_t BattlesModel::sortRank(int row, int column) const {
    return sortRanks(column)[static_cast<std::size_t>(row)];
}

// Ranks by row, worked out at the first request after changed() and kept until the next. Meant for
// the text columns: Date and Lasted have no pooled keys and would get 0 for each row.
const std::vector<std::uint32_t>& BattlesModel::sortRanks(int column) const {
    if (!ranked_[column]) {
        // The shared pointer holds this ranking while it is read without the pools' lock.
        const auto ranks = pools_->ranks(column);
        std::vector<std::uint32_t>& rowRanks = rowRanks_[column];
        rowRanks.resize(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const std::uint32_t key = rows_[i]->keys[column];
            // A number beyond the ranking counts as 0 instead of being read out of range.
            rowRanks[i] = key < ranks->size() ? (*ranks)[key] : 0;
        }
        ranked_[column] = true;
    }
    return rowRanks_[column];
}

// Marks what was worked out from the rows as stale: the ranks by column and the last row's texts.
// BattlesFilterModel compares the generation to learn that its places belong to earlier rows.
void BattlesModel::changed() {
    std::fill(std::begin(ranked_), std::end(ranked_), false);
    textsRow_ = -1;
    ++generation_;
}

// Copies a row's sort keys into vectors of plain numbers, which a sort can read without following
// a pointer to each row. `at` is an existing row or, for a new one, the present row count.
void BattlesModel::setKeys(std::size_t at, const Row& row) {
    if (at >= valid_.size()) {
        valid_.resize(at + 1);
        // New entries start at 0, not fresh; a row replaced in place keeps its mark, as fresh_ is
        // not written below.
        fresh_.resize(at + 1);
        playedAt_.resize(at + 1);
        lasted_.resize(at + 1);
    }
    valid_[at] = row.valid ? 1 : 0;
    playedAt_[at] = row.playedAt;
    lasted_[at] = row.lasted;
}

void BattlesModel::upsert(std::vector<battles::BattleSummary>&& batch) {
    upsert(prepare(std::move(batch), base_, *pools_));
}

void BattlesModel::upsert(std::vector<std::unique_ptr<Row>>&& batch) {
    changed();
    std::vector<std::unique_ptr<Row>> added;
    for (std::unique_ptr<Row>& row : batch) {
        // Known files are replaced where they stand, so their row numbers stay; new ones are
        // gathered and announced together as one insertion.
        const int at = rowOfFile_.find(row->file(), row->fileHash, rows_);
        if (at >= 0) {
            rows_[static_cast<std::size_t>(at)] = std::move(row);
            setKeys(static_cast<std::size_t>(at), *rows_[static_cast<std::size_t>(at)]);
            emit dataChanged(index(at, 0), index(at, kColumns - 1));
        } else {
            added.push_back(std::move(row));
        }
    }
    if (added.empty()) {
        return;
    }
    const int first = rowCount();
    // Qt wants the insertion announced before the rows change, with the last row included: three
    // rows added to five are 5 to 7.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    reserve(rows_.size() + added.size());
    for (std::unique_ptr<Row>& row : added) {
        // rows_.size() is the new row's number only until the push below, so the keys and the
        // index entry come first.
        setKeys(rows_.size(), *row);
        // A file named twice in one batch keeps its first row's place.
        rowOfFile_.add(row->fileHash, static_cast<int>(rows_.size()));
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

// Takes out the rows of the files named, either run by run or, when they are too scattered, in one
// reset. Files without a row are passed over.
void BattlesModel::remove(const std::vector<std::string>& files) {
    std::vector<int> gone;
    for (const std::string& file : files) {
        const int at = rowOf(file);
        if (at >= 0) {
            gone.push_back(at);
        }
    }
    if (gone.empty()) {
        return;
    }
    changed();
    std::sort(gone.begin(), gone.end());
    // A file named twice would otherwise be counted as two rows.
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // The runs of neighbouring rows, last first, so that each run's row
    // numbers hold while the later ones go.
    std::vector<std::pair<int, int>> runs;
    // Needs the sorted, distinct numbers: 2, 3, 4 and 7 give the runs 2 to 4 and 7 to 7. Taking
    // out 7 first leaves 2 to 4 where they were.
    for (const int at : gone) {
        if (!runs.empty() && runs.back().second + 1 == at) {
            runs.back().second = at;
        } else {
            runs.emplace_back(at, at);
        }
    }
    // Each removal costs the proxy and the views a pass over every row: past
    // a few runs, one reset is cheaper.
    constexpr std::size_t kMostRuns = 8;
    const bool reset = runs.size() > kMostRuns;
    // Rows gone are freed on a worker: thousands of them take the event
    // loop milliseconds to free. The map's keys view them, so it goes first.
    rowOfFile_.clear();
    // Shared, because the task given to the thread pool has to outlive this call together with the
    // rows it frees.
    auto freed = std::make_shared<std::vector<std::shared_ptr<const Row>>>();
    freed->reserve(gone.size());
    const auto keep = [&] {
        // Closes the gaps in a single pass: each row kept moves down to the next free place, so
        // the order stays and the cost does not grow with the number of runs.
        std::vector<char> dropped(rows_.size(), 0);
        for (const int at : gone) {
            dropped[static_cast<std::size_t>(at)] = 1;
        }
        std::size_t to = 0;
        for (std::size_t from = 0; from < rows_.size(); ++from) {
            if (dropped[from] != 0) {
                // The marks are 0 or 1, so taking one off lowers the count only for fresh rows.
                freshCount_ -= fresh_[from];
                freed->push_back(std::move(rows_[from]));
                continue;
            }
            if (to != from) {
                rows_[to] = std::move(rows_[from]);
                valid_[to] = valid_[from];
                fresh_[to] = fresh_[from];
                playedAt_[to] = playedAt_[from];
                lasted_[to] = lasted_[from];
            }
            ++to;
        }
        rows_.resize(to);
        valid_.resize(to);
        fresh_.resize(to);
        playedAt_.resize(to);
        lasted_.resize(to);
    };
    if (reset) {
        beginResetModel();
        keep();
    } else {
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const auto first = static_cast<std::ptrdiff_t>(run->first);
            const auto end = static_cast<std::ptrdiff_t>(run->second) + 1;
            beginRemoveRows(QModelIndex(), run->first, run->second);
            // The pointers are moved out first, so that the erase below finds empty ones and frees
            // no row on this thread.
            for (std::ptrdiff_t i = first; i < end; ++i) {
                freshCount_ -= fresh_[static_cast<std::size_t>(i)];
                freed->push_back(std::move(rows_[static_cast<std::size_t>(i)]));
            }
            rows_.erase(rows_.begin() + first, rows_.begin() + end);
            valid_.erase(valid_.begin() + first, valid_.begin() + end);
            fresh_.erase(fresh_.begin() + first, fresh_.begin() + end);
            playedAt_.erase(playedAt_.begin() + first, playedAt_.begin() + end);
            lasted_.erase(lasted_.begin() + first, lasted_.begin() + end);
            endRemoveRows();
        }
    }
    // The row numbers are final now, and the index is filled anew from the hashes the rows carry.
    rowOfFile_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rowOfFile_.add(rows_[i]->fileHash, static_cast<int>(i));
    }
    // Ended only after the index is filled, so that whoever reacts to the reset can already look
    // up files.
    if (reset) {
        endResetModel();
    }
    QThreadPool::globalInstance()->start([freed] { freed->clear(); });
}

void BattlesModel::markFresh(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const int at = rowOf(file);
        // Rows already marked are passed over, which keeps freshCount_ equal to the marks set and
        // saves the views a repaint.
        if (at >= 0 && fresh_[static_cast<std::size_t>(at)] == 0) {
            fresh_[static_cast<std::size_t>(at)] = 1;
            ++freshCount_;
            emit dataChanged(index(at, 0), index(at, kColumns - 1), {Qt::BackgroundRole});
        }
    }
}

void BattlesModel::clearFresh() {
    // The count spares a pass over all the rows when none is marked.
    if (freshCount_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
        if (fresh_[i] != 0) {
            fresh_[i] = 0;
            const int at = static_cast<int>(i);
            emit dataChanged(index(at, 0), index(at, kColumns - 1), {Qt::BackgroundRole});
        }
    }
    freshCount_ = 0;
}

void BattlesModel::clear() {
    // All the vectors are emptied between the two reset calls, so the views never see them at
    // different lengths.
    beginResetModel();
    changed();
    rowOfFile_.clear();
    rows_.clear();
    valid_.clear();
    fresh_.clear();
    freshCount_ = 0;
    playedAt_.clear();
    lasted_.clear();
    for (auto& ranks : rowRanks_) {
        ranks = {};
    }
    // Keys of rows gone would only take room and slow the ranking.
    pools_ = std::make_shared<Pools>();
    endResetModel();
}

// Reads the files anew through a BattleIndex and returns their summaries in the order asked for,
// whatever order they arrive in. Files for which none arrives are left out, so the result may be
// shorter than the list.
std::vector<battles::BattleSummary>
BattlesModel::details(const std::vector<std::string>& files) const {
    std::unordered_map<std::string_view, std::size_t> placeOf;
    placeOf.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // emplace() keeps the first place of a file named twice: "a", "b", "a" give one summary
        // for "a", before that of "b".
        placeOf.emplace(files[i], i);
    }
    std::vector<battles::BattleSummary> found(files.size());
    std::vector<char> got(files.size(), 0);
    battles::BattleIndex index(details_);
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
        for (battles::BattleSummary& summary : batch) {
            const auto place = placeOf.find(summary.file);
            // Takes the first summary of each file and ignores others, as well as those of files
            // not asked for.
            if (place != placeOf.end() && got[place->second] == 0) {
                got[place->second] = 1;
                found[place->second] = std::move(summary);
            }
        }
    };
    // The callback refers to locals of this method, and the results are read right after, so run()
    // must be through with it when it returns.
    index.run(files, std::move(callbacks));
    std::vector<battles::BattleSummary> inOrder;
    inOrder.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (got[i] != 0) {
            inOrder.push_back(std::move(found[i]));
        }
    }
    return inOrder;
}

// -1 when no row has this file. The path must match byte for byte.
int BattlesModel::rowOf(const std::string& file) const {
    return rowOfFile_.find(file, FileHash(file), rows_);
}

void BattlesModel::reserve(std::size_t rows) {
    // Growth by half again, so that a reading that grows its total
    // as it goes does not copy the rows at each step.
    if (rows > rows_.capacity()) {
        // With room for 1000 rows, a request for 1001 makes room for 1500, while one for 4000 gets
        // 4000. The vectors beside rows_ get the same room.
        const std::size_t room = std::max(rows, rows_.capacity() + rows_.capacity() / 2);
        rows_.reserve(room);
        valid_.reserve(room);
        fresh_.reserve(room);
        playedAt_.reserve(room);
        lasted_.reserve(room);
    }
    rowOfFile_.reserve(rows);
}

// MakeRow() and rowOf() must both hash through here, or rows would not be found.
std::uint32_t BattlesModel::FileHash(std::string_view file) {
    const std::size_t hash = std::hash<std::string_view>{}(file);
    // Mixes the upper half into the lower before cutting to 32 bits, so that both halves count.
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// A slot holds the hash in its upper 32 bits and the row plus one in its lower; 0 is a free slot
// and ends the search. The hash decides where to start and spares most comparisons of paths, but
// only an equal path counts as found.
int BattlesModel::FileIndex::find(std::string_view file, std::uint32_t hash,
                                  const std::vector<std::shared_ptr<const Row>>& rows) const {
    if (slots_.empty()) {
        return -1;
    }
    // The number of slots is a power of two, so the mask wraps the probe round at the end.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (static_cast<std::uint32_t>(slot >> 32) == hash) {
            const auto row = static_cast<std::size_t>(slot & 0xffffffffU) - 1;
            if (row < rows.size() && rows[row]->file() == file) {
                return static_cast<int>(row);
            }
        }
    }
    return -1;
}

void BattlesModel::FileIndex::add(std::uint32_t hash, int row) {
    // Before the mask is taken: this may allocate the first slots or change their number.
    reserve(used_ + 1);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) {
        at = (at + 1) & mask;
    }
    // Hash 5 and row 0 give 0x0000000500000001. The added one keeps an entry of hash 0 and row 0
    // from looking like a free slot.
    slots_[at] = (std::uint64_t{hash} << 32) | (static_cast<std::uint64_t>(row) + 1);
    ++used_;
}

void BattlesModel::FileIndex::reserve(std::size_t rows) {
    // At most half full, so that a search stops after a step or two.
    std::size_t room = slots_.empty() ? 64 : slots_.size();
    // Doubling from 64 keeps a power of two: 32 rows fit in 64 slots, 33 need 128. The room never
    // shrinks here.
    while (room < 2 * rows) {
        room *= 2;
    }
    if (room != slots_.size()) {
        grow(room);
    }
}

void BattlesModel::FileIndex::grow(std::size_t room) {
    std::vector<std::uint64_t> old(room, 0);
    // After the swap slots_ is the new, empty table and `old` holds the entries to be moved.
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot != 0) {
            // Entries cannot be copied slot by slot, since the longer mask may send them
            // elsewhere: hash 70 starts at 6 among 64 slots and at 70 among 128. The slot holds
            // the hash itself, so the rows are not needed.
            std::size_t at = static_cast<std::uint32_t>(slot >> 32) & mask;
            while (slots_[at] != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

void BattlesModel::FileIndex::clear() {
    // Without slots find() returns -1 at once, and the next add() starts again from 64.
    slots_.clear();
    used_ = 0;
}

} // namespace window
