/*
 * Turns battle summaries into rows of three tables, battles, players and units, and writes them as
 * CSV files or as one SQLite database. Both forms take their values from the same field lists, so
 * a field's place in its list fixes its column. The CSV path formats and writes each row as it is
 * added. The SQLite path gathers values into blocks on the adding thread and passes them through a
 * short bounded queue to a writer thread, which binds and inserts them. Both work on staged files
 * that replace the target only in finish(), and report staging and database errors as ExportError.
 */
#include "Export.h"

#include "Fields.h"
#include "Sqlite.h"
#include "platform/Paths.h"
#include "platform/Processors.h"
#include "platform/StagedFiles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace battles {
namespace {

namespace fs = std::filesystem;

// The order matters: the SQLite inserts name no columns, so these thirteen keys must stand in the
// order of the battles table in kSchema. A key added, removed or moved here needs the same change
// there.
constexpr std::string_view kBattleKeys[] = {"file",
                                            "valid",
                                            "error",
                                            "date",
                                            "map",
                                            "type",
                                            "style",
                                            "host",
                                            "winner",
                                            "lasted_s",
                                            "players",
                                            "attackers_florins",
                                            "defenders_florins"};

const std::vector<const Field*>& BattleFieldList() {
    static const std::vector<const Field*> fields = FieldsOf(kBattleKeys);
    return fields;
}

// Columns are filled by position, so each table must match its field list in number and order. The
// primary keys make a second battle with the same file name fail the insert, whereas the CSV
// export makes no such check. The players' and units' keys begin with the file, so a battle's rows
// lie together in these WITHOUT ROWID tables.
constexpr const char* kSchema =
    "CREATE TABLE battles ("
    " file TEXT PRIMARY KEY,"
    " valid INTEGER NOT NULL,"
    " error TEXT,"
    " date TEXT,"
    " map TEXT NOT NULL,"
    " type TEXT NOT NULL,"
    " style TEXT NOT NULL,"
    " host TEXT NOT NULL,"
    " winner TEXT NOT NULL,"
    " lasted_s INTEGER,"
    " players INTEGER NOT NULL,"
    " attackers_florins INTEGER,"
    " defenders_florins INTEGER) WITHOUT ROWID;"
    "CREATE TABLE players ("
    " file TEXT NOT NULL REFERENCES battles (file),"
    " player INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " stance TEXT NOT NULL,"
    " won INTEGER NOT NULL,"
    " enemy_killed INTEGER,"
    " enemy_captured INTEGER,"
    " men_killed INTEGER,"
    " men_routed INTEGER,"
    " generals_rank INTEGER,"
    " florins_spent INTEGER,"
    " units INTEGER NOT NULL,"
    " PRIMARY KEY (file, player)) WITHOUT ROWID;"
    "CREATE TABLE units ("
    " file TEXT NOT NULL,"
    " player INTEGER NOT NULL,"
    " unit INTEGER NOT NULL,"
    " type TEXT NOT NULL,"
    " general INTEGER NOT NULL,"
    " faction_leader INTEGER NOT NULL,"
    " men INTEGER NOT NULL,"
    " kills INTEGER NOT NULL,"
    " losses INTEGER NOT NULL,"
    " cost INTEGER NOT NULL,"
    " valor INTEGER NOT NULL,"
    " weapon INTEGER NOT NULL,"
    " armour INTEGER NOT NULL,"
    " men_routed INTEGER NOT NULL,"
    " men_killed INTEGER NOT NULL,"
    " men_captured INTEGER NOT NULL,"
    " men_remaining INTEGER NOT NULL,"
    " PRIMARY KEY (file, player, unit),"
    " FOREIGN KEY (file, player) REFERENCES players (file, player)) WITHOUT ROWID;";

} // namespace

std::span<const Field* const> BattleExportFields() {
    return BattleFieldList();
}

