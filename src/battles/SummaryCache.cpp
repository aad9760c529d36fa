#include "SummaryCache.h"

#include "SummaryCodec.h"
#include "platform/CacheFiles.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processors.h"
#include "platform/RegularFile.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace battles {
namespace {

// Raised whenever the rows' meaning or the summaries' encoding changes, so
// that an older cache is emptied rather than misread.
constexpr int kCacheVersion = 9;

// Numbers of unit types above this are taken for damage, not read.
constexpr std::int64_t kMostUnitTypes = 1 << 20;

// Written in one transaction once this many rows, or bytes, wait.
constexpr std::size_t kFlushRows = 512;
constexpr std::size_t kFlushBytes = 4 << 20;

constexpr int kBusyMilliseconds = 10000;

// A stamp is kept as four columns: size, modified, changed and file.
// The tables: the battles' own fields apart from their players and units,
// so that a list reads only the small rows; the units summed by type apart
// again, for statistics by unit, with the types' names numbered once for
// all. Every part carries the stamp, so that a part read later is known to
// be of the same log.
constexpr const char* kSchema[] = {
    "CREATE TABLE battles ("
    " folder BLOB NOT NULL,"
    " name BLOB NOT NULL,"
    " size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " file INTEGER NOT NULL,"
    " head BLOB NOT NULL,"
    " PRIMARY KEY (folder, name)) WITHOUT ROWID",
    "CREATE TABLE details ("
    " folder BLOB NOT NULL,"
    " name BLOB NOT NULL,"
    " size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " file INTEGER NOT NULL,"
    " detail BLOB NOT NULL,"
    " PRIMARY KEY (folder, name)) WITHOUT ROWID",
    "CREATE TABLE units ("
    " folder BLOB NOT NULL,"
    " name BLOB NOT NULL,"
    " size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL,"
    " changed INTEGER NOT NULL,"
    " file INTEGER NOT NULL,"
    " totals BLOB NOT NULL,"
    " PRIMARY KEY (folder, name)) WITHOUT ROWID",
    "CREATE TABLE unit_types ("
    " id INTEGER PRIMARY KEY,"
    " type BLOB NOT NULL UNIQUE)",
};

// Folders of rows looked at each time the cache opens, for rows of folders
// gone: few, so that opening stays cheap however many folders it holds.
constexpr std::size_t kFoldersLookedAt = 16;

class NewerCache : public std::runtime_error {
public:
    NewerCache()
        : std::runtime_error(
              "it was made by a newer version of this program and is left as it is") {}
};

// The cache's version; throws NewerCache for one above ours.
std::int64_t RefuseNewer(sqlite::Database& db) {
    sqlite::Statement version(db, "PRAGMA user_version");
    const std::int64_t found = version.step() ? version.columnInt(0) : 0;
    if (found > kCacheVersion) {
        throw NewerCache();
    }
    return found;
}

// The entries of a file's schema, other than SQLite's own: type, name and
// the SQL that made them.
using Schema = std::vector<std::tuple<std::string, std::string, std::string>>;

Schema ReadSchema(sqlite::Database& db) {
    Schema schema;
    sqlite::Statement entries(db, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE "
                                  "'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");
    while (entries.step()) {
        schema.emplace_back(entries.columnBlob(0), entries.columnBlob(1), entries.columnBlob(2));
    }
    return schema;
}

// The schema that kSchema makes, as SQLite keeps it.
const Schema& OurSchema() {
    static const Schema schema = [] {
        sqlite::Database db(":memory:", true);
        for (const char* sql : kSchema) {
            db.exec(sql);
        }
        return ReadSchema(db);
    }();
    return schema;
}

// Drops every table, view and trigger but SQLite's own.
void DropAll(sqlite::Database& db) {
    std::vector<std::pair<std::string, std::string>> entries;
    {
        sqlite::Statement query(db, "SELECT type, name FROM sqlite_master WHERE type IN ('view', "
                                    "'trigger', 'table') AND name NOT LIKE 'sqlite\\_%' ESCAPE "
                                    "'\\' ORDER BY type = 'table'");
        while (query.step()) {
            entries.emplace_back(query.columnBlob(0), query.columnBlob(1));
        }
    }
    for (const auto& [type, name] : entries) {
        std::string quoted = "\"";
        for (const char c : name) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        quoted += '"';
        std::string sql = "DROP ";
        for (const char c : type) {
            sql += static_cast<char>(c - 'a' + 'A');
        }
        db.exec((sql + " IF EXISTS " + quoted).c_str());
    }
}

// The folder part of the cache file's path.
std::string FolderOf(const std::string& file) {
    std::size_t end = file.size();
    while (end > 0 && !platform::IsPathSeparator(file[end - 1])) {
        --end;
    }
    while (end > 1 && platform::IsPathSeparator(file[end - 1])) {
        --end;
    }
    return file.substr(0, end);
}

std::uint64_t RandomNumber() {
    std::uint64_t n =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        n ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        // The clock alone serves.
    }
    return n;
}

