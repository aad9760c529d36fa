#include "SummaryCache.h"

#include "SummaryCodec.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace battles {
namespace {

// Raised whenever the rows' meaning or the summaries' encoding changes, so
// that an older cache is emptied rather than misread.
constexpr int kCacheVersion = 4;

// Written in one transaction once this many rows, or bytes, wait.
constexpr std::size_t kFlushRows = 512;
constexpr std::size_t kFlushBytes = 4 << 20;

constexpr int kBusyMilliseconds = 10000;

platform::FileStamp StampOf(const sqlite::Statement& query, int sizeColumn) {
    return platform::FileStamp{static_cast<std::uint64_t>(query.columnInt(sizeColumn)),
                               query.columnInt(sizeColumn + 1)};
}

} // namespace

SummaryCache::SummaryCache(const std::string& file, std::string& notice) : file_(file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    try {
        open();
    } catch (const sqlite::Error& e) {
        if (!e.damaged()) {
            throw;
        }
        closeStatements();
        writer_.reset();
        db_.reset();
        Remove(file_);
        notice = "the cache " + file_ + " was damaged (" + e.what() + "); made a new one";
        open();
    }
}

SummaryCache::~SummaryCache() {
    stopWriting();
    closeStatements();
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
}

void SummaryCache::open() {
    db_ = std::make_unique<sqlite::Database>(file_, true);
    db_->setBusyTimeout(kBusyMilliseconds);
    // A unit list of a few kilobytes fits a 16 KiB page whole; with smaller
    // pages it spills into pages of its own that are mostly empty. (Only a
    // new file takes the page size.)
    // Turning a new file to WAL needs its lock upgraded; when two processes
    // do it at once, SQLite fails one of them at once instead of waiting (it
    // would be a deadlock), so that one waits here and tries again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
        try {
            db_->exec("PRAGMA page_size=16384");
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
        sqlite::Statement version(*db_, "PRAGMA user_version");
        const std::int64_t found = version.step() ? version.columnInt(0) : 0;
        version.reset();
        if (found != kCacheVersion) {
            // The battles' own fields apart from their players and units, so
            // that a list reads only the small rows.
            db_->exec("DROP TABLE IF EXISTS logs;"
                      "DROP TABLE IF EXISTS details;"
                      "DROP TABLE IF EXISTS battles;"
                      "CREATE TABLE battles ("
                      " folder BLOB NOT NULL,"
                      " name BLOB NOT NULL,"
                      " size INTEGER NOT NULL,"
                      " modified INTEGER NOT NULL,"
                      " head BLOB NOT NULL,"
                      " PRIMARY KEY (folder, name)) WITHOUT ROWID;"
                      "CREATE TABLE details ("
                      " folder BLOB NOT NULL,"
                      " name BLOB NOT NULL,"
                      " detail BLOB NOT NULL,"
                      " PRIMARY KEY (folder, name)) WITHOUT ROWID;");
            db_->exec(("PRAGMA user_version=" + std::to_string(kCacheVersion)).c_str());
        }
        schema.commit();
    }
    entries_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT name, size, modified FROM battles WHERE folder=?1 ORDER BY name");
    stamp_ = std::make_unique<sqlite::Statement>(*db_,
                                                 "SELECT size, modified FROM battles WHERE folder=?1 AND name=?2");
    loadHead_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT head FROM battles WHERE folder=?1 AND name=?2 AND size=?3 AND modified=?4");
    loadDetail_ = std::make_unique<sqlite::Statement>(*db_,
                                                      "SELECT detail FROM details WHERE folder=?1 AND name=?2");
    writer_ = std::make_unique<sqlite::Database>(file_, false);
    writer_->setBusyTimeout(kBusyMilliseconds);
    writer_->exec("PRAGMA synchronous=NORMAL");
    insert_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR REPLACE INTO battles (folder, name, size, modified, head) VALUES (?1, ?2, ?3, ?4, ?5)");
    insertDetail_ = std::make_unique<sqlite::Statement>(
        *writer_, "INSERT OR REPLACE INTO details (folder, name, detail) VALUES (?1, ?2, ?3)");
    remove_ = std::make_unique<sqlite::Statement>(*writer_, "DELETE FROM battles WHERE folder=?1 AND name=?2");
    removeDetail_ = std::make_unique<sqlite::Statement>(*writer_, "DELETE FROM details WHERE folder=?1 AND name=?2");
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

std::optional<platform::FileStamp> SummaryCache::stampOf(std::string_view folder, std::string_view name) {
    stamp_->bindBlob(1, folder).bindBlob(2, name);
    std::optional<platform::FileStamp> stamp;
    if (stamp_->step()) {
        stamp = StampOf(*stamp_, 0);
    }
    stamp_->reset();
    return stamp;
}

bool SummaryCache::load(std::string_view folder, std::string_view name, const platform::FileStamp& stamp,
                        bool withPlayers, BattleSummary& summary) {
    // Both rows in one snapshot, so that a writer cannot come between them.
    sqlite::Transaction snapshot(*db_, false);
    loadHead_->bindBlob(1, folder)
        .bindBlob(2, name)
        .bind(3, static_cast<std::int64_t>(stamp.size))
        .bind(4, stamp.modified);
    bool ok = loadHead_->step() && DecodeSummaryHead(loadHead_->columnBlob(0), summary);
    loadHead_->reset();
    if (ok && withPlayers) {
        loadDetail_->bindBlob(1, folder).bindBlob(2, name);
        ok = loadDetail_->step() && DecodeSummaryDetail(loadDetail_->columnBlob(0), summary);
        loadDetail_->reset();
    }
    snapshot.commit();
    return ok;
}

SummaryCache::FolderReader::FolderReader(SummaryCache& cache, std::string_view folder, bool withPlayers)
    : snapshot_(std::make_unique<sqlite::Transaction>(*cache.db_, false)),
      heads_(std::make_unique<sqlite::Statement>(
          *cache.db_, "SELECT name, size, modified, head FROM battles WHERE folder=?1 ORDER BY name")) {
    heads_->bindBlob(1, folder);
    head_ = heads_->step();
    if (withPlayers) {
        details_ = std::make_unique<sqlite::Statement>(
            *cache.db_, "SELECT name, detail FROM details WHERE folder=?1 ORDER BY name");
        details_->bindBlob(1, folder);
        detail_ = details_->step();
    }
}

SummaryCache::FolderReader::~FolderReader() {
    heads_.reset();
    details_.reset();
    try {
        snapshot_->commit();
    } catch (const sqlite::Error&) {
        // Only reading was done: nothing is lost.
    }
}

bool SummaryCache::FolderReader::load(std::string_view name, const platform::FileStamp& stamp,
                                      BattleSummary& summary) {
    while (head_ && heads_->columnBlob(0) < name) {
        head_ = heads_->step();
    }
    if (!head_ || heads_->columnBlob(0) != name || !(StampOf(*heads_, 1) == stamp) ||
        !DecodeSummaryHead(heads_->columnBlob(3), summary)) {
        return false;
    }
    if (!details_) {
        return true;
    }
    while (detail_ && details_->columnBlob(0) < name) {
        detail_ = details_->step();
    }
    return detail_ && details_->columnBlob(0) == name && DecodeSummaryDetail(details_->columnBlob(1), summary);
}

void SummaryCache::store(std::string folder, std::string name, const platform::FileStamp& stamp, std::string head,
                         std::string detail) {
    waitingBytes_ += folder.size() + name.size() + head.size() + detail.size();
    rows_.push_back(Row{std::move(folder), std::move(name), stamp, std::move(head), std::move(detail)});
    if (rows_.size() >= kFlushRows || waitingBytes_ >= kFlushBytes) {
        handOver();
    }
}

void SummaryCache::forget(std::string folder, std::string name) {
    forgotten_.emplace_back(std::move(folder), std::move(name));
}

void SummaryCache::handOver() {
    Batch batch{std::move(rows_), std::move(forgotten_)};
    rows_.clear();
    forgotten_.clear();
    waitingBytes_ = 0;
    std::unique_lock lock(mutex_);
    if (!writer_thread_.joinable()) {
        writer_thread_ = std::thread([this] { writeLoop(); });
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
            write(std::move(batch.rows), std::move(batch.forgotten));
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
    if (!rows_.empty() || !forgotten_.empty()) {
        handOver();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !handed_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void SummaryCache::write(std::vector<Row> rows, std::vector<std::pair<std::string, std::string>> forgotten) {
    sqlite::Transaction transaction(*writer_, true);
    for (const Row& row : rows) {
        insert_->bindBlob(1, row.folder)
            .bindBlob(2, row.name)
            .bind(3, static_cast<std::int64_t>(row.stamp.size))
            .bind(4, row.stamp.modified)
            .bindBlob(5, row.head);
        insert_->run();
        insertDetail_->bindBlob(1, row.folder).bindBlob(2, row.name).bindBlob(3, row.detail);
        insertDetail_->run();
    }
    for (const auto& [folder, name] : forgotten) {
        remove_->bindBlob(1, folder).bindBlob(2, name);
        remove_->run();
        removeDetail_->bindBlob(1, folder).bindBlob(2, name);
        removeDetail_->run();
    }
    transaction.commit();
}

void SummaryCache::Remove(const std::string& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path p(file + suffix);
        if (std::filesystem::is_regular_file(p, ignored)) {
            std::filesystem::remove(p, ignored);
        }
    }
}

} // namespace battles
