#include "SummaryCache.h"

#include "SummaryCodec.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace battles {
namespace {

// Raised whenever the rows' meaning or the summaries' encoding changes, so
// that an older cache is emptied rather than misread.
constexpr int kCacheVersion = 1;

// Written in one transaction once this many rows, or bytes, wait.
constexpr std::size_t kFlushRows = 512;
constexpr std::size_t kFlushBytes = 4 << 20;

constexpr int kBusyMilliseconds = 10000;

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
        db_.reset();
        Remove(file_);
        notice = "the cache " + file_ + " was damaged (" + e.what() + "); made a new one";
        open();
    }
}

SummaryCache::~SummaryCache() {
    // Statements go before their connection.
    reading_.reset();
    has_.reset();
    loadHead_.reset();
    loadAll_.reset();
    insert_.reset();
    remove_.reset();
}

void SummaryCache::open() {
    has_.reset();
    loadHead_.reset();
    loadAll_.reset();
    insert_.reset();
    remove_.reset();
    db_ = std::make_unique<sqlite::Database>(file_, true);
    db_->setBusyTimeout(kBusyMilliseconds);
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA synchronous=NORMAL");
    {
        sqlite::Transaction schema(*db_, true);
        sqlite::Statement version(*db_, "PRAGMA user_version");
        const std::int64_t found = version.step() ? version.columnInt(0) : 0;
        version.reset();
        if (found != kCacheVersion) {
            db_->exec("DROP TABLE IF EXISTS logs");
            db_->exec("CREATE TABLE logs ("
                      " path BLOB PRIMARY KEY,"
                      " size INTEGER NOT NULL,"
                      " modified INTEGER NOT NULL,"
                      " head BLOB NOT NULL,"
                      " detail BLOB NOT NULL)");
            db_->exec(("PRAGMA user_version=" + std::to_string(kCacheVersion)).c_str());
        }
        schema.commit();
    }
    has_ = std::make_unique<sqlite::Statement>(*db_, "SELECT 1 FROM logs WHERE path=?1 AND size=?2 AND modified=?3");
    loadHead_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT head FROM logs WHERE path=?1 AND size=?2 AND modified=?3");
    loadAll_ = std::make_unique<sqlite::Statement>(
        *db_, "SELECT head, detail FROM logs WHERE path=?1 AND size=?2 AND modified=?3");
    insert_ = std::make_unique<sqlite::Statement>(
        *db_, "INSERT OR REPLACE INTO logs (path, size, modified, head, detail) VALUES (?1, ?2, ?3, ?4, ?5)");
    remove_ = std::make_unique<sqlite::Statement>(*db_, "DELETE FROM logs WHERE path=?1");
}

void SummaryCache::beginReading() {
    if (!reading_) {
        reading_ = std::make_unique<sqlite::Transaction>(*db_, false);
    }
}

void SummaryCache::endReading() {
    if (reading_) {
        reading_->commit();
        reading_.reset();
    }
}

bool SummaryCache::has(std::string_view key, const platform::FileStamp& stamp) {
    has_->bindBlob(1, key).bind(2, static_cast<std::int64_t>(stamp.size)).bind(3, stamp.modified);
    const bool found = has_->step();
    has_->reset();
    return found;
}

bool SummaryCache::load(std::string_view key, const platform::FileStamp& stamp, bool withPlayers,
                        BattleSummary& summary) {
    sqlite::Statement& query = withPlayers ? *loadAll_ : *loadHead_;
    query.bindBlob(1, key).bind(2, static_cast<std::int64_t>(stamp.size)).bind(3, stamp.modified);
    bool ok = false;
    if (query.step()) {
        ok = DecodeSummaryHead(query.columnBlob(0), summary);
        if (ok && withPlayers) {
            ok = DecodeSummaryDetail(query.columnBlob(1), summary);
        }
    }
    query.reset();
    return ok;
}

void SummaryCache::store(std::string key, const platform::FileStamp& stamp, std::string head, std::string detail) {
    waitingBytes_ += key.size() + head.size() + detail.size();
    rows_.push_back(Row{std::move(key), stamp, std::move(head), std::move(detail)});
    if (rows_.size() >= kFlushRows || waitingBytes_ >= kFlushBytes) {
        flush();
    }
}

void SummaryCache::forget(std::string key) { forgotten_.push_back(std::move(key)); }

void SummaryCache::flush() {
    if (rows_.empty() && forgotten_.empty()) {
        return;
    }
    endReading();
    // What waits is dropped even when writing fails: the caller stops using
    // the cache then, and nothing may pile up.
    std::vector<Row> rows = std::move(rows_);
    std::vector<std::string> forgotten = std::move(forgotten_);
    rows_.clear();
    forgotten_.clear();
    waitingBytes_ = 0;
    sqlite::Transaction write(*db_, true);
    for (const Row& row : rows) {
        insert_->bindBlob(1, row.key)
            .bind(2, static_cast<std::int64_t>(row.stamp.size))
            .bind(3, row.stamp.modified)
            .bindBlob(4, row.head)
            .bindBlob(5, row.detail);
        insert_->run();
    }
    for (const std::string& key : forgotten) {
        remove_->bindBlob(1, key);
        remove_->run();
    }
    write.commit();
}

std::vector<std::string> SummaryCache::keysUnder(std::string_view prefix) {
    std::vector<std::string> keys;
    std::string end(prefix);
    // The keys in [prefix, end) are those that begin with prefix: end is
    // prefix with its last byte raised, after dropping bytes that cannot be.
    while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) {
        end.pop_back();
    }
    sqlite::Statement query(*db_, end.empty() ? "SELECT path FROM logs WHERE path>=?1 ORDER BY path"
                                              : "SELECT path FROM logs WHERE path>=?1 AND path<?2 ORDER BY path");
    query.bindBlob(1, prefix);
    if (!end.empty()) {
        end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
        query.bindBlob(2, end);
    }
    while (query.step()) {
        const std::string_view key = query.columnBlob(0);
        if (key.substr(0, prefix.size()) == prefix) {
            keys.emplace_back(key);
        }
    }
    return keys;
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
