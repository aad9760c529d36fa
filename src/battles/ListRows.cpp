/*
 * Turns batches of battle summaries into compact rows packed in large byte blocks, sorts them, and
 * decodes ranges of them back into summaries. add() queues batches for a few encoder threads, each
 * packing into its own shard, while the queue, the failure and the folder numbers are shared under
 * mutex_. drain() ends the threads and merges the shards into rows_, blocks_ and texts_; sort()
 * and keepOnly() both begin with it. The add() calls must therefore all come first, from one
 * thread at a time, and reading comes after.
 */
#include "ListRows.h"

#include "SummaryCodec.h"
#include "platform/Paths.h"
#include "platform/Processors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace battles {
namespace {

// Blocks large enough to be few, small enough that the last one's unused
// room is little.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

// A row in its block: its file and its head, each a 4-byte length and its
// bytes, then its size, modification time and order, 8 bytes each.
constexpr std::size_t kFields = 2;

// The cast drops anything above 32 bits, so keep() checks the size of the whole row before calling
// this.
void PutLength(std::string& block, std::size_t n) {
    const auto length = static_cast<std::uint32_t>(n);
    char bytes[4];
    std::memcpy(bytes, &length, 4);
    block.append(bytes, 4);
}

// Copied out rather than read through a cast pointer, since a length may start at any offset of a
// block, aligned or not.
std::uint32_t LengthAt(const char* p) {
    std::uint32_t n = 0;
    std::memcpy(&n, p, 4);
    return n;
}

// The text a row sorts by, besides its date.
const std::string* SortText(const BattleSummary& b, ListSort key) {
    switch (key) {
    case ListSort::Map:
        return &b.map;
    case ListSort::Type:
        return &b.type;
    case ListSort::Style:
        return &b.style;
    case ListSort::Host:
        return &b.host;
    case ListSort::Winner:
        return &b.victoryFor;
    default:
        return nullptr;
    }
}

} // namespace

// The key is fixed from the start because keep() stores in a row just the one value that this key
// sorts by.
ListRows::ListRows(ListSort key) : key_(key) {}

ListRows::~ListRows() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        // With the queue emptied, encoders stop after the batch in hand; drain() leaves the queue
        // alone so that they finish it.
        waiting_.clear();
    }
    changed_.notify_all();
    for (auto& encoder : encoders_) {
        encoder.join();
    }
}

void ListRows::add(std::vector<BattleSummary>&& batch) {
    if (!started_) {
        started_ = true;
        // A few threads: encoding a summary costs about as much as the
        // index takes to hand it over from the cache.
        const unsigned wanted = std::clamp(platform::UsableProcessorCount() / 4, 1U, 4U);
        // With 8 usable processors this starts 2 threads, with 3 still one, with 32 no more than
        // 4. The first thread that cannot start ends the loop, and those already running do the
        // work.
        for (unsigned i = 0; i < wanted; ++i) {
            auto shard = std::make_unique<Shard>();
            std::thread encoder =
                platform::TryStartThread([this, s = shard.get()] { encodeLoop(*s); });
            if (!encoder.joinable()) {
                break;
            }
            shards_.push_back(std::move(shard));
            encoders_.push_back(std::move(encoder));
        }
        // Used by add() itself when no thread could be started; otherwise it stays empty and adds
        // nothing to the merge.
        shards_.push_back(std::make_unique<Shard>());
    }
    if (encoders_.empty()) {
        for (const auto& summary : batch) {
            keep(*shards_.back(), summary);
        }
        return;
    }
    std::unique_lock lock(mutex_);
    // A few batches ahead at most, so that memory stays bounded.
    changed_.wait(lock, [&] { return waiting_.size() < 4 * encoders_.size() || failure_; });
    if (failure_) {
        return; // thrown by sort()
    }
    waiting_.push_back(std::move(batch));
    lock.unlock();
    // Waking one is enough: while the caller is here, the threads waiting on changed_ are
    // encoders, and any of them can take the batch.
    changed_.notify_one();
}

void ListRows::encodeLoop(Shard& shard) {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !waiting_.empty() || ending_; });
        // Reached with an empty queue only when ending_ is set, so batches queued before drain()
        // are still encoded.
        if (waiting_.empty()) {
            return;
        }
        std::vector<BattleSummary> batch = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        // add() waiting for room and idle encoders share changed_; waking just one could pick an
        // encoder and leave add() asleep.
        changed_.notify_all();
        try {
            for (const auto& summary : batch) {
                keep(shard, summary);
            }
        } catch (...) {
            // An exception must not leave the thread, so it is kept for drain() to rethrow.
            // Clearing the queue also lets a waiting add() go on.
            lock.lock();
            failure_ = std::current_exception();
            waiting_.clear();
            lock.unlock();
            changed_.notify_all();
            return;
        }
    }
}

