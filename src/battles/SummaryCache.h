// The cache of battle summaries: one SQLite file, one row per log, keyed
// by the log's absolute folder and its name and checked against its size
// and modification time. Several processes may use one file at once (write-ahead log, and a
// wait for another's lock). Every failure is an exception; the caller goes
// on without the cache, so that it never changes a result.
#pragma once

#include "BattleSummary.h"
#include "Sqlite.h"
#include "platform/FileStamp.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <utility>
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

    // A row's file name and stamp, without its summary.
    struct Entry {
        std::string name;
        platform::FileStamp stamp;
    };

    // Every row of the folder `folder` (an absolute path), by name in byte
    // order. Throws sqlite::Error, as every function below does.
    std::vector<Entry> entriesOf(std::string_view folder);

    // The stamp of the row of `name` in `folder`, if there is one.
    std::optional<platform::FileStamp> stampOf(std::string_view folder, std::string_view name);

    // Fills `summary` (not its file, size, modified or order) from the row
    // of `name` in `folder` when its stamp is `stamp`, with the players and
    // units when `withPlayers`. False when there is no such row or it does
    // not decode.
    bool load(std::string_view folder, std::string_view name, const platform::FileStamp& stamp, bool withPlayers,
              BattleSummary& summary);

    // Reads the rows of one folder forwards, by name: far faster than one
    // load() each when many logs of the folder are wanted.
    class FolderReader {
    public:
        FolderReader(SummaryCache& cache, std::string_view folder, bool withPlayers);
        ~FolderReader();
        FolderReader(const FolderReader&) = delete;
        FolderReader& operator=(const FolderReader&) = delete;

        // As load(), for names asked for in rising byte order.
        bool load(std::string_view name, const platform::FileStamp& stamp, BattleSummary& summary);

    private:
        std::unique_ptr<sqlite::Transaction> snapshot_;
        std::unique_ptr<sqlite::Statement> heads_;
        std::unique_ptr<sqlite::Statement> details_;
        bool head_ = false;
        bool detail_ = false;
    };

    // Keeps a row to be written; rows are written in batches on a thread of
    // the cache's own, so that writing overlaps with reading logs. Throws
    // the failure of an earlier batch.
    void store(std::string folder, std::string name, const platform::FileStamp& stamp, std::string head,
               std::string detail);

    // Marks the row of `name` in `folder` to be removed by the next flush().
    void forget(std::string folder, std::string name);

    // Writes what store() and forget() keep and waits until all is written.
    void flush();

    // Removes the cache's files (after a failure that showed it damaged).
    static void Remove(const std::string& file);

private:
    struct Row {
        std::string folder;
        std::string name;
        platform::FileStamp stamp;
        std::string head;
        std::string detail;
    };
    void open();
    void closeStatements();
    // Hands what waits to the writing thread; waits while it is a batch
    // behind, so that memory stays bounded.
    void handOver();
    void write(std::vector<Row> rows, std::vector<std::pair<std::string, std::string>> forgotten);
    void writeLoop();
    void stopWriting();

    std::string file_;
    // Reads and writes go through connections of their own, so that a
    // folder can be read forwards while rows are written.
    std::unique_ptr<sqlite::Database> db_;
    std::unique_ptr<sqlite::Database> writer_;
    std::unique_ptr<sqlite::Statement> entries_;
    std::unique_ptr<sqlite::Statement> stamp_;
    std::unique_ptr<sqlite::Statement> loadHead_;
    std::unique_ptr<sqlite::Statement> loadDetail_;
    std::unique_ptr<sqlite::Statement> insert_;
    std::unique_ptr<sqlite::Statement> insertDetail_;
    std::unique_ptr<sqlite::Statement> remove_;
    std::unique_ptr<sqlite::Statement> removeDetail_;
    std::vector<Row> rows_;
    std::vector<std::pair<std::string, std::string>> forgotten_;
    std::size_t waitingBytes_ = 0;

    // The writing thread and the one batch it may have in hand.
    struct Batch {
        std::vector<Row> rows;
        std::vector<std::pair<std::string, std::string>> forgotten;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Batch> handed_;
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread writer_thread_;
};

} // namespace battles