// Up to `most` folders of the rows whose folders are gone for good, looked
// at in byte order from a place chosen at random between the first and the
// last folder, and round to the first: in time every folder is looked at,
// each opening seeking a few times only.
std::vector<std::string> GoneFolders(sqlite::Database& db, std::size_t most) {
    std::string first;
    std::string last;
    {
        sqlite::Statement ends(db, "SELECT min(folder), max(folder) FROM battles");
        if (!ends.step() || ends.columnIsNull(0)) {
            return {};
        }
        first = ends.columnBlob(0);
        last = ends.columnBlob(1);
    }
    // The place: eight bytes after what the two ends share, between theirs.
    std::size_t shared = 0;
    while (shared < first.size() && shared < last.size() && first[shared] == last[shared]) {
        ++shared;
    }
    const auto word = [shared](const std::string& key) {
        std::uint64_t w = 0;
        for (std::size_t i = shared; i < shared + 8; ++i) {
            w = (w << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
        }
        return w;
    };
    const std::uint64_t low = word(first);
    const std::uint64_t high = word(last);
    const std::uint64_t at = high > low ? low + RandomNumber() % (high - low) : low;
    std::string start = first.substr(0, shared);
    for (int shift = 56; shift >= 0; shift -= 8) {
        start += static_cast<char>((at >> shift) & 0xFF);
    }

    std::vector<std::string> gone;
    sqlite::Statement next(db, "SELECT folder FROM battles WHERE folder >= ?1 ORDER BY folder "
                               "LIMIT 1");
    std::string from = start;
    bool roundAgain = false;
    for (std::size_t looked = 0; looked < most;) {
        next.bindBlob(1, from);
        const bool found = next.step();
        std::string folder = found ? std::string(next.columnBlob(0)) : std::string();
        next.reset();
        if (!found || (roundAgain && folder >= start)) {
            if (found || roundAgain) {
                break;
            }
            roundAgain = true;
            from = first;
            continue;
        }
        ++looked;
        if (platform::FolderIsGone(folder)) {
            gone.push_back(folder);
        }
        // The least key above every row of this folder.
        from = std::move(folder);
        from += '\0';
    }
    return gone;
}

// After a write failed on a full disk: the write-ahead log copied into the
// file and cut to nothing, or, when even that cannot be done, the cache
// removed, so that no log of megabytes is left on the full disk.
void GiveBackLog(const std::string& file) {
    bool emptied = false;
    try {
        sqlite::Database db(file, false);
        db.setBusyTimeout(1000);
        sqlite::Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        emptied = checkpoint.step() && checkpoint.columnInt(0) == 0;
    } catch (const sqlite::Error&) {
        // Removed below.
    }
    if (!emptied) {
        SummaryCache::Remove(file);
    }
}

platform::FileStamp StampOf(const sqlite::Statement& query, int sizeColumn) {
    return platform::FileStamp{static_cast<std::uint64_t>(query.columnInt(sizeColumn)),
                               query.columnInt(sizeColumn + 1), query.columnInt(sizeColumn + 2),
                               static_cast<std::uint64_t>(query.columnInt(sizeColumn + 3))};
}

sqlite::Statement& BindStamp(sqlite::Statement& statement, int sizeIndex,
                             const platform::FileStamp& stamp) {
    return statement.bind(sizeIndex, static_cast<std::int64_t>(stamp.size))
        .bind(sizeIndex + 1, stamp.modified)
        .bind(sizeIndex + 2, stamp.changed)
        .bind(sizeIndex + 3, static_cast<std::int64_t>(stamp.file));
}

} // namespace

