// The cache of battle summaries: one SQLite file, one row per log, keyed
// by the log's absolute folder and its name and checked against its stamp
// (platform::FileStamp). Several processes may use one file at once
// (write-ahead log, and a wait for another's lock). Every failure is an
// exception; the caller goes on without the cache, so that it never changes
// a result. The file and the folders made for it are the user's alone.
#pragma once

#include "BattleSummary.h"
#include "Sqlite.h"
#include "platform/FileStamp.h"
#include "platform/Processors.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace battles {

class SummaryCache {
public:
    // Opens the cache at `file`, making it and its folder when missing. A
    // cache of an older version is emptied; one that holds tables of
    // another's, or is damaged, is made anew, and `notice` then says so in
    // one line. A cache of a newer version is left as it is and refused.
    // Rows of a few folders that are gone are removed by the next flush().
    // Throws sqlite::Error, std::system_error or std::runtime_error when
    // the cache cannot be used.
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
    // of `name` in `folder` when its stamp is `stamp`, with the players'
    // figures, and their units as well when `withPlayers`. False when there is no such row or it
    // does not decode.
    bool load(std::string_view folder, std::string_view name, const platform::FileStamp& stamp,
              bool withPlayers, BattleSummary& summary);

    // Rows of one folder, by name in byte order: each name with its stamp
    // and one blob, the bytes back to back.
    struct PackedRows {
        struct Row {
            std::size_t nameAt = 0;
            std::size_t nameSize = 0;
            std::size_t blobAt = 0;
            std::size_t blobSize = 0;
            platform::FileStamp stamp;
        };
        std::vector<Row> rows;
        std::string bytes;

        std::string_view name(std::size_t i) const {
            return {bytes.data() + rows[i].nameAt, rows[i].nameSize};
        }
        std::string_view blob(std::size_t i) const {
            return {bytes.data() + rows[i].blobAt, rows[i].blobSize};
        }
    };

    // The rows of folders with their heads, read forwards by name through
    // a connection of its own, one folder at a time: a folder of any size
    // costs no more memory than its row in hand.
    class HeadCursor {
    public:
        // Of the cache in `file`, opened already by a SummaryCache.
        explicit HeadCursor(const std::string& file);
        ~HeadCursor();
        HeadCursor(const HeadCursor&) = delete;
        HeadCursor& operator=(const HeadCursor&) = delete;

        // Puts the cursor on the first row of `folder`, or at its end when
        // it has none.
        void start(std::string_view folder);
        // False once the folder's rows are all passed (or none started).
        bool atRow() const { return row_; }
        std::string_view name() const;
        platform::FileStamp stamp() const;
        std::string_view head() const;
        void next();
        // Ends the reading of the folder, so that its snapshot goes.
        void finish();

    private:
        std::unique_ptr<sqlite::Database> db_;
        std::unique_ptr<sqlite::Statement> rows_;
        bool row_ = false;
    };

    // True when the cache holds a row of `folder`.
    bool holdsFolder(std::string_view folder);

    // What a FolderReader reads besides the heads.
    enum class Part {
        Details,   // EncodeSummaryDetail
        UnitTotals // EncodeUnitTotals
    };

    // Reads one part of the rows of one folder forwards, by name: far
    // faster than one load() each when many logs of the folder are wanted.
    class FolderReader {
    public:
        FolderReader(SummaryCache& cache, std::string_view folder, Part part);
        ~FolderReader();
        FolderReader(const FolderReader&) = delete;
        FolderReader& operator=(const FolderReader&) = delete;

        // Copies into `bytes` the part of the row of `name` when its stamp is
        // `stamp`; false when there is no such row. Names are asked for in
        // rising byte order.
        bool next(std::string_view name, const platform::FileStamp& stamp, std::string& bytes);

        // For UnitTotals: the names of the types by their numbers, and which
        // numbers stand for a type.
        const std::shared_ptr<const std::vector<std::string>>& unitTypes() const { return types_; }
        const std::vector<bool>& knownTypes() const { return known_; }

    private:
        std::unique_ptr<sqlite::Transaction> snapshot_;
        std::unique_ptr<sqlite::Statement> rows_;
        bool row_ = false;
        std::shared_ptr<const std::vector<std::string>> types_;
        std::vector<bool> known_;
    };