// The columns are made once, at the first call, and live until the program ends, so the span stays
// valid for callers that keep it. The same holds for the players' and units' columns below.
std::span<const Column> BattleColumns() {
    static const std::vector<Column> columns = ColumnsOf(BattleFieldList());
    return columns;
}
std::span<const Column> PlayerColumns() {
    static const std::vector<Column> columns = ColumnsOf(PlayerFields());
    return columns;
}
std::span<const Column> UnitColumns() {
    static const std::vector<Column> columns = ColumnsOf(UnitFields());
    return columns;
}

ExportTargets::ExportTargets(std::vector<std::string> paths) {
    for (std::string& path : paths) {
        const auto stamp = platform::RegularFileStamp(path);
        const auto identity = platform::RegularFileIdentity(path);
        // A path where no regular file stands yet has nothing that could be a log, so it is left
        // out.
        if (stamp && identity) {
            targets_.push_back({std::move(path), stamp->size, *identity});
        }
    }
}

// Returns a pointer into targets_, which is filled only by the constructor; it is valid as long as
// this object. A log of 500 bytes is passed over for a target of 700, while a log of size 0,
// meaning unknown, is compared by identity with each target until one matches.
const std::string* ExportTargets::sameFileAs(const BattleSummary& log) const {
    for (const Target& t : targets_) {
        // A size that differs tells them apart without looking at the log
        // (its summary's size, when known, is the file's).
        if (log.size != 0 && log.size != t.size) {
            continue;
        }
        // A log whose identity cannot be read equals no target.
        if (platform::RegularFileIdentity(log.file) == t.identity) {
            return &t.path;
        }
    }
    return nullptr;
}

CsvExport::CsvExport(std::string folder, bool byteOrderMark) : folder_(std::move(folder)) {
    std::error_code ec;
    const fs::path where = platform::FsPath(folder_);
    fs::create_directories(where, ec);
    std::error_code ignored;
    // What counts is whether the folder is there afterwards, not what create_directories reported;
    // its error only adds the reason to the message.
    if (!fs::is_directory(where, ignored)) {
        throw ExportError(folder_ + ": cannot make the folder" +
                          (ec ? ": " + ec.message() : std::string()));
    }
    try {
        files_ = std::make_unique<platform::StagedFiles>(
            folder_, std::vector<std::string>{"battles.csv", "players.csv", "units.csv"});
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
    buffers_.resize(3);
    // The place in this array is the file's number, which must agree with the names given to
    // StagedFiles above and with kNames in write(): 0 battles, 1 players, 2 units.
    const std::span<const Column> columns[] = {BattleColumns(), PlayerColumns(), UnitColumns()};
    for (std::size_t i = 0; i < 3; ++i) {
        buffers_[i].resize(1 << 16);
        // setvbuf must come before anything else is done with the stream, so it precedes the
        // byte-order mark and the header. The stream uses the 64 KiB buffer in place without
        // owning it, which is why buffers_ is declared before files_ and so destroyed after it.
        std::setvbuf(files_->file(i), buffers_[i].data(), _IOFBF, buffers_[i].size());
        if (byteOrderMark) {
            write(i, "\xEF\xBB\xBF");
        }
        write(i, CsvHeader(columns[i]));
    }
}

CsvExport::~CsvExport() = default;

// The text goes into the stream's buffer first, so a full disk may show only at a later call than
// the one whose bytes did not fit.
void CsvExport::write(std::size_t file, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), files_->file(file)) != text.size()) {
        static constexpr const char* kNames[] = {"battles.csv", "players.csv", "units.csv"};
        throw ExportError(platform::JoinPath(folder_, kNames[file]) +
                          ": cannot be written: " + std::generic_category().message(errno));
    }
}