SummaryCache::SummaryCache(const std::string& file, std::string& notice) : file_(file) {
    const std::string folder = FolderOf(file_);
    if (!folder.empty()) {
        platform::MakePrivateFolders(folder);
    }
    try {
        open(notice);
    } catch (const sqlite::Error& e) {
        if (!e.damaged()) {
            throw;
        }
        closeStatements();
        writer_.reset();
        db_.reset();
        Remove(file_);
        std::string ignored;
        open(ignored);
        notice = "the cache " + file_ + " was damaged (" + e.what() + "); made a new one";
    }
    try {
        gone_ = GoneFolders(*db_, kFoldersLookedAt);
    } catch (const sqlite::Error&) {
        // Pruned another time.
    }
}

SummaryCache::~SummaryCache() {
    stopWriting();
    closeStatements();
    if (full_) {
        writer_.reset();
        db_.reset();
        GiveBackLog(file_);
    }
}

void SummaryCache::stopWriting() {
    if (writer_thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        writer_thread_.join();
    }
}

void SummaryCache::closeStatements() {
    entries_.reset();
    stamp_.reset();
    loadHead_.reset();
    loadDetail_.reset();
    insert_.reset();
    insertDetail_.reset();
    remove_.reset();
    removeDetail_.reset();
    insertUnits_.reset();
    removeUnits_.reset();
    insertType_.reset();
    typeNumber_.reset();
    holds_.reset();
}

void SummaryCache::open(std::string& notice) {
    // Readable by the user alone; SQLite gives its other files the same rights.
    platform::MakePrivateFile(file_);
    db_ = std::make_unique<sqlite::Database>(file_, true);
    db_->setBusyTimeout(kBusyMilliseconds);
    // A unit list of a few kilobytes fits a 16 KiB page whole; with smaller
    // pages it spills into pages of its own that are mostly empty. (Only a
    // new file takes the page size.)
    // Turning a new file to WAL needs its lock upgraded; when two processes
    // do it at once, SQLite fails one of them at once instead of waiting (it
    // would be a deadlock), so that one waits here and tries again.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
        try {
            db_->exec("PRAGMA page_size=16384");
            // A newer build's cache is left as it is, not even turned to WAL.
            RefuseNewer(*db_);
            db_->exec("PRAGMA journal_mode=WAL");
            break;
        } catch (const sqlite::Error& error) {
            if (!error.busy() || std::chrono::steady_clock::now() >= deadline) {
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    db_->exec("PRAGMA synchronous=NORMAL");
    {
        sqlite::Transaction schema(*db_, true);
        const std::int64_t found = RefuseNewer(*db_);
        bool anew = found != kCacheVersion;
        if (!anew && ReadSchema(*db_) != OurSchema()) {
            // Tables not of ours under our number would fail every run.
            notice = "the cache " + file_ + " held tables that are not its own; made it anew";
            anew = true;
        }
        if (anew) {
            DropAll(*db_);
            for (const char* sql : kSchema) {
                db_->exec(sql);
            }
            db_->exec(("PRAGMA user_version=" + std::to_string(kCacheVersion)).c_str());
        }
        schema.commit();
    }
    entries_ = std::make_unique<sqlite::Statement>(
        *db_,
        "SELECT name, size, modified, changed, file FROM battles WHERE folder=?1 ORDER BY name");
    stamp_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT size, modified, changed, file FROM battles WHERE folder=?1 AND name=?2");
    loadHead_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT head FROM battles WHERE folder=?1 AND name=?2 AND size=?3 AND modified=?4 "
              "AND changed=?5 AND file=?6");
    loadDetail_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT detail FROM details WHERE folder=?1 AND name=?2 AND size=?3 AND modified=?4 "
              "AND changed=?5 AND file=?6");
    holds_ =
        std::make_unique<sqlite::Statement>(*db_, "SELECT 1 FROM battles WHERE folder=?1 LIMIT 1");
    writer_ = std::make_unique<sqlite::Database>(file_, false);
    writer_->setBusyTimeout(kBusyMilliseconds);
    writer_->exec("PRAGMA synchronous=NORMAL");
    insert_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR REPLACE INTO battles (folder, name, size, modified, changed, file, "
                  "head) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insertDetail_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR REPLACE INTO details (folder, name, size, modified, changed, file, "
                  "detail) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insertUnits_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR REPLACE INTO units (folder, name, size, modified, changed, file, "
                  "totals) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    removeUnits_ = std::make_unique<sqlite::Statement>(
        *writer_, "DELETE FROM units WHERE folder=?1 AND name=?2");
    insertType_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR IGNORE INTO unit_types (type) VALUES (?1)");
    typeNumber_ =
        std::make_unique<sqlite::Statement>(*writer_, "SELECT id FROM unit_types WHERE type=?1");
    remove_ = std::make_unique<sqlite::Statement>(
        *writer_, "DELETE FROM battles WHERE folder=?1 AND name=?2");
    removeDetail_ = std::make_unique<sqlite::Statement>(
        *writer_, "DELETE FROM details WHERE folder=?1 AND name=?2");
}

