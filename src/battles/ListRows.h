// The rows of a battle list kept compactly until they are written: each
// summary as the cache encodes it, back to back in large blocks, with only
// what sorting needs beside it, so that a list of hundreds of thousands of
// logs costs a few hundred bytes a log rather than a summary each.
#pragma once

#include "BattleSummary.h"
#include "Formats.h"
#include "platform/Processors.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace battles {

class ListRows {
public:
    // Rows to be sorted by `key`.
    explicit ListRows(ListSort key);
    ~ListRows();
    ListRows(const ListRows&) = delete;
    ListRows& operator=(const ListRows&) = delete;

    // Keeps the summaries of `batch` (not their players or units), encoded
    // on a thread of its own meanwhile.
    void add(std::vector<BattleSummary>&& batch);
    // The rows kept; sort() waits for all of them.
    std::size_t size() const { return rows_.size(); }

    // Puts the rows in the order SortBattles gives. Throws what keeping a
    // row threw (std::bad_alloc).
    void sort(bool reverse);

    // Keeps only the rows of the logs whose BattleSummary::order has
    // copies[order] above 0 (an order beyond `copies` counts as 1), each
    // with that count (copies()): for a list of each battle once. Waits for
    // the rows as sort() does; no row may be added after. Throws as sort().
    void keepOnly(const std::vector<std::uint32_t>& copies);
    // The count keepOnly() gave row `i`; 1 without keepOnly().
    std::uint32_t copies(std::size_t i) const { return rows_[i].copies; }

    // The summary of row `i`, made in the room of `into`.
    void summary(std::size_t i, BattleSummary& into) const { decode(rows_[i], into); }

    // The summaries of rows `from` to `to` (not included), in their order,
    // made on the threads of `pool` (none: the calling thread alone).
    void summaries(std::size_t from, std::size_t to, std::vector<BattleSummary>& into,
                   platform::ParallelFor* pool = nullptr) const;

private:
    struct Row {
        std::uint64_t at = 0; // its block, then its place there
        std::int64_t playedAt = 0;
        // The length for ListSort::Lasted; else the sort text's number, a
        // rank once sorted.
        std::int64_t second = 0;
        // The folder part of its file, in folders_: the block holds the rest.
        std::uint32_t folder = 0;
        std::uint32_t copies = 1; // in the room the row has beside the folder
    };
    // What one encoding thread keeps, put together when sorted.
    struct Shard {
        std::vector<std::string> blocks;
        std::vector<Row> rows;
        std::unordered_map<std::string, std::uint32_t> texts;
        std::string folder; // the last row's, and its number
        std::uint32_t folderNumber = 0;
    };
    void keep(Shard& shard, const BattleSummary& summary);
    void encodeLoop(Shard& shard);
    void drain();
    // A row's file name: the folder part, and the rest.
    std::string_view folder(const Row& row) const { return folders_[row.folder]; }
    std::string_view file(const Row& row) const;
    int compareFiles(const Row& a, const Row& b) const;
    std::uint64_t orderOf(const Row& row) const;
    bool less(const Row& a, const Row& b) const;
    void decode(const Row& row, BattleSummary& into) const;

    ListSort key_;
    std::vector<std::string> blocks_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::uint32_t> texts_;
    // The folder parts of the files, each once (a folder's logs come
    // together); taken under mutex_ while rows are kept.
    std::vector<std::string> folders_;
    std::unordered_map<std::string, std::uint32_t> folderNumbers_;

    // The batches waiting for the encoding threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<BattleSummary>> waiting_;
    bool ending_ = false;
    bool started_ = false;
    std::exception_ptr failure_;
    std::vector<std::unique_ptr<Shard>> shards_; // the last for add() itself
    std::vector<std::thread> encoders_;
};

} // namespace battles