// row_ and scratch_ are reused from row to row to spare allocations. A battle whose players were
// left out gives just its battles.csv row.
void CsvExport::add(const BattleSummary& battle) {
    row_.clear();
    AppendCsvRow(row_, BattleFieldList(), battle, scratch_);
    write(0, row_);
    for (std::size_t p = 0; p < battle.players.size(); ++p) {
        row_.clear();
        AppendCsvRow(row_, PlayerFields(), PlayerRow{battle, p}, scratch_);
        write(1, row_);
        row_.clear();
        // All units of a player are gathered in row_ and written at once. For a player without
        // units row_ stays empty, and writing zero bytes counts as success.
        for (std::size_t u = 0; u < battle.players[p].units.size(); ++u) {
            AppendCsvRow(row_, UnitFields(), UnitRow{battle, p, u}, scratch_);
        }
        write(2, row_);
    }
}

void CsvExport::finish() {
    try {
        files_->publish();
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
}

namespace {

// A value ready to bind: a whole number, or a text in its block's `texts`.
struct BoundValue {
    enum class Kind : std::uint8_t { Null, Integer, Text };
    Kind kind = Kind::Null;
    std::uint32_t size = 0;
    std::int64_t number = 0; // or the text's place in `texts`
};

// The rows of some battles, each table's end to end, as their statements
// bind them: made apart from the writer, which then only binds and steps.
struct RowBlock {
    std::string texts;
    std::vector<BoundValue> values[3];

    // Each battle adds exactly one row to table 0, so a block without values there has none in the
    // other tables either.
    bool empty() const { return values[0].empty(); }
    std::size_t size() const { return values[0].size() + values[1].size() + values[2].size(); }
    // The vectors keep their capacity, so a block that is filled again seldom has to allocate.
    void clear() {
        texts.clear();
        for (auto& v : values) {
            v.clear();
        }
    }
};

// A block is handed over once it holds this many values: a few megabytes,
// whatever the number of units a battle brings.
constexpr std::size_t kBlockValues = 1 << 16;
// Blocks made and not yet written: bounded, so that memory stays small
// however many logs are exported.
constexpr std::size_t kBlocksWaiting = 3;

// Appends exactly one value whatever the field holds, a Null included; TableInsert::insert finds
// the rows by dividing by the column count, so a skipped value would shift the ones after it. With
// 4 bytes already in `texts`, the text "AI" is stored as number 4 and size 2, and `texts` grows to
// 6 bytes.
void AddValue(RowBlock& block, std::vector<BoundValue>& values, const FieldValue& v,
              RowScratch& scratch) {
    BoundValue out;
    switch (v.type) {
    case FieldValue::Type::Null:
        break;
    case FieldValue::Type::Boolean:
        out.kind = BoundValue::Kind::Integer;
        out.number = v.boolean ? 1 : 0;
        break;
    case FieldValue::Type::Number:
        out.kind = BoundValue::Kind::Integer;
        out.number = v.number;
        break;
    default: {
        const std::string_view text = Utf8TextOf(v, scratch);
        // SQLite takes a text's length as an int (and holds less by
        // default); a longer one would be read past its end.
        if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            // Caught in SqliteExport::add, which takes the battle's rows out of the block again.
            throw std::length_error("a text is longer than SQLite holds");
        }
        out.kind = BoundValue::Kind::Text;
        out.number = static_cast<std::int64_t>(block.texts.size());
        out.size = static_cast<std::uint32_t>(text.size());
        // Copied at once, since the view may point into `scratch`, which the next value uses
        // again.
        block.texts += text;
        break;
    }
    }
    values.push_back(out);
}

template <class Fields, class Row>
void AddRow(RowBlock& block, std::size_t table, const Fields& fields, const Row& row,
            RowScratch& scratch) {
    for (const auto& f : fields) {
        AddValue(block, block.values[table], detail::Deref(f).value(row), scratch);
    }
}

// The table numbers 0, 1 and 2 are the places in RowBlock::values and in Impl::tables alike.
void AddBattle(RowBlock& block, const BattleSummary& battle, RowScratch& scratch) {
    AddRow(block, 0, BattleFieldList(), battle, scratch);
    for (std::size_t p = 0; p < battle.players.size(); ++p) {
        AddRow(block, 1, PlayerFields(), PlayerRow{battle, p}, scratch);
        for (std::size_t u = 0; u < battle.players[p].units.size(); ++u) {
            AddRow(block, 2, UnitFields(), UnitRow{battle, p, u}, scratch);
        }
    }
}

// Rows a statement inserts at a time, at most: one step for many rows
// spares most of what each step costs beside the rows themselves.
constexpr std::size_t kRowsAStep = 64;

// Binds the `count` values from `from` as `statement`'s parameters and runs
// it. Straight through SQLite's calls, checked once: they are made by the
// million.
void Run(sqlite::Statement& statement, const BoundValue* from, std::size_t count,
         const std::string& texts) {
    sqlite3_stmt* const st = statement.handle();
    int failed = SQLITE_OK;
    // `count` must be the statement's full number of parameters. SQLite keeps bindings from one
    // run to the next, so a parameter passed over here would keep its old value, perhaps a pointer
    // into a block since cleared.
    for (std::size_t i = 0; i < count; ++i) {
        const BoundValue& v = from[i];
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        switch (v.kind) {
        case BoundValue::Kind::Null:
            rc = sqlite3_bind_null(st, index);
            break;
        case BoundValue::Kind::Integer:
            rc = sqlite3_bind_int64(st, index, v.number);
            break;
        // sqlite3_bind_text would bind NULL for a null pointer, but a std::string's data() is not
        // null even when the string is empty. SQLITE_STATIC makes SQLite read the bytes in place,
        // so `texts` must not change until the statement has run.
        case BoundValue::Kind::Text:
            // The block outlives the step; an empty text stays a text.
            rc = sqlite3_bind_text(st, index, texts.data() + v.number, static_cast<int>(v.size),
                                   SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK) {
            failed = rc;
        }
    }
    statement.check(failed, "binding a value");
    statement.runAgain();
}

// The statements of one table: `step` rows at a time, and one.
struct TableInsert {
    std::size_t columns = 0;
    std::size_t step = 1;
    std::unique_ptr<sqlite::Statement> many;
    std::unique_ptr<sqlite::Statement> one;

    // Prepares both statements at once, so the table must exist already. For 3 columns and a step
    // of 2 the larger one ends in "VALUES (?,?,?),(?,?,?)". A limit of -1 only asks SQLite for the
    // current value. With 999 parameters, the 17 columns of units allow 58 rows a step, while the
    // 13 of battles would allow 76 and are held to 64.
    TableInsert(sqlite::Database& db, const char* table, std::size_t columnCount)
        : columns(columnCount) {
        // As many rows as this SQLite takes parameters for (999 in older
        // builds).
        const int limit = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        step = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(limit, 1)) / columns, 1,
                                       kRowsAStep);
        std::string row = "(";
        for (std::size_t i = 0; i < columns; ++i) {
            row += i > 0 ? ",?" : "?";
        }
        row += ')';
        const std::string start = "INSERT INTO " + std::string(table) + " VALUES ";
        std::string rows = row;
        for (std::size_t i = 1; i < step; ++i) {
            rows += ',';
            rows += row;
        }
        many = std::make_unique<sqlite::Statement>(db, (start + rows).c_str());
        one = std::make_unique<sqlite::Statement>(db, (start + row).c_str());
    }

    // Runs full steps first and the rest row by row: 150 rows at a step of 64 make two large
    // inserts and 22 single ones. `values` must hold whole rows.
    void insert(const std::vector<BoundValue>& values, const std::string& texts) {
        const std::size_t rows = values.size() / columns;
        std::size_t row = 0;
        for (; row + step <= rows; row += step) {
            Run(*many, values.data() + row * columns, step * columns, texts);
        }
        for (; row < rows; ++row) {
            Run(*one, values.data() + row * columns, columns, texts);
        }
    }
};

} // namespace