// Harmless when called again, as by sort() after keepOnly(): with no encoders or shards left, both
// loops do nothing.
void ListRows::drain() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (auto& encoder : encoders_) {
        encoder.join();
    }
    encoders_.clear();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    // The shards put together: their blocks numbered on, their texts
    // numbered anew.
    std::size_t rows = rows_.size();
    for (const auto& shard : shards_) {
        rows += shard->rows.size();
    }
    rows_.reserve(rows);
    for (auto& shard : shards_) {
        // A row's block number sits in the upper 32 bits of `at`, so adding base there moves it
        // past the blocks already merged: block 2 of a shard becomes block 7 when base is 5. The
        // offset below is untouched.
        const std::uint64_t base = blocks_.size();
        for (auto& block : shard->blocks) {
            blocks_.push_back(std::move(block));
        }
        // Maps the shard's own text numbers to the shared ones. A text that an earlier shard also
        // met keeps the number it got then.
        std::vector<std::int64_t> number(shard->texts.size());
        for (const auto& [text, local] : shard->texts) {
            number[local] =
                texts_.emplace(text, static_cast<std::uint32_t>(texts_.size())).first->second;
        }
        // For other keys `second` is no text number, for instance a length in seconds, and must
        // not be used as an index.
        const bool texts = SortText(BattleSummary(), key_) != nullptr;
        for (Row row : shard->rows) {
            row.at += base << 32;
            if (texts) {
                row.second = number[static_cast<std::size_t>(row.second)];
            }
            rows_.push_back(row);
        }
        shard.reset();
    }
    shards_.clear();
}

void ListRows::keep(Shard& shard, const BattleSummary& summary) {
    const std::string head = EncodeSummaryHead(summary);
    // The file's folder part is kept once for all its logs.
    std::size_t cut = summary.file.size();
    while (cut > 0 && !platform::IsPathSeparator(summary.file[cut - 1])) {
        --cut;
    }
    const std::string_view folder = std::string_view(summary.file).substr(0, cut);
    const std::string_view rest = std::string_view(summary.file).substr(cut);
    // The lock is taken only when the folder changes, which is rare if logs of one folder follow
    // each other. The first row always looks its folder up, as the shard has no number yet.
    if (shard.rows.empty() || folder != shard.folder) {
        const std::lock_guard lock(mutex_);
        const auto [it, added] =
            folderNumbers_.emplace(folder, static_cast<std::uint32_t>(folders_.size()));
        if (added) {
            folders_.emplace_back(folder);
        }
        shard.folder = folder;
        shard.folderNumber = it->second;
    }
    const std::size_t bytes = 4 * kFields + rest.size() + head.size() + 24;
    if (bytes > UINT32_MAX) {
        throw std::length_error("a list row too large to keep");
    }
    std::vector<std::string>& blocks = shard.blocks;
    // A block never grows past its capacity, so its bytes are not copied to a larger buffer. A row
    // above kBlockBytes gets a block of its own size.
    if (blocks.empty() || blocks.back().size() + bytes > blocks.back().capacity()) {
        blocks.emplace_back().reserve(std::max(kBlockBytes, bytes));
    }
    std::string& block = blocks.back();
    Row row;
    row.at = (std::uint64_t{blocks.size() - 1} << 32) | block.size();
    row.playedAt = PlayedAtSeconds(summary);
    row.folder = shard.folderNumber;
    if (key_ == ListSort::Lasted) {
        // The largest value puts unknown lengths after the known ones, and first when the order is
        // reversed.
        row.second = summary.lastedSeconds.value_or(INT64_MAX);
    } else if (const std::string* text = SortText(summary, key_)) {
        // Numbered as met; the numbers become ranks when sorted.
        row.second = shard.texts.emplace(*text, static_cast<std::uint32_t>(shard.texts.size()))
                         .first->second;
    }
    PutLength(block, rest.size());
    block += rest;
    PutLength(block, head.size());
    block += head;
    char figures[24];
    const std::int64_t modified = summary.modified;
    const std::uint64_t order = summary.order;
    // Copied straight from the summary, so `size` must stay 8 bytes wide; the other two are
    // widened first.
    std::memcpy(figures, &summary.size, 8);
    std::memcpy(figures + 8, &modified, 8);
    std::memcpy(figures + 16, &order, 8);
    block.append(figures, 24);
    shard.rows.push_back(row);
}

// Valid for rows in rows_, whose `at` counts in blocks_, not for rows still in a shard. The view
// points into the block.
std::string_view ListRows::file(const Row& row) const {
    const char* p = blocks_[row.at >> 32].data() + (row.at & 0xFFFFFFFFU);
    return {p + 4, LengthAt(p)};
}

namespace {

// The byte order of a1 + a2 against b1 + b2, without joining them.
int CompareJoined(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
    if (a1 == b1) {
        return a2.compare(b2);
    }
    std::string_view a[2] = {a1, a2};
    std::string_view b[2] = {b1, b2};
    std::size_t ia = 0;
    std::size_t ib = 0;
    // Each round compares as many bytes as both current pieces have. For "a/" + "b.log" against
    // "a/b" + ".log" the rounds compare "a/", "b" and ".log", and the result is 0.
    for (;;) {
        while (ia < 2 && a[ia].empty()) {
            ++ia;
        }
        while (ib < 2 && b[ib].empty()) {
            ++ib;
        }
        // Whichever side runs out first is a prefix of the other and sorts before it; both running
        // out together means equal.
        if (ia == 2 || ib == 2) {
            return (ia == 2 ? 0 : 1) - (ib == 2 ? 0 : 1);
        }
        const std::size_t n = std::min(a[ia].size(), b[ib].size());
        if (const int c = a[ia].substr(0, n).compare(b[ib].substr(0, n)); c != 0) {
            return c;
        }
        a[ia].remove_prefix(n);
        b[ib].remove_prefix(n);
    }
}

} // namespace