std::vector<SummaryCache::Entry> SummaryCache::entriesOf(std::string_view folder) {
    std::vector<Entry> entries;
    entries_->bindBlob(1, folder);
    while (entries_->step()) {
        entries.push_back(Entry{std::string(entries_->columnBlob(0)), StampOf(*entries_, 1)});
    }
    entries_->reset();
    return entries;
}

std::optional<platform::FileStamp> SummaryCache::stampOf(std::string_view folder,
                                                         std::string_view name) {
    stamp_->bindBlob(1, folder).bindBlob(2, name);
    std::optional<platform::FileStamp> stamp;
    if (stamp_->step()) {
        stamp = StampOf(*stamp_, 0);
    }
    stamp_->reset();
    return stamp;
}

bool SummaryCache::load(std::string_view folder, std::string_view name,
                        const platform::FileStamp& stamp, bool withPlayers,
                        BattleSummary& summary) {
    // Both rows in one snapshot, so that a writer cannot come between them.
    sqlite::Transaction snapshot(*db_, false);
    BindStamp(loadHead_->bindBlob(1, folder).bindBlob(2, name), 3, stamp);
    bool found = loadHead_->step();
    bool ok = found && DecodeSummaryHead(loadHead_->columnBlob(0), summary, true);
    loadHead_->reset();
    if (ok && withPlayers) {
        BindStamp(loadDetail_->bindBlob(1, folder).bindBlob(2, name), 3, stamp);
        found = loadDetail_->step();
        ok = found && DecodeSummaryDetail(loadDetail_->columnBlob(0), summary);
        loadDetail_->reset();
    }
    snapshot.commit();
    if (found && !ok) {
        ++damagedRows_;
    }
    return ok;
}

SummaryCache::HeadCursor::HeadCursor(const std::string& file)
    : db_(std::make_unique<sqlite::Database>(file, false)) {
    db_->setBusyTimeout(kBusyMilliseconds);
    rows_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT name, size, modified, changed, file, head FROM battles WHERE folder=?1 "
              "ORDER BY name");
}

SummaryCache::HeadCursor::~HeadCursor() {
    rows_.reset();
}

void SummaryCache::HeadCursor::start(std::string_view folder) {
    rows_->reset();
    rows_->bindBlob(1, folder);
    row_ = rows_->step();
}

std::string_view SummaryCache::HeadCursor::name() const {
    return rows_->columnBlob(0);
}

platform::FileStamp SummaryCache::HeadCursor::stamp() const {
    return StampOf(*rows_, 1);
}

std::string_view SummaryCache::HeadCursor::head() const {
    return rows_->columnBlob(5);
}

void SummaryCache::HeadCursor::next() {
    row_ = row_ && rows_->step();
}

void SummaryCache::HeadCursor::finish() {
    row_ = false;
    rows_->reset();
}

bool SummaryCache::holdsFolder(std::string_view folder) {
    holds_->bindBlob(1, folder);
    const bool found = holds_->step();
    holds_->reset();
    return found;
}

namespace {

// The names of the unit types by their numbers, and which numbers stand for
// a type, as the snapshot of `db` holds them.
void ReadUnitTypes(sqlite::Database& db, std::shared_ptr<const std::vector<std::string>>& typesOut,
                   std::vector<bool>& known) {
    auto types = std::make_shared<std::vector<std::string>>();
    sqlite::Statement names(db, "SELECT id, type FROM unit_types WHERE id >= 0 AND id < ?1");
    names.bind(1, kMostUnitTypes);
    while (names.step()) {
        const auto id = static_cast<std::size_t>(names.columnInt(0));
        if (id >= types->size()) {
            types->resize(id + 1);
            known.resize(id + 1, false);
        }
        (*types)[id] = std::string(names.columnBlob(1));
        known[id] = true;
    }
    typesOut = std::move(types);
}

} // namespace