// Once the writer thread runs, `db`, `transaction` and `tables` are its own until it is joined,
// and `making` and `scratch` belong to the adding thread, so none of these needs the lock. The
// lock guards `waiting`, `spare`, `ending` and `failure`. One condition variable serves both
// directions, blocks to write and room in the queue, so each change is announced with notify_all.
struct SqliteExport::Impl {
    std::string target;
    std::unique_ptr<platform::StagedFile> partial;
    std::unique_ptr<sqlite::Database> db;
    std::unique_ptr<sqlite::Transaction> transaction;
    std::vector<TableInsert> tables;

    // The block being made, and what the writer thread shares with the
    // adding one: blocks to write, emptied ones to fill again, and the
    // first failure.
    std::unique_ptr<RowBlock> making = std::make_unique<RowBlock>();
    RowScratch scratch;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<RowBlock>> waiting;
    std::vector<std::unique_ptr<RowBlock>> spare;
    bool ending = false;
    std::string failure;
    std::thread writer;

    // The thread must be joined before the members go: it uses them, and destroying a joinable
    // std::thread ends the program. A block already being written is still finished; only the
    // queued ones are dropped.
    ~Impl() {
        {
            // Abandoned: what waits need not be written.
            const std::lock_guard<std::mutex> held(lock);
            waiting.clear();
        }
        stopWriter();
        closeAndRemove();
    }