    // The details of rows looked up one by one in one snapshot, through a
    // connection of its own: for a few logs wanted whole after a run that
    // read only the heads. Far cheaper to open than the cache itself, it
    // writes nothing.
    class DetailReader {
    public:
        // Of the cache in `file`. Throws sqlite::Error when it cannot be
        // read, and std::runtime_error when it is not of this version.
        explicit DetailReader(const std::string& file);
        ~DetailReader();
        DetailReader(const DetailReader&) = delete;
        DetailReader& operator=(const DetailReader&) = delete;

        // Copies into `bytes` the detail of the row of `name` in `folder`
        // when its stamp is `stamp`; false when there is no such row.
        bool find(std::string_view folder, std::string_view name, const platform::FileStamp& stamp,
                  std::string& bytes);

    private:
        std::unique_ptr<sqlite::Database> db_;
        std::unique_ptr<sqlite::Transaction> snapshot_;
        std::unique_ptr<sqlite::Statement> detail_;
    };

    // Keeps a row to be written; rows are written in batches on a thread of
    // the cache's own, so that writing overlaps with reading logs. Throws
    // the failure of an earlier batch.
    // `units` are the detail's unit totals (SumUnitsByType), kept apart
    // for statistics by unit; none when it has no types.
    void store(std::string folder, std::string name, const platform::FileStamp& stamp,
               std::string head, std::string detail, UnitTotals units = {});

    // Marks the row of `name` in `folder` to be removed by the next flush()
    // (or sooner, once many are marked).
    void forget(std::string folder, std::string name);

    // Writes what store() and forget() keep and waits until all is written.
    void flush();

    // How the thread that writes is made (empty: std::thread); where the
    // system makes none, the writing is done by store() and flush().
    void setThreadStarter(platform::ThreadStarter start) { threadStarter_ = std::move(start); }

    // Rows that load() found but could not decode (damaged) so far.
    std::size_t damagedRows() const { return damagedRows_; }

    // The one line that says that `rows` rows of the cache `file` were
    // found damaged and their logs read instead.
    static std::string DamageNotice(const std::string& file, std::size_t rows);

    // Removes the cache's files (after a failure that showed it damaged).
    static void Remove(const std::string& file);

private:
    struct Row {
        std::string folder;
        std::string name;
        platform::FileStamp stamp;
        std::string head;
        std::string detail;
        UnitTotals units;
    };
    void open(std::string& notice);
    void closeStatements();
    // Hands what waits to the writing thread; waits while it is a batch
    // behind, so that memory stays bounded.
    void handOver();
    // The rows and removals a batch holds, written in one transaction.
    struct Batch {
        std::vector<Row> rows;
        std::vector<std::pair<std::string, std::string>> forgotten;
        std::vector<std::string> gone; // folders whose rows all go
    };
    void write(const Batch& batch);
    void writeLoop();
    // The number of a unit type in the cache, given it when new (in the
    // write's transaction).
    std::uint32_t typeNumber(const std::string& type);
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
    std::unique_ptr<sqlite::Statement> insertUnits_;
    std::unique_ptr<sqlite::Statement> removeUnits_;
    std::unique_ptr<sqlite::Statement> insertType_;
    std::unique_ptr<sqlite::Statement> typeNumber_;
    std::unique_ptr<sqlite::Statement> holds_;
    // The numbers of unit types written so far (the writing thread's own).
    std::unordered_map<std::string, std::uint32_t> typeNumbers_;
    std::vector<Row> rows_;
    std::vector<std::pair<std::string, std::string>> forgotten_;
    std::vector<std::string> gone_;
    std::size_t damagedRows_ = 0;
    std::size_t waitingBytes_ = 0;
    // Set when a write failed on a full disk: the write-ahead log is then
    // given back on closing.
    std::atomic<bool> full_{false};

    // The writing thread and the one batch it may have in hand.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Batch> handed_;
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread writer_thread_;
    // The system made no thread for the writing: done in handOver() itself.
    bool writeInPlace_ = false;
    platform::ThreadStarter threadStarter_;
};

} // namespace battles