int ListRows::compareFiles(const Row& a, const Row& b) const {
    return CompareJoined(folder(a), file(a), folder(b), file(b));
}

bool ListRows::less(const Row& a, const Row& b) const {
    // Newest first, then by file: the order every key falls back on.
    const auto byDate = [&] {
        if (a.playedAt != b.playedAt) {
            return a.playedAt > b.playedAt;
        }
        return compareFiles(a, b) < 0;
    };
    switch (key_) {
    case ListSort::Date:
        return byDate();
    case ListSort::File:
        return compareFiles(a, b) < 0;
    default:
        // Lengths, unknown ones after all known; or the texts' ranks.
        if (a.second != b.second) {
            return a.second < b.second;
        }
        return byDate();
    }
}

void ListRows::sort(bool reverse) {
    drain();
    if (!texts_.empty()) {
        std::vector<const std::string*> byText(texts_.size());
        for (const auto& [text, number] : texts_) {
            byText[number] = &text;
        }
        std::vector<std::uint32_t> order(byText.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Sorting the distinct texts once spares the row sort any text comparison. Texts met as
        // Rome 0, Alps 1, Nile 2 give the order 1, 2, 0 and so the ranks 2, 0, 1.
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return *byText[a] < *byText[b]; });
        std::vector<std::int64_t> rank(order.size());
        for (std::size_t r = 0; r < order.size(); ++r) {
            rank[order[r]] = static_cast<std::int64_t>(r);
        }
        for (Row& row : rows_) {
            row.second = rank[static_cast<std::size_t>(row.second)];
        }
        // Marks the rows as holding ranks: a later sort() must not translate them a second time.
        texts_.clear();
    }
    if (reverse) {
        // The arguments are swapped rather than the result negated, since std::sort needs equal
        // rows to compare as not less.
        std::sort(rows_.begin(), rows_.end(),
                  [&](const Row& a, const Row& b) { return less(b, a); });
    } else {
        std::sort(rows_.begin(), rows_.end(),
                  [&](const Row& a, const Row& b) { return less(a, b); });
    }
}

std::uint64_t ListRows::orderOf(const Row& row) const {
    const std::string_view name = file(row);
    const char* p = name.data() + name.size();
    const char* figures = p + 4 + LengthAt(p);
    std::uint64_t order = 0;
    std::memcpy(&order, figures + 16, 8);
    return order;
}

void ListRows::keepOnly(const std::vector<std::uint32_t>& copies) {
    drain();
    for (Row& row : rows_) {
        const std::uint64_t order = orderOf(row);
        // `copies` is indexed by the summary's order, not by row position, so this works before or
        // after sorting. With {2, 0}, order 0 stays with 2 copies, order 1 is dropped, and order
        // 5, beyond the end, counts as 1.
        row.copies = order < copies.size() ? copies[order] : 1;
    }
    std::erase_if(rows_, [](const Row& row) { return row.copies == 0; });
    rows_.shrink_to_fit();
}

void ListRows::decode(const Row& row, BattleSummary& into) const {
    // Every field a row keeps is set, into the room of the summary made
    // before in its place.
    const std::string_view name = file(row);
    into.file.assign(folder(row));
    into.file += name;
    const char* p = name.data() + name.size();
    const std::string_view head(p + 4, LengthAt(p));
    // Made by EncodeSummaryHead in this process: it decodes.
    DecodeSummaryHead(head, into);
    const char* figures = head.data() + head.size();
    std::int64_t modified = 0;
    std::uint64_t order = 0;
    std::memcpy(&into.size, figures, 8);
    std::memcpy(&modified, figures + 8, 8);
    std::memcpy(&order, figures + 16, 8);
    into.modified = modified;
    into.order = static_cast<std::size_t>(order);
}

void ListRows::summaries(std::size_t from, std::size_t to, std::vector<BattleSummary>& into,
                         platform::ParallelFor* pool) const {
    // The range is cut to the rows there are: of 10 rows, 8 to 20 gives two summaries, and a start
    // past the end gives none.
    to = std::min(to, rows_.size());
    into.resize(to > from ? to - from : 0);
    const auto one = [&](std::size_t i) { decode(rows_[from + i], into[i]); };
    if (pool == nullptr || into.size() < 1024) {
        for (std::size_t i = 0; i < into.size(); ++i) {
            one(i);
        }
        return;
    }
    // The calls can run side by side because each writes only its own element of `into` and merely
    // reads the rows and blocks.
    pool->run(into.size(), one, 256);
}

} // namespace battles
