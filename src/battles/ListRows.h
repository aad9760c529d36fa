// The rows of a battle list kept compactly until they are written: each
// summary as the cache encodes it, back to back in large blocks, with only
// what sorting needs beside it, so that a list of hundreds of thousands of
// logs costs a few hundred bytes a log rather than a summary each.
#pragma once

#include "BattleSummary.h"
#include "Formats.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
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

    // The summaries of rows `from` to `to` (not included), in their order,
    // made on `threads` threads.
    void summaries(std::size_t from, std::size_t to, std::vector<BattleSummary>& into,
                   unsigned threads = 1) const;

private:
    struct Row {
        std::uint64_t at = 0; // its block, then its place there
        std::int64_t playedAt = 0;
        // The length for ListSort::Lasted; else the sort text's number, a
        // rank once sorted.
        std::int64_t second = 0;
    };
    void keep(const BattleSummary& summary);
    void encodeLoop();
    void drain();
    std::string_view file(const Row& row) const;
    bool less(const Row& a, const Row& b) const;
    void decode(const Row& row, BattleSummary& into) const;

    ListSort key_;
    std::vector<std::string> blocks_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::uint32_t> texts_;

    // The batches waiting for the encoding thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<BattleSummary>> waiting_;
    bool ending_ = false;
    bool inPlace_ = false; // no thread could be made: kept by add() itself
    std::exception_ptr failure_;
    std::thread encoder_;
};

} // namespace battles