    // Each thing goes before what it rests on: the transaction and the statements before the
    // connection, and the connection before the file beneath it.
    void closeAndRemove() {
        transaction.reset();
        tables.clear();
        db.reset();
        partial.reset();
    }

    // Battles go before players and players before units, so a row is inserted after the rows its
    // foreign key refers to.
    void write(const RowBlock& block) {
        for (std::size_t t = 0; t < 3; ++t) {
            tables[t].insert(block.values[t], block.texts);
        }
    }

    // The writer thread's loop. It ends when `ending` is set and the queue is empty, so blocks
    // queued before stopWriter() are still written, or at the first failure.
    void writeBlocks() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [&] { return ending || !waiting.empty(); });
            if (waiting.empty()) {
                return;
            }
            std::unique_ptr<RowBlock> block = std::move(waiting.front());
            waiting.pop_front();
            // The lock is released while the block is written, so the adding thread can queue more
            // meanwhile. The notice tells it that a place has come free.
            held.unlock();
            changed.notify_all();
            std::string failed;
            try {
                write(*block);
            } catch (const sqlite::Error& e) {
                failed = e.what();
            }
            block->clear();
            held.lock();
            spare.push_back(std::move(block));
            if (!failed.empty()) {
                // The failure stays set, so later calls of handOver() throw it again. The queue is
                // cleared because nothing will take from it any more. The ended thread stays
                // joinable, so handOver() does not slip into writing the blocks itself.
                failure = std::move(failed);
                waiting.clear();
                changed.notify_all();
                return;
            }
        }
    }

    // Hands the block made so far to the writer (or writes it here, where
    // no thread could be made), once there is room. Throws sqlite::Error.
    void handOver() {
        if (making->empty()) {
            return;
        }
        if (!writer.joinable()) {
            write(*making);
            making->clear();
            return;
        }
        std::unique_lock<std::mutex> held(lock);
        // Waits while three blocks are queued, which holds back the adding thread when the disk is
        // slower. A failure ends the wait too, as the writer has then stopped.
        changed.wait(held, [&] { return !failure.empty() || waiting.size() < kBlocksWaiting; });
        if (!failure.empty()) {
            throw sqlite::Error(0, failure);
        }
        waiting.push_back(std::move(making));
        // A new block is made only when no emptied one is at hand, so there are at most five:
        // three waiting, one being written and one being filled.
        if (spare.empty()) {
            making = std::make_unique<RowBlock>();
        } else {
            making = std::move(spare.back());
            spare.pop_back();
        }
        held.unlock();
        changed.notify_all();
    }

    // Lets the writer write what waits and end.
    void stopWriter() {
        if (!writer.joinable()) {
            return;
        }
        {
            const std::lock_guard<std::mutex> held(lock);
            ending = true;
        }
        changed.notify_all();
        writer.join();
    }
};

