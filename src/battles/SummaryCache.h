// The cache of battle summaries: one SQLite file, one row per log, keyed
// by the log's absolute path and checked against its size and modification
// time. Several processes may use one file at once (write-ahead log, and a
// wait for another's lock). Every failure is an exception; the caller goes
// on without the cache, so that it never changes a result.
#pragma once

#include "BattleSummary.h"
#include "Sqlite.h"
#include "platform/FileStamp.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace battles {

class SummaryCache {
public:
    // Opens the cache at `file`, making it and its folder when missing. A
    // file that is no cache of this version, or is damaged, is emptied or
    // replaced, and `notice` then says so in one line. Throws sqlite::Error
    // or std::filesystem::filesystem_error when the cache cannot be used.
    SummaryCache(const std::string& file, std::string& notice);
    ~SummaryCache();
    SummaryCache(const SummaryCache&) = delete;
    SummaryCache& operator=(const SummaryCache&) = delete;

    const std::string& file() const { return file_; }

    // Holds one read snapshot over many has() calls, which is faster than
    // one each; endReading() lets it go.
    void beginReading();
    void endReading();

    // True when the cache holds the log at `key` with exactly `stamp`.
    bool has(std::string_view key, const platform::FileStamp& stamp);

    // Fills `summary` (not its file, size, modified or order) from the row
    // of `key` when its stamp is `stamp`; with `withPlayers` also the
    // players and units. False when there is no such row or it does not
    // decode.
    bool load(std::string_view key, const platform::FileStamp& stamp, bool withPlayers, BattleSummary& summary);

    // Keeps a row to be written by the next flush(), which comes by itself
    // once enough are waiting.
    void store(std::string key, const platform::FileStamp& stamp, std::string head, std::string detail);

    // Marks the row of `key` to be removed by the next flush().
    void forget(std::string key);

    // Writes what store() and forget() keep, in one transaction.
    void flush();

    // The keys of every row whose key begins with `prefix`, in byte order.
    std::vector<std::string> keysUnder(std::string_view prefix);

    // Removes the cache's files (after a failure that showed it damaged).
    static void Remove(const std::string& file);

private:
    struct Row {
        std::string key;
        platform::FileStamp stamp;
        std::string head;
        std::string detail;
    };
    void open();

    std::string file_;
    std::unique_ptr<sqlite::Database> db_;
    std::unique_ptr<sqlite::Statement> has_;
    std::unique_ptr<sqlite::Statement> loadHead_;
    std::unique_ptr<sqlite::Statement> loadAll_;
    std::unique_ptr<sqlite::Statement> insert_;
    std::unique_ptr<sqlite::Statement> remove_;
    std::unique_ptr<sqlite::Transaction> reading_;
    std::vector<Row> rows_;
    std::vector<std::string> forgotten_;
    std::size_t waitingBytes_ = 0;
};

} // namespace battles