SummaryCache::FolderReader::FolderReader(SummaryCache& cache, std::string_view folder, Part part)
    : snapshot_(std::make_unique<sqlite::Transaction>(*cache.db_, false)) {
    if (part == Part::UnitTotals) {
        // The names of the types in the same snapshot as the rows that
        // number them.
        ReadUnitTypes(*cache.db_, types_, known_);
    }
    rows_ = std::make_unique<sqlite::Statement>(
        *cache.db_, part == Part::Details ? "SELECT name, size, modified, changed, file, detail "
                                            "FROM details WHERE folder=?1 ORDER BY name"
                                          : "SELECT name, size, modified, changed, file, totals "
                                            "FROM units WHERE folder=?1 ORDER BY name");
    rows_->bindBlob(1, folder);
    row_ = rows_->step();
}

SummaryCache::FolderReader::~FolderReader() {
    rows_.reset();
    try {
        snapshot_->commit();
    } catch (const sqlite::Error&) {
        // Only reading was done: nothing is lost.
    }
}

bool SummaryCache::FolderReader::next(std::string_view name, const platform::FileStamp& stamp,
                                      std::string& bytes) {
    while (row_ && rows_->columnBlob(0) < name) {
        row_ = rows_->step();
    }
    if (!row_ || rows_->columnBlob(0) != name || !(StampOf(*rows_, 1) == stamp)) {
        return false;
    }
    bytes.assign(rows_->columnBlob(5));
    return true;
}

SummaryCache::DetailReader::DetailReader(const std::string& file)
    : db_(std::make_unique<sqlite::Database>(file, false)) {
    db_->setBusyTimeout(kBusyMilliseconds);
    // Rows looked up here and there seldom share a page: room for the
    // tree's inner pages is enough, and several readers at once stay small.
    db_->exec("PRAGMA cache_size=-512");
    snapshot_ = std::make_unique<sqlite::Transaction>(*db_, false);
    // An older cache is emptied and a newer one refused when the cache
    // opens; neither is read here.
    if (RefuseNewer(*db_) != kCacheVersion) {
        throw std::runtime_error("the cache is of another version");
    }
    detail_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT detail FROM details WHERE folder=?1 AND name=?2 AND size=?3 AND modified=?4 "
              "AND changed=?5 AND file=?6");
}

SummaryCache::DetailReader::~DetailReader() {
    detail_.reset();
    try {
        snapshot_->commit();
    } catch (const sqlite::Error&) {
        // Only reading was done: nothing is lost.
    }
}

bool SummaryCache::DetailReader::find(std::string_view folder, std::string_view name,
                                      const platform::FileStamp& stamp, std::string& bytes) {
    BindStamp(detail_->bindBlob(1, folder).bindBlob(2, name), 3, stamp);
    const bool found = detail_->step();
    if (found) {
        bytes.assign(detail_->columnBlob(0));
    }
    detail_->reset();
    return found;
}

void SummaryCache::store(std::string folder, std::string name, const platform::FileStamp& stamp,
                         std::string head, std::string detail, UnitTotals units) {
    waitingBytes_ +=
        folder.size() + name.size() + head.size() + detail.size() + units.rows.size() * 48;
    rows_.push_back(Row{std::move(folder), std::move(name), stamp, std::move(head),
                        std::move(detail), std::move(units)});
    if (rows_.size() >= kFlushRows || waitingBytes_ >= kFlushBytes) {
        handOver();
    }
}

void SummaryCache::forget(std::string folder, std::string name) {
    forgotten_.emplace_back(std::move(folder), std::move(name));
    // The rows of a folder emptied of hundreds of thousands of logs are
    // not all held at once.
    if (forgotten_.size() >= 8 * kFlushRows) {
        handOver();
    }
}