// The thread is started last, when the database, its tables and the statements are ready, so a
// failure before that leaves no thread to stop. The thread holds a plain pointer to the Impl,
// which stays at its place on the heap until the destructor has joined it.
SqliteExport::SqliteExport(std::string file, const platform::ThreadStarter& start)
    : impl_(std::make_unique<Impl>()) {
    impl_->target = std::move(file);
    try {
        impl_->partial = std::make_unique<platform::StagedFile>(impl_->target);
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
    try {
        impl_->db = std::make_unique<sqlite::Database>(impl_->partial->path(), true);
        // A fresh file that only becomes the export once whole needs no
        // journal, no syncing and no sharing.
        impl_->db->exec("PRAGMA journal_mode=OFF");
        impl_->db->exec("PRAGMA synchronous=OFF");
        impl_->db->exec("PRAGMA locking_mode=EXCLUSIVE");
        // The tables must exist before the TableInserts below prepare their statements.
        impl_->db->exec(kSchema);
        impl_->transaction = std::make_unique<sqlite::Transaction>(*impl_->db, true);
        impl_->tables.emplace_back(*impl_->db, "battles", BattleColumns().size());
        impl_->tables.emplace_back(*impl_->db, "players", PlayerColumns().size());
        impl_->tables.emplace_back(*impl_->db, "units", UnitColumns().size());
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
    // Without a thread to be had, the rows are written as they are added.
    impl_->writer = platform::TryStartThread([impl = impl_.get()] { impl->writeBlocks(); }, start);
}

SqliteExport::~SqliteExport() = default;

// Fills `making` without a lock, so calls must come one at a time. An error of the writer thread
// shows here only when a block is handed over, perhaps many battles after the one that caused it.
void SqliteExport::add(const BattleSummary& battle) {
    RowBlock& block = *impl_->making;
    // The block's sizes before this battle, to which it is cut back if one of the battle's texts
    // is too long. The battles added earlier stay in the block.
    const std::size_t texts = block.texts.size();
    const std::size_t values[] = {block.values[0].size(), block.values[1].size(),
                                  block.values[2].size()};
    try {
        AddBattle(block, battle, impl_->scratch);
    } catch (const std::length_error& e) {
        // None of the battle's rows stays half made.
        block.texts.resize(texts);
        for (std::size_t t = 0; t < 3; ++t) {
            block.values[t].resize(values[t]);
        }
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
    // Checked only after a whole battle, so its rows stay in one block and the block may run past
    // the mark. A battle of 8 players with 20 units each brings 13 + 8 * 12 + 160 * 17 = 2829
    // values, so the block goes over after the 24th such battle, at 67896.
    if (impl_->making->size() < kBlockValues) {
        return;
    }
    try {
        impl_->handOver();
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
}

void SqliteExport::finish() {
    try {
        impl_->handOver();
        impl_->stopWriter();
        // Failures in the last blocks show only now that the writer has ended. No lock is needed,
        // since the thread is joined or was never made.
        if (!impl_->failure.empty()) {
            throw sqlite::Error(0, impl_->failure);
        }
        // The commit must succeed and the database be closed before the file is put in place, so
        // that the finished export is complete and no connection still holds it.
        impl_->transaction->commit();
        impl_->transaction.reset();
        impl_->tables.clear();
        impl_->db.reset();
    } catch (const sqlite::Error& e) {
        throw ExportError(impl_->target + ": cannot be written: " + e.what());
    }
    try {
        impl_->partial->publish();
    } catch (const platform::StagingError& e) {
        throw ExportError(e.what());
    }
}

} // namespace battles