void SummaryCache::handOver() {
    Batch batch{std::move(rows_), std::move(forgotten_), std::move(gone_)};
    rows_.clear();
    forgotten_.clear();
    gone_.clear();
    waitingBytes_ = 0;
    std::unique_lock lock(mutex_);
    if (!writer_thread_.joinable() && !writeInPlace_) {
        writer_thread_ = platform::TryStartThread([this] { writeLoop(); }, threadStarter_);
        writeInPlace_ = !writer_thread_.joinable();
    }
    if (writeInPlace_) {
        lock.unlock();
        write(batch);
        return;
    }
    changed_.wait(lock, [&] { return !handed_ || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    handed_ = std::move(batch);
    lock.unlock();
    changed_.notify_all();
}

void SummaryCache::writeLoop() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return handed_ || stopping_; });
        if (!handed_) {
            return;
        }
        Batch batch = std::move(*handed_);
        writing_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            write(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // The batch leaves only once written: flush() waits for that.
        handed_.reset();
        writing_ = false;
        if (failure && !failure_) {
            failure_ = failure;
        }
        lock.unlock();
        changed_.notify_all();
    }
}

void SummaryCache::flush() {
    if (!rows_.empty() || !forgotten_.empty() || !gone_.empty()) {
        handOver();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !handed_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void SummaryCache::write(const Batch& batch) {
    try {
        sqlite::Transaction transaction(*writer_, true);
        for (const Row& row : batch.rows) {
            // Each table's row: the log's folder, name and stamp, then its blob.
            const auto insert = [&row](sqlite::Statement& statement, std::string_view blob) {
                BindStamp(statement.bindBlob(1, row.folder).bindBlob(2, row.name), 3, row.stamp)
                    .bindBlob(7, blob);
                statement.run();
            };
            insert(*insert_, row.head);
            insert(*insertDetail_, row.detail);
            if (row.units.types) {
                const auto number = [&](std::uint32_t type) {
                    return typeNumber(row.units.types->at(type));
                };
                insert(*insertUnits_, EncodeUnitTotals(row.units, number));
            } else {
                removeUnits_->bindBlob(1, row.folder).bindBlob(2, row.name);
                removeUnits_->run();
            }
        }
        for (const auto& [folder, name] : batch.forgotten) {
            for (sqlite::Statement* remove :
                 {remove_.get(), removeDetail_.get(), removeUnits_.get()}) {
                remove->bindBlob(1, folder).bindBlob(2, name);
                remove->run();
            }
        }
        if (!batch.gone.empty()) {
            for (const char* sql :
                 {"DELETE FROM battles WHERE folder=?1", "DELETE FROM details WHERE folder=?1",
                  "DELETE FROM units WHERE folder=?1"}) {
                sqlite::Statement remove(*writer_, sql);
                for (const auto& folder : batch.gone) {
                    remove.bindBlob(1, folder);
                    remove.run();
                }
            }
        }
        transaction.commit();
    } catch (const sqlite::Error& e) {
        typeNumbers_.clear();
        if (e.full()) {
            full_ = true;
        }
        throw;
    } catch (...) {
        // Numbers given in a transaction that did not commit stand for
        // nothing.
        typeNumbers_.clear();
        throw;
    }
}

std::uint32_t SummaryCache::typeNumber(const std::string& type) {
    if (const auto it = typeNumbers_.find(type); it != typeNumbers_.end()) {
        return it->second;
    }
    insertType_->bindBlob(1, type);
    insertType_->run();
    typeNumber_->bindBlob(1, type);
    if (!typeNumber_->step()) {
        typeNumber_->reset();
        throw std::runtime_error("a unit type went missing from the cache");
    }
    const std::int64_t id = typeNumber_->columnInt(0);
    typeNumber_->reset();
    if (id < 0 || id >= kMostUnitTypes) {
        throw std::runtime_error("too many unit types in the cache");
    }
    typeNumbers_.emplace(type, static_cast<std::uint32_t>(id));
    return static_cast<std::uint32_t>(id);
}

std::string SummaryCache::DamageNotice(const std::string& file, std::size_t rows) {
    return "the cache " + file + " was damaged: " + std::to_string(rows) +
           (rows == 1 ? " summary" : " summaries") + " read again from the logs";
}

void SummaryCache::Remove(const std::string& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path p = platform::FsPath(file + suffix);
        if (std::filesystem::is_regular_file(p, ignored)) {
            std::filesystem::remove(p, ignored);
        }
    }
}

} // namespace battles
