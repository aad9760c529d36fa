#include "BattleIndex.h"

#include "SummaryCache.h"
#include "SummaryCodec.h"
#include "logreading/ParseLog.h"
#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"
#include "platform/FolderWalk.h"
#include "platform/Paths.h"
#include "platform/Processors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace battles {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Summaries go out in batches of this many, or sooner when the last batch
// went out this long ago, so that a viewer fills steadily.
constexpr std::size_t kBatchSize = 128;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

// A folder listed for a caller that takes its logs early is handed over in
// pieces of this many, the first within a few milliseconds.
constexpr std::size_t kListingPiece = 1024;

using platform::JoinPath;

// The absolute form of `path` with "." parts, doubled and trailing
// separators dropped, and the system's own separator between the parts (so
// that "C:\logs/sub" and "C:\logs\sub" are one folder on Windows); ".."
// stays, since a link before it decides where it leads.
std::string AbsoluteKey(const std::string& path) {
    const std::string absolute = platform::AbsolutePath(path);
    std::string key;
    key.reserve(absolute.size());
    std::size_t i = 0;
    while (i < absolute.size()) {
        std::size_t end = i;
        while (end < absolute.size() && !platform::IsPathSeparator(absolute[end])) {
            ++end;
        }
        const std::string_view part(absolute.data() + i, end - i);
        if (i == 0 && !part.empty()) {
            key += part; // a drive or a relative start
        } else if (!part.empty() && part != ".") {
            key += platform::kPathSeparator;
            key += part;
        }
        i = end + 1;
    }
#ifdef _WIN32
    if (key.size() == 2 && key[1] == ':') {
        key += platform::kPathSeparator; // "C:\", a drive's root
    }
#endif
    return key.empty() ? std::string(1, platform::kPathSeparator) : key;
}

// The logs of a run, grouped by the folder they stand in, their names back
// to back in one buffer: a folder of hundreds of thousands of logs costs a
// few bytes a log until its pieces are read.
struct Folder {
    static constexpr std::uint32_t kListed = UINT32_MAX;
    // A log: its name in `names`, and its file's place among `namedFiles`
    // when it was named, or kListed when it was found in the folder walked.
    struct Entry {
        std::uint64_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t named = kListed;
    };

    std::string key;     // absolute
    std::string walked;  // the path it was walked by, when listed
    bool listed = false; // read whole, so that rows of logs gone from it drop out
    // Of a folder the cache holds nothing of: no rows to match.
    bool fresh = false;
    std::string names;
    std::vector<Entry> entries;
    std::vector<std::string> namedFiles; // as named

    std::string_view name(const Entry& e) const { return {names.data() + e.at, e.size}; }
    std::string file(const Entry& e) const {
        return e.named == kListed ? JoinPath(walked, name(e)) : namedFiles[e.named];
    }

    void addNamed(std::string file, std::string_view name) {
        entries.push_back({names.size(), static_cast<std::uint32_t>(name.size()),
                           static_cast<std::uint32_t>(namedFiles.size())});
        names += name;
        namedFiles.push_back(std::move(file));
    }

    // `count` names as a walk packs them, each followed by a '\0'. The
    // walk's buffer grew by doublings: a folder of hundreds of thousands of
    // logs keeps a copy of its size, made and the buffer let go before the
    // entries are, so that the three are never held at once.
    void addListed(std::string&& packed, std::size_t count) {
        const std::uint64_t base = names.size();
        names += packed;
        std::string().swap(packed);
        if (entries.empty()) {
            entries.reserve(count); // the pieces after grow it as a vector does
        }
        for (std::size_t i = base; i < names.size();) {
            const std::size_t end = names.find('\0', i);
            entries.push_back({i, static_cast<std::uint32_t>(end - i), kListed});
            i = end + 1;
        }
    }

    // By name in byte order, each name once (the first met of a name found
    // twice).
    void sortByName() {
        const auto byName = [this](const Entry& a, const Entry& b) { return name(a) < name(b); };
        if (!std::is_sorted(entries.begin(), entries.end(), byName)) {
            std::stable_sort(entries.begin(), entries.end(), byName);
        }
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                        [this](const Entry& a, const Entry& b) { return name(a) == name(b); }),
            entries.end());
    }
};

struct Found {
    std::vector<Folder> folders;
    std::vector<std::pair<std::string, std::string>>
        gone; // (folder, name) of files given that are no logs
    std::vector<PathProblem> problems;
};

// The folder part and the name part of a file's path, cut at the system's
// separators (on Windows at either, so that "C:\logs\a.log" and
// "C:/logs/a.log" are the same log of the same folder).
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    auto parts = platform::SplitPath(path);
    if (parts.first.empty()) {
        parts.first = ".";
    }
    return parts;
}

// What FindLogs hands on at once rather than keeping: the folders that
// `early(key)` picks, each a piece of its listing at a time.
struct EarlyFolders {
    std::function<bool(const std::string& key)> early;
    std::function<void(const std::string& key, platform::WalkedFolder&& piece)> piece;
};

// The logs of the paths given, their folders listed; none looked at yet.
Found FindLogs(const std::vector<std::string>& paths, bool recursive,
               const std::atomic<bool>& cancelled, const EarlyFolders* early) {
    Found found;
    std::vector<fs::file_status> statuses;
    statuses.reserve(paths.size());
    // The folders of files named: their logs are kept with the folder's
    // own, so that a log named and found there too comes once.
    std::set<std::string> namedFolders;
    for (const auto& path : paths) {
        std::error_code ec;
        statuses.push_back(path.empty() ? fs::file_status(fs::file_type::not_found)
                                        : fs::status(platform::FsPath(path), ec));
        if (early != nullptr && fs::is_regular_file(statuses.back())) {
            namedFolders.insert(AbsoluteKey(SplitPath(path).first));
        }
    }
    std::unordered_map<std::string, std::size_t> folderIndex;
    std::set<std::string> earlyKeys;
    const auto folderOf = [&](const std::string& key) -> std::size_t {
        const auto [it, added] = folderIndex.emplace(key, found.folders.size());
        if (added) {
            found.folders.emplace_back().key = key;
        }
        return it->second;
    };
    // One set of folders met, so that two paths given that share a folder
    // read it once.
    platform::SeenFolders seen;
    platform::WalkOptions walk;
    walk.recursive = recursive;
    walk.packed = true;
    walk.piece = early != nullptr ? kListingPiece : 0;
    walk.seen = &seen;
    walk.cancelled = &cancelled;
    // A folder's key is its walk's top's with the names below it: the
    // absolute form of a deep folder's whole path costs by its parts.
    std::size_t topLength = 0;
    std::string topKey;
    // The folder whose pieces come: more of it follow the last one.
    bool more = false;
    std::string earlyKey;
    std::size_t current = 0;
    // Only a folder's first pieces go out as listed (the first is delivered
    // once the second comes). The rest wait for the listing's end and go in
    // name order, as the cache's tables are keyed: a large folder stored in
    // listing order would land all over them, and take several times as long
    // to store.
    constexpr std::size_t kEarlyPieces = 2;
    std::size_t handed = 0;
    const auto onFolder = [&](platform::WalkedFolder&& read) {
        if (!more) {
            handed = 0;
            std::string_view below = std::string_view(read.path).substr(topLength);
            while (!below.empty() && platform::IsPathSeparator(below.front())) {
                below.remove_prefix(1);
            }
            std::string key = below.empty() ? topKey : platform::JoinPath(topKey, below);
            earlyKey.clear();
            if (early != nullptr &&
                (earlyKeys.contains(key) || (!namedFolders.contains(key) &&
                                             !folderIndex.contains(key) && early->early(key)))) {
                earlyKeys.insert(key);
                earlyKey = std::move(key);
            } else {
                current = folderOf(key);
                Folder& folder = found.folders[current];
                if (!folder.listed) {
                    folder.listed = true;
                    folder.walked = read.path;
                }
            }
        }
        more = read.more;
        if (!earlyKey.empty() && handed < kEarlyPieces) {
            ++handed;
            early->piece(earlyKey, std::move(read));
        } else if (!earlyKey.empty()) {
            current = folderOf(earlyKey);
            Folder& folder = found.folders[current];
            folder.listed = true;
            folder.fresh = true;
            folder.walked = read.path;
            folder.addListed(std::move(read.names), read.count);
        } else {
            found.folders[current].addListed(std::move(read.names), read.count);
        }
    };
    const auto onProblem = [&](const platform::WalkProblem& problem) {
        found.problems.push_back(
            {problem.path, "cannot read the folder: " + problem.error.message()});
    };
    for (std::size_t p = 0; p < paths.size() && !cancelled; ++p) {
        const std::string& path = paths[p];
        const fs::file_status status = statuses[p];
        if (fs::is_directory(status)) {
            topLength = path.size();
            topKey = AbsoluteKey(path);
            more = false;
            try {
                platform::WalkFolders(path, walk, onFolder, onProblem);
            } catch (const std::system_error& e) {
                found.problems.push_back({path, "cannot read the folder: " + e.code().message()});
            }
        } else {
            auto [folder, name] = SplitPath(path);
            if (fs::is_regular_file(status)) {
                found.folders[folderOf(AbsoluteKey(folder))].addNamed(path, name);
            } else {
                found.problems.push_back({path, fs::exists(status)
                                                    ? "neither a regular file nor a folder"
                                                    : "no such file or folder"});
                if (!path.empty()) {
                    found.gone.emplace_back(AbsoluteKey(folder), std::move(name));
                }
            }
        }
    }
    return found;
}

// One log of a piece in hand.
struct Log {
    std::string file;   // as named
    std::string name;   // the file's own name, its key in its folder
    bool named = false; // looked at by its path rather than in its folder
    std::optional<platform::FileStamp> stamp;
    // The stamp of its row in the cache, when there is one.
    std::optional<platform::FileStamp> row;
    bool cached = false;
    std::size_t job = 0; // its place among the logs to read, when not cached
    // Its head among its piece's, when cached in a folder read whole.
    std::size_t headAt = 0;
    std::size_t headSize = 0;
};

// The parts of a piece's rows read, and which of its logs they serve.
struct ChunkParts {
    std::vector<std::string> parts;
    std::vector<char> fromRows;
    bool any = false;
};

// A piece of a folder's logs: looked at, matched against the cache's rows,
// read and delivered together, then let go.
struct Piece {
    std::string key;
    std::string walked; // the folder's path as walked, for its logs found there
    bool listed = false;
    bool first = false; // the folder's first piece, and its last
    bool last = false;
    // Of a folder the cache holds nothing of: no rows to match.
    bool fresh = false;
    std::vector<Log> logs;
    std::string heads;
    ChunkParts parts;
    bool partsRead = false;
    bool compared = false; // its logs' stamps and rows' compared
    // For unit totals: the types the parts name, as their reader gave them.
    std::shared_ptr<const std::vector<std::string>> types;
    std::vector<bool> known;

    std::string_view head(const Log& log) const {
        return std::string_view(heads).substr(log.headAt, log.headSize);
    }
};

// A log read afresh: its summary and, for the cache, its bytes.
struct Parsed {
    BattleSummary summary;
    std::string head;
    std::string detail;
    UnitTotals units;
};
// Drops from a summary with all its players what the caller did not ask for.
void KeepAsked(BattleSummary& summary, bool withPlayers, bool playerFigures) {
    if (withPlayers) {
        return;
    }
    summary.conditions = {};
    if (!playerFigures) {
        summary.players = {};
        return;
    }
    for (auto& player : summary.players) {
        player.units = {};
    }
}

Parsed ParseOne(const Log& log, bool encode, bool withPlayers, bool playerFigures,
                platform::FolderCursor* cursor = nullptr) {
    const logreading::ParseResult result = logreading::ParseLogFile(log.file, cursor);
    Parsed parsed;
    parsed.summary = SummarizeBattle(result.record, result.error);
    if (encode) {
        parsed.head = EncodeSummaryHead(parsed.summary);
        parsed.detail = EncodeSummaryDetail(parsed.summary);
        parsed.units = SumUnitsByType(parsed.summary);
    }
    KeepAsked(parsed.summary, withPlayers, playerFigures);
    return parsed;
}

// The logs to read, queued as their pieces come, taken by worker threads in
// order and handed back in order; at most `window` results wait, so memory
// stays bounded however many logs there are.
class ReadQueue {
public:
    ReadQueue(unsigned workers, bool encode, bool withPlayers, bool playerFigures,
              const std::atomic<bool>& cancelled, const platform::ThreadStarter& start)
        : workers_(std::max(workers, 1U)),
          window_(std::max<std::size_t>(32 * std::size_t{workers}, 128)), slots_(window_),
          encode_(encode), withPlayers_(withPlayers), playerFigures_(playerFigures),
          cancelled_(cancelled), start_(start) {}
    ~ReadQueue() { stop(); }
    ReadQueue(const ReadQueue&) = delete;
    ReadQueue& operator=(const ReadQueue&) = delete;

    // Queues `logs` at once (a wake-up each would cost more than most
    // logs' reading), which stay where they are until their results are
    // taken; returns the job of the first, the place of its result, the
    // others' following.
    std::size_t add(const std::vector<const Log*>& logs) {
        std::size_t first = 0;
        {
            const std::lock_guard lock(mutex_);
            // The jobs begun are let go.
            while (base_ < next_ && !jobs_.empty()) {
                jobs_.pop_front();
                ++base_;
            }
            first = base_ + jobs_.size();
            jobs_.insert(jobs_.end(), logs.begin(), logs.end());
        }
        // As many workers as the jobs so far, up to the number asked for and
        // as many as the system will make; with none, take() reads each log
        // itself.
        while (!refused_ && threads_.size() < workers_ && threads_.size() < first + logs.size()) {
            std::thread worker = platform::TryStartThread([this] { work(); }, start_);
            if (worker.joinable()) {
                threads_.push_back(std::move(worker));
            } else {
                refused_ = true;
            }
        }
        roomMade_.notify_all();
        return first;
    }

    // The result of job `job` (the next one due), or none when it is not
    // ready by `deadline`.
    std::optional<Parsed> take(std::size_t job, Clock::time_point deadline) {
        if (threads_.empty()) {
            const Log* log = nullptr;
            {
                const std::lock_guard lock(mutex_);
                log = jobs_[job - base_];
                next_ = job + 1;
            }
            return ParseOne(*log, encode_, withPlayers_, playerFigures_, &cursor_);
        }
        std::unique_lock lock(mutex_);
        auto& slot = slots_[job % window_];
        waitingFor_ = job;
        const bool ready =
            resultReady_.wait_until(lock, deadline, [&] { return slot.has_value(); });
        waitingFor_ = kNobody;
        if (!ready) {
            return std::nullopt;
        }
        std::optional<Parsed> result;
        result.swap(slot);
        ++consumed_;
        lock.unlock();
        // One more place in the window: one more worker may go on.
        roomMade_.notify_one();
        return result;
    }

    // Wakes workers that wait, after the run was cancelled.
    void wake() { roomMade_.notify_all(); }

    // Ends the workers, once each is done with the log in hand.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        roomMade_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
        threads_.clear();
    }

private:
    bool stopped() const { return stopping_ || cancelled_.load(std::memory_order_relaxed); }

    void work() {
        // The logs come folder by folder: each opened from the last one's folder.
        platform::FolderCursor cursor;
        for (;;) {
            std::size_t job = 0;
            const Log* log = nullptr;
            {
                std::unique_lock lock(mutex_);
                roomMade_.wait(lock, [&] {
                    return stopped() ||
                           (next_ < base_ + jobs_.size() && next_ < consumed_ + window_);
                });
                if (stopped()) {
                    return;
                }
                job = next_++;
                log = jobs_[job - base_];
            }
            Parsed parsed = ParseOne(*log, encode_, withPlayers_, playerFigures_, &cursor);
            bool awaited = false;
            {
                const std::lock_guard lock(mutex_);
                slots_[job % window_].emplace(std::move(parsed));
                awaited = waitingFor_ == job;
            }
            // Only the result the taker waits for is worth waking it.
            if (awaited) {
                resultReady_.notify_one();
            }
        }
    }

    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    const unsigned workers_;
    const std::size_t window_;
    std::vector<std::optional<Parsed>> slots_;
    const bool encode_;
    const bool withPlayers_;
    const bool playerFigures_;
    const std::atomic<bool>& cancelled_;
    const platform::ThreadStarter& start_;
    std::mutex mutex_;
    std::condition_variable resultReady_; // the taker waits here
    std::condition_variable roomMade_;    // workers wait here
    std::deque<const Log*> jobs_;         // from job base_ on
    std::size_t base_ = 0;
    std::size_t waitingFor_ = kNobody;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false;
    bool refused_ = false;
    std::vector<std::thread> threads_;
    platform::FolderCursor cursor_; // of take(), reading without workers
};

// The cache, opened on a thread of its own while the folders are listed.
struct Prefetched {
    std::string file;
    std::unique_ptr<SummaryCache> cache;
    std::string notice;
};

class Prefetch {
public:
    explicit Prefetch(const IndexOptions& options) : start_(options.threadStarter) {
        if (!options.useCache) {
            return;
        }
        result_.file = options.cacheFile.empty() ? DefaultCacheFile() : options.cacheFile;
        if (result_.file.empty()) {
#ifdef _WIN32
            result_.notice = "no folder for the cache (LOCALAPPDATA is not set); "
#else
            result_.notice = "no folder for the cache (neither XDG_CACHE_HOME nor HOME is set); "
#endif
                             "going on without it";
            return;
        }
        thread_ = platform::TryStartThread([this] { run(); }, start_);
        if (!thread_.joinable()) {
            run(); // here and now, then
        }
    }
    ~Prefetch() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;

    Prefetched take() {
        if (thread_.joinable()) {
            thread_.join();
        }
        if (!told_) {
            opened_.set_value(std::string());
            told_ = true;
        }
        return std::move(result_);
    }

    // The cache's file once it is open and ready to be read, or empty when
    // it will not be.
    std::shared_future<std::string> opened() const {
        return openedFuture_;
    }

private:
    void run() {
        try {
            result_.cache = std::make_unique<SummaryCache>(result_.file, result_.notice);
            result_.cache->setThreadStarter(start_);
            opened_.set_value(result_.file);
            told_ = true;
        } catch (const std::exception& e) {
            result_.notice =
                "cannot use the cache " + result_.file + " (" + e.what() + "); going on without it";
        }
    }

    std::promise<std::string> opened_;
    std::shared_future<std::string> openedFuture_ = opened_.get_future().share();
    bool told_ = false;
    platform::ThreadStarter start_;
    Prefetched result_;
    std::thread thread_;
};

// The cache while it serves: it owns the cache, the reader of the folder in
// hand and the run's notice. Any failure ends its use for the rest of the
// run with one line of notice, and the logs are read instead, so that the
// results stay the same.
class CacheSession {
public:
    CacheSession(Prefetched&& prefetched, std::string& notice)
        : cache_(std::move(prefetched.cache)), file_(prefetched.file), notice_(notice) {
        notice_ = std::move(prefetched.notice);
    }

    bool open() const { return cache_ != nullptr; }
    SummaryCache& cache() { return *cache_; }
    SummaryCache::FolderReader* reader() { return reader_.get(); }

    // Runs action() on the open cache; false when none is open or it failed
    // (and is closed now).
    template <class Action> bool attempt(Action&& action) {
        if (!cache_) {
            return false;
        }
        try {
            action();
            return true;
        } catch (const std::exception& e) {
            if (notice_.empty()) {
                notice_ =
                    "cannot use the cache " + file_ + " (" + e.what() + "); going on without it";
            }
            const auto* error = dynamic_cast<const sqlite::Error*>(&e);
            reader_.reset();
            cache_.reset();
            if (error != nullptr && error->damaged()) {
                SummaryCache::Remove(file_); // made anew next time
            }
            return false;
        }
    }

    void openReader(const std::string& folder, SummaryCache::Part part) {
        attempt(
            [&] { reader_ = std::make_unique<SummaryCache::FolderReader>(*cache_, folder, part); });
    }
    void closeReader() { reader_.reset(); }

    // Keeps what a log read afresh gave, for the next run.
    void store(const std::string& folder, const Log& log, Parsed& parsed) {
        attempt([&] {
            cache_->store(folder, log.name, *log.stamp, std::move(parsed.head),
                          std::move(parsed.detail), std::move(parsed.units));
        });
    }

    // A row that was there but did not decode: damaged, and read again.
    void noteDamaged() { damaged_.fetch_add(1, std::memory_order_relaxed); }

    // Writes what is kept and lets the cache go; says once how many rows
    // were damaged.
    void close() {
        if (cache_ && notice_.empty()) {
            const std::size_t damaged = damaged_ + cache_->damagedRows();
            if (damaged > 0) {
                notice_ = SummaryCache::DamageNotice(file_, damaged);
            }
        }
        attempt([&] { cache_->flush(); });
        cache_.reset();
    }

private:
    std::atomic<std::size_t> damaged_{0};
    std::unique_ptr<SummaryCache> cache_;
    std::unique_ptr<SummaryCache::FolderReader> reader_;
    std::string file_;
    std::string& notice_;
};

// The summaries on their way to the caller: in batches of kBatchSize, or
// sooner when the last went out kBatchInterval ago, with the progress.
class Delivery {
public:
    explicit Delivery(const IndexCallbacks& callbacks)
        : callbacks_(callbacks), last_(Clock::now()) {}

    // `more` logs found: the first time, the first progress.
    void found(std::size_t more) {
        total_ += more;
        if (!announced_) {
            announced_ = true;
            if (callbacks_.progress) {
                callbacks_.progress(0, total_);
            }
        }
    }
    std::size_t total() const { return total_; }

    // Summaries delivered or in the batch so far: the next one's order.
    std::size_t done() const { return done_; }
    // When the batch in hand is due.
    Clock::time_point due() const { return last_ + kBatchInterval; }

    void add(BattleSummary&& summary) {
        summary.order = done_;
        batch_.push_back(std::move(summary));
        ++done_;
        if (batch_.size() >= kBatchSize || Clock::now() - last_ >= kBatchInterval) {
            deliver();
        }
    }

    // A whole batch made elsewhere (its orders set); the two buffers change
    // places, so that neither is made anew.
    void addBatch(std::vector<BattleSummary>& batch) {
        if (!batch_.empty()) {
            deliver();
        }
        done_ += batch.size();
        batch_.swap(batch);
        deliver();
    }

    // A batch decoded on a worker, shown to the caller there.
    void decoded(std::vector<BattleSummary>& batch) const {
        if (callbacks_.decoded) {
            callbacks_.decoded(batch);
        }
    }

    // A wait for a log went by its time: what is in hand goes out.
    void waited() {
        if (!batch_.empty()) {
            deliver();
        } else {
            last_ = Clock::now();
        }
    }

    void deliver() {
        if (!batch_.empty() && callbacks_.batch) {
            callbacks_.batch(std::move(batch_));
        }
        batch_.clear();
        // A callback may have taken the whole vector.
        if (batch_.capacity() == 0) {
            batch_.reserve(kBatchSize);
        }
        last_ = Clock::now();
        if (callbacks_.progress) {
            callbacks_.progress(done_, total_);
        }
    }

private:
    const IndexCallbacks& callbacks_;
    std::size_t total_ = 0;
    bool announced_ = false;
    std::size_t done_ = 0;
    std::vector<BattleSummary> batch_;
    Clock::time_point last_;
};

// What the cached logs of a folder need besides their heads.
struct CachedParts {
    bool withPart = false; // a part at all
    SummaryCache::Part part = SummaryCache::Part::Details;
    // The heads hold the players' figures; a detail holds them again, with
    // their units.
    bool headFigures = false;

    explicit CachedParts(const IndexOptions& options)
        : withPart(options.withPlayers),
          part(options.unitTotals ? SummaryCache::Part::UnitTotals : SummaryCache::Part::Details),
          headFigures(options.playerFigures &&
                      !(options.withPlayers && part == SummaryCache::Part::Details)) {}
    bool details() const { return withPart && part == SummaryCache::Part::Details; }
    bool unitTotals() const { return withPart && part == SummaryCache::Part::UnitTotals; }
};

// The cache's rows of the folders read whole, by name, read ahead on a
// thread of its own a block at a time (a few blocks at most), while the
// folders are listed and the pieces before are delivered; where the system
// makes no thread, read as they are asked for. Folders are asked for in the
// order they were wanted.
class RowsAhead {
public:
    RowsAhead(std::shared_future<std::string> file, const platform::ThreadStarter& start)
        : file_(std::move(file)) {
        thread_ = platform::TryStartThread([this] { produce(); }, start);
    }
    ~RowsAhead() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // A folder to be read, after those wanted before.
    void want(const std::string& key) {
        {
            const std::lock_guard lock(mutex_);
            keys_.push_back(key);
        }
        changed_.notify_all();
    }

    // The rows of `key`, the next folder wanted (any wanted before it are
    // passed over). Throws the reading's failure.
    void start(const std::string& key) {
        for (;;) {
            block_ = take();
            while (block_->key != key && !block_->last) {
                block_ = take();
            }
            if (block_->key == key) {
                at_ = 0;
                return;
            }
        }
    }
    bool atRow() const { return block_ && at_ < block_->rows.rows.size(); }
    std::string_view name() const { return block_->rows.name(at_); }
    const platform::FileStamp& stamp() const { return block_->rows.rows[at_].stamp; }
    std::string_view head() const { return block_->rows.blob(at_); }
    void next() {
        if (++at_ >= block_->rows.rows.size() && !block_->last) {
            block_ = take();
            at_ = 0;
        }
    }
    // Passes over what is left of the folder's rows.
    void finish() {
        while (block_ && !block_->last) {
            block_ = take();
        }
        block_.reset();
    }

private:
    static constexpr std::size_t kRows = 4096;
    static constexpr std::size_t kBlocks = 3;

    struct Block {
        std::string key;
        SummaryCache::PackedRows rows;
        bool last = false; // the folder's last
    };

    // The next block of rows of `cursor`'s folder.
    static std::unique_ptr<Block> Fill(SummaryCache::HeadCursor& cursor, const std::string& key) {
        auto block = std::make_unique<Block>();
        block->key = key;
        SummaryCache::PackedRows& rows = block->rows;
        for (; cursor.atRow() && rows.rows.size() < kRows; cursor.next()) {
            SummaryCache::PackedRows::Row row;
            const std::string_view name = cursor.name();
            const std::string_view head = cursor.head();
            row.nameAt = rows.bytes.size();
            row.nameSize = name.size();
            rows.bytes += name;
            row.blobAt = rows.bytes.size();
            row.blobSize = head.size();
            rows.bytes += head;
            row.stamp = cursor.stamp();
            rows.rows.push_back(row);
        }
        block->last = !cursor.atRow();
        if (block->last) {
            cursor.finish();
        }
        return block;
    }

    std::unique_ptr<Block> take() {
        if (!thread_.joinable()) {
            // Read here, as asked for.
            if (!cursor_) {
                cursor_ = std::make_unique<SummaryCache::HeadCursor>(file_.get());
            }
            if (!reading_) {
                if (keys_.empty()) {
                    throw std::logic_error("the rows of a folder not wanted");
                }
                key_ = std::move(keys_.front());
                keys_.pop_front();
                cursor_->start(key_);
                reading_ = true;
            }
            std::unique_ptr<Block> block = Fill(*cursor_, key_);
            reading_ = !block->last;
            return block;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !blocks_.empty() || failure_; });
        if (blocks_.empty()) {
            std::rethrow_exception(failure_);
        }
        std::unique_ptr<Block> block = std::move(blocks_.front());
        blocks_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return block;
    }

    void produce() {
        try {
            const std::string file = file_.get();
            if (file.empty()) {
                return; // no cache: nothing is asked for
            }
            SummaryCache::HeadCursor cursor(file);
            for (;;) {
                std::string key;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopping_ || !keys_.empty(); });
                    if (stopping_) {
                        return;
                    }
                    key = std::move(keys_.front());
                    keys_.pop_front();
                }
                cursor.start(key);
                for (bool last = false; !last;) {
                    std::unique_ptr<Block> block = Fill(cursor, key);
                    last = block->last;
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopping_ || blocks_.size() < kBlocks; });
                    if (stopping_) {
                        return;
                    }
                    blocks_.push_back(std::move(block));
                    lock.unlock();
                    changed_.notify_all();
                }
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    std::shared_future<std::string> file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> keys_;
    std::deque<std::unique_ptr<Block>> blocks_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
    // Without a thread of its own:
    std::unique_ptr<SummaryCache::HeadCursor> cursor_;
    std::string key_;
    bool reading_ = false;
    // The block in hand.
    std::unique_ptr<Block> block_;
    std::size_t at_ = 0;
};

// The pieces of the run's folders, in order, each looked at, matched
// against the cache's rows, read on the threads and delivered, then let go.
// One piece goes ahead: the threads read its logs while the one before is
// delivered.
class Stream {
public:
    Stream(const IndexOptions& options, const std::atomic<bool>& cancelled, CacheSession& session,
           ReadQueue& queue, Delivery& delivery, platform::ParallelFor& pool, IndexOutcome& outcome,
           RowsAhead* rows)
        : options_(options), wanted_(options), cancelled_(cancelled), session_(session),
          queue_(queue), delivery_(delivery), pool_(pool), outcome_(outcome), rowsAhead_(rows) {}
    ~Stream() {
        // The workers may still be reading logs of the pieces held.
        queue_.stop();
        session_.closeReader();
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Cached logs decoded at once on a thread, as a batch of their own.
    // (Details are large: fewer of them at once.)
    std::size_t decoded() const { return wanted_.details() ? 64 : 256; }
    // Logs looked at at once on a thread.
    static constexpr std::size_t kStamped = 64;

    // Logs a piece made of a folder holds. (Details are large: fewer of
    // them at once.)
    std::size_t pieceSize() const { return wanted_.details() ? 512 : 4096; }

    void add(std::unique_ptr<Piece> piece) {
        if (cancelled_) {
            return;
        }
        // The piece's logs are looked at on the threads while the cache's
        // rows of the same names are read here, beside the decoding of the
        // piece before.
        Piece& next = *piece;
        const platform::OpenFolder folder(next.listed ? next.walked : std::string());
        const std::size_t chunks = (next.logs.size() + kStamped - 1) / kStamped;
        const auto stampChunk = [&](std::size_t c) {
            for (std::size_t i = c * kStamped; i < std::min(next.logs.size(), (c + 1) * kStamped);
                 ++i) {
                Log& log = next.logs[i];
                log.stamp = log.named ? platform::RegularFileStamp(log.file)
                                      : folder.regularFileStamp(log.name);
            }
        };
        if (!ahead_) {
            if (chunks > 0) {
                pool_.runBeside(
                    chunks, [&] { rows(next); }, stampChunk);
            } else {
                rows(next);
            }
            compare(next);
        } else {
            const bool sameFolder = next.listed && next.key == ahead_->key;
            deliver(
                *ahead_,
                [&] {
                    rows(next);
                    if (sameFolder) {
                        readParts(next);
                    }
                },
                chunks, stampChunk, [&] { compare(next); });
        }
        if (cancelled_) {
            queue_.stop(); // its logs may be in the workers' hands yet
        }
        ahead_ = std::move(piece);
    }

    // Delivers the piece still held.
    void finish() {
        if (ahead_ && !cancelled_) {
            deliver(
                *ahead_, [] {}, 0, [](std::size_t) {}, [] {});
        }
        queue_.stop();
        ahead_.reset();
        session_.closeReader();
    }

private:
    // Which logs the cache holds as they are now; the others are queued to
    // be read.
    void compare(Piece& piece) {
        piece.compared = true;
        std::vector<const Log*> read;
        for (auto& log : piece.logs) {
            log.cached = log.stamp && log.row && *log.stamp == *log.row;
            if (!log.cached) {
                read.push_back(&log);
            }
        }
        if (!read.empty()) {
            std::size_t job = queue_.add(read);
            for (auto& log : piece.logs) {
                if (!log.cached) {
                    log.job = job++;
                }
            }
        }
        if (piece.partsRead) {
            maskParts(piece);
        }
    }

    // Only the parts of logs that the cache holds as they are now serve.
    static void maskParts(Piece& piece) {
        ChunkParts& parts = piece.parts;
        parts.any = false;
        for (std::size_t i = 0; i < piece.logs.size(); ++i) {
            parts.fromRows[i] = parts.fromRows[i] != 0 && piece.logs[i].cached ? 1 : 0;
            parts.any = parts.any || parts.fromRows[i] != 0;
        }
    }

    // The stamps of the cache's rows of the piece's logs, and their heads.
    // The rows of a folder read whole are met in order, by name, along with
    // its logs: rows of logs gone from it drop out.
    void rows(Piece& piece) {
        if (!session_.open()) {
            return;
        }
        session_.attempt([&] {
            SummaryCache& cache = session_.cache();
            if (!piece.listed) {
                for (auto& log : piece.logs) {
                    log.row = cache.stampOf(piece.key, log.name);
                }
                return;
            }
            if (piece.fresh) {
                return;
            }
            if (rowsAhead_ == nullptr) {
                return;
            }
            RowsAhead& rows = *rowsAhead_;
            if (piece.first) {
                rows.start(piece.key);
            }
            for (auto& log : piece.logs) {
                for (; rows.atRow() && rows.name() < log.name; rows.next()) {
                    cache.forget(piece.key, std::string(rows.name()));
                }
                if (rows.atRow() && rows.name() == log.name) {
                    const std::string_view head = rows.head();
                    log.row = rows.stamp();
                    log.headAt = piece.heads.size();
                    log.headSize = head.size();
                    piece.heads += head;
                    rows.next();
                }
            }
            if (piece.last) {
                for (; rows.atRow(); rows.next()) {
                    cache.forget(piece.key, std::string(rows.name()));
                }
                rows.finish();
            }
        });
        if (!session_.open()) {
            for (auto& log : piece.logs) {
                log.row.reset();
            }
        }
    }

    // Reads, in order, the parts of the logs whose rows the cache holds.
    void readParts(Piece& piece) {
        piece.partsRead = true;
        ChunkParts& into = piece.parts;
        const std::size_t count = piece.logs.size();
        into.parts.resize(count);
        into.fromRows.assign(count, 0);
        into.any = false;
        if (!piece.listed || std::none_of(piece.logs.begin(), piece.logs.end(),
                                          [](const Log& l) { return l.row.has_value(); })) {
            return;
        }
        if (wanted_.withPart && (session_.reader() == nullptr || readerKey_ != piece.key)) {
            session_.closeReader();
            session_.openReader(piece.key, wanted_.part);
            readerKey_ = piece.key;
        }
        SummaryCache::FolderReader* reader = session_.reader();
        // Kept apart from the reader, which a failure may end while the
        // threads decode what it read.
        if (reader != nullptr) {
            if (wanted_.part == SummaryCache::Part::UnitTotals) {
                piece.types = reader->unitTypes();
            }
            piece.known = reader->knownTypes();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Log& log = piece.logs[i];
            if (!log.row) {
                continue;
            }
            bool partFound = !wanted_.withPart;
            if (wanted_.withPart && (reader = session_.reader()) != nullptr) {
                session_.attempt(
                    [&] { partFound = reader->next(log.name, *log.row, into.parts[i]); });
            }
            into.fromRows[i] = partFound ? 1 : 0;
            into.any = into.any || partFound;
        }
        if (piece.compared) {
            maskParts(piece);
        }
    }

    // The summary of the piece's log `i` from its head and its part read.
    bool decode(const Piece& piece, std::size_t i, BattleSummary& summary) const {
        bool ok = DecodeSummaryHead(piece.head(piece.logs[i]), summary, wanted_.headFigures);
        if (ok && wanted_.withPart) {
            if (wanted_.part == SummaryCache::Part::Details) {
                ok = DecodeSummaryDetail(piece.parts.parts[i], summary);
            } else {
                ok = piece.types != nullptr &&
                     DecodeUnitTotals(piece.parts.parts[i], piece.known, summary.unitTotals.rows);
                summary.unitTotals.types = piece.types;
            }
        }
        if (!ok) {
            session_.noteDamaged();
        }
        return ok;
    }

    // Delivers the piece in order: its cached logs decoded on the threads a
    // batch at a time (a batch whose logs all come from the cache goes out
    // as it stands), the others taken from the read queue as they are
    // parsed. While the threads decode, they also do `tasks` calls of
    // `task` and the calling thread does `meanwhile()`; `then()` follows.
    void deliver(Piece& piece, const std::function<void()>& meanwhile, std::size_t tasks,
                 const std::function<void(std::size_t)>& task, const std::function<void()>& then) {
        if (!piece.listed) {
            session_.closeReader(); // a reader's snapshot would hold up load()
        }
        if (!piece.partsRead) {
            readParts(piece);
        }
        const std::size_t count = piece.logs.size();
        const std::size_t perBatch = decoded();
        const std::size_t batches = (count + perBatch - 1) / perBatch;
        batches_.resize(batches);
        whole_.assign(batches, 0);
        const std::size_t firstOrder = delivery_.done();
        const std::size_t decoded = piece.parts.any ? batches : 0;
        if (decoded + tasks == 0) {
            meanwhile();
        } else {
            pool_.runBeside(decoded + tasks, meanwhile, [&](std::size_t b) {
                if (b >= decoded) {
                    task(b - decoded);
                    return;
                }
                const std::size_t from = b * perBatch;
                const std::size_t to = std::min(count, from + perBatch);
                std::vector<BattleSummary>& batch = batches_[b];
                batch.clear();
                batch.reserve(to - from);
                for (std::size_t i = from; i < to; ++i) {
                    if (piece.parts.fromRows[i] == 0) {
                        batch.clear();
                        return;
                    }
                    if (!decode(piece, i, batch.emplace_back())) {
                        piece.parts.fromRows[i] = 0;
                        batch.clear();
                        return;
                    }
                }
                for (std::size_t i = from; i < to; ++i) {
                    Log& log = piece.logs[i];
                    BattleSummary& summary = batch[i - from];
                    summary.file = std::move(log.file);
                    summary.order = firstOrder + i;
                    summary.size = log.stamp->size;
                    summary.modified = log.stamp->modified;
                }
                delivery_.decoded(batch);
                whole_[b] = 1;
            });
        }
        then();
        for (std::size_t b = 0; b < batches && !cancelled_; ++b) {
            const std::size_t from = b * perBatch;
            const std::size_t to = std::min(count, from + perBatch);
            if (whole_[b] != 0) {
                outcome_.fromCache += to - from;
                delivery_.addBatch(batches_[b]);
                continue;
            }
            for (std::size_t i = from; i < to && !cancelled_; ++i) {
                std::optional<BattleSummary> summary = take(piece, i);
                if (!summary) {
                    break;
                }
                Log& log = piece.logs[i];
                summary->file = std::move(log.file);
                if (log.stamp) {
                    summary->size = log.stamp->size;
                    summary->modified = log.stamp->modified;
                }
                delivery_.add(std::move(*summary));
            }
        }
    }

    // The summary of the piece's log `i`: from the cache, or read; none when
    // the run was cancelled while it was awaited.
    std::optional<BattleSummary> take(Piece& piece, std::size_t i) {
        const Log& log = piece.logs[i];
        if (!log.cached) {
            return fromQueue(piece, log);
        }
        BattleSummary summary;
        bool ready = false;
        if (piece.listed) {
            // Decoded once already, when its batch was; a batch with a log
            // to read goes log by log.
            ready = piece.parts.fromRows[i] != 0 && decode(piece, i, summary);
        } else {
            session_.attempt([&] {
                ready = session_.cache().load(piece.key, log.name, *log.stamp, options_.withPlayers,
                                              summary);
            });
            if (ready && !options_.withPlayers && !options_.playerFigures) {
                summary.players = {};
            }
        }
        if (ready) {
            ++outcome_.fromCache;
            return summary;
        }
        // Changed since it was looked at, damaged, or the cache just failed:
        // read here, this once.
        Parsed parsed =
            ParseOne(log, session_.open(), options_.withPlayers, options_.playerFigures);
        summary = std::move(parsed.summary);
        if (log.stamp) {
            session_.store(piece.key, log, parsed);
        }
        return summary;
    }

    std::optional<BattleSummary> fromQueue(const Piece& piece, const Log& log) {
        std::optional<Parsed> parsed;
        while (!parsed && !cancelled_) {
            parsed = queue_.take(log.job, delivery_.due());
            if (!parsed) {
                delivery_.waited();
            }
        }
        if (!parsed) {
            return std::nullopt;
        }
        // A copy made here, not the worker's own: the worker's memory is
        // strewn with what parsing freed, and summaries kept from it would
        // pin all of it.
        BattleSummary summary = parsed->summary;
        if (log.stamp && !parsed->head.empty()) {
            session_.store(piece.key, log, *parsed);
        }
        return summary;
    }

    const IndexOptions& options_;
    const CachedParts wanted_;
    const std::atomic<bool>& cancelled_;
    CacheSession& session_;
    ReadQueue& queue_;
    Delivery& delivery_;
    platform::ParallelFor& pool_;
    IndexOutcome& outcome_;
    std::unique_ptr<Piece> ahead_;
    RowsAhead* rowsAhead_;
    std::string readerKey_;
    std::vector<std::vector<BattleSummary>> batches_;
    std::vector<char> whole_;
};

// The pieces of `folder` from `first` on, `count` logs.
std::unique_ptr<Piece> PieceOf(const Folder& folder, std::size_t first, std::size_t count) {
    auto piece = std::make_unique<Piece>();
    piece->key = folder.key;
    piece->walked = folder.walked;
    piece->listed = folder.listed;
    piece->fresh = folder.fresh;
    piece->first = first == 0;
    piece->last = first + count >= folder.entries.size();
    piece->logs.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Folder::Entry& e = folder.entries[first + i];
        Log& log = piece->logs[i];
        log.file = folder.file(e);
        log.name = folder.name(e);
        log.named = e.named != Folder::kListed;
    }
    return piece;
}

} // namespace

std::string DefaultCacheFile() {
    const std::string folder = platform::UserCacheFolder();
    return folder.empty() ? std::string()
                          : JoinPath(JoinPath(folder, "battlelog"), "battles.sqlite");
}

std::vector<std::string> LogsInFolder(const std::string& folder, bool recursive) {
    std::vector<std::string> logs;
    platform::WalkOptions walk;
    walk.recursive = recursive;
    walk.order = platform::LogOrder::FileList;
    platform::WalkFolders(
        folder, walk,
        [&](platform::WalkedFolder&& read) {
            for (const auto& name : read.logs) {
                logs.push_back(platform::JoinPath(read.path, name));
            }
        },
        [](const platform::WalkProblem&) {});
    return logs;
}

std::vector<std::string>
TakeCachedPlayers(const std::vector<std::string>& files, const IndexOptions& options,
                  const std::function<void(std::size_t, std::vector<PlayerSummary>&&)>& take) {
    const std::string cacheFile =
        options.cacheFile.empty() ? DefaultCacheFile() : options.cacheFile;
    if (!options.useCache || cacheFile.empty() || files.empty()) {
        return files;
    }
    platform::ParallelFor pool(options.threads > 0 ? options.threads
                                                   : platform::UsableProcessorCount(),
                               options.threadStarter);
    struct Wanted {
        std::string key; // as a run of the index over the file has it
        std::string name;
        bool found = false;
        std::vector<PlayerSummary> players;
    };
    // A piece at a time, so that memory stays that of a piece's players.
    constexpr std::size_t kPiece = 1024;
    // Files each reader looks up at least: opening one costs as much as
    // looking up a hundred.
    constexpr std::size_t kPerReader = 128;
    std::vector<std::string> rest;
    std::vector<Wanted> piece;
    std::vector<std::size_t> byKey;
    for (std::size_t first = 0; first < files.size(); first += kPiece) {
        const std::size_t count = std::min(kPiece, files.size() - first);
        piece.assign(count, Wanted());
        byKey.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto [folder, name] = SplitPath(files[first + i]);
            piece[i].key = AbsoluteKey(folder);
            piece[i].name = std::move(name);
            byKey[i] = i;
        }
        // Rows of one folder, in name order, lie side by side in the cache.
        std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
            return std::tie(piece[a].key, piece[a].name) < std::tie(piece[b].key, piece[b].name);
        });
        const std::size_t readers =
            std::min<std::size_t>(pool.threads(), (count + kPerReader - 1) / kPerReader);
        pool.run(readers, [&](std::size_t r) {
            try {
                SummaryCache::DetailReader reader(cacheFile);
                std::string detail;
                for (std::size_t k = r * count / readers; k < (r + 1) * count / readers; ++k) {
                    Wanted& w = piece[byKey[k]];
                    const std::string& file = files[first + byKey[k]];
                    const auto stamp =
                        file.empty() ? std::nullopt : platform::RegularFileStamp(file);
                    BattleSummary summary;
                    // A damaged row is read afresh, as a run of the index does.
                    w.found = stamp && reader.find(w.key, w.name, *stamp, detail) &&
                              DecodeSummaryDetail(detail, summary);
                    w.players = std::move(summary.players);
                }
            } catch (const std::exception&) {
                // Those not found yet are read instead.
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            if (piece[i].found) {
                take(first + i, std::move(piece[i].players));
            } else {
                rest.push_back(files[first + i]);
            }
        }
    }
    return rest;
}

BattleIndex::BattleIndex(IndexOptions options) : options_(std::move(options)) {}

BattleIndex::~BattleIndex() {
    cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BattleIndex::start(std::vector<std::string> paths, IndexCallbacks callbacks) {
    if (thread_.joinable()) {
        throw std::logic_error("BattleIndex::start: a run is going; wait() for it first");
    }
    cancelled_ = false;
    outcome_ = IndexOutcome();
    failure_ = nullptr;
    // Shared, so that the run can still be made here should the system
    // make no thread for it.
    auto run = std::make_shared<std::pair<std::vector<std::string>, IndexCallbacks>>(
        std::move(paths), std::move(callbacks));
    thread_ = platform::TryStartThread(
        [this, run] { work(std::move(run->first), std::move(run->second)); },
        options_.threadStarter);
    if (!thread_.joinable()) {
        work(std::move(run->first), std::move(run->second));
    }
}

void BattleIndex::cancel() {
    cancelled_ = true;
}

IndexOutcome BattleIndex::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (failure_) {
        std::exception_ptr failure = std::move(failure_);
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
    return outcome_;
}

IndexOutcome BattleIndex::run(std::vector<std::string> paths, IndexCallbacks callbacks) {
    start(std::move(paths), std::move(callbacks));
    return wait();
}

void BattleIndex::work(std::vector<std::string> paths, IndexCallbacks callbacks) {
    IndexOutcome& outcome = outcome_;
    try {
        // The cache is opened meanwhile.
        Prefetch prefetch(options_);
        const unsigned threads =
            options_.threads > 0 ? options_.threads : platform::UsableProcessorCount();
        // One set of threads for the whole run: the looking at the logs of
        // every piece, and the decoding of what the cache holds.
        platform::ParallelFor pool(threads, options_.threadStarter);

        // Made once the first logs are to go out.
        struct Pipeline {
            CacheSession session;
            ReadQueue queue;
            Delivery delivery;
            Stream stream;
            Pipeline(Prefetched&& prefetched, const IndexOptions& options,
                     const std::atomic<bool>& cancelled, IndexOutcome& outcome,
                     const IndexCallbacks& callbacks, unsigned threads, platform::ParallelFor& pool,
                     RowsAhead* rows)
                : session(std::move(prefetched), outcome.cacheNotice),
                  queue(threads, session.open(), options.withPlayers, options.playerFigures,
                        cancelled, options.threadStarter),
                  delivery(callbacks),
                  stream(options, cancelled, session, queue, delivery, pool, outcome, rows) {}
        };
        // Declared before the rows read ahead, so that their reader is gone
        // when the cache closes: a cache that must give back its log after
        // a full disk can do so only alone.
        std::unique_ptr<Pipeline> pipeline;
        // The rows of the first folder given are read while it is listed.
        std::unique_ptr<RowsAhead> rows;
        std::string firstWanted;
        if (options_.useCache) {
            rows = std::make_unique<RowsAhead>(prefetch.opened(), options_.threadStarter);
            std::error_code ec;
            if (!options_.early && !paths.empty() && !paths.front().empty() &&
                fs::is_directory(platform::FsPath(paths.front()), ec)) {
                firstWanted = AbsoluteKey(paths.front());
                rows->want(firstWanted);
            }
        }
        const auto flow = [&]() -> Pipeline& {
            if (!pipeline) {
                pipeline =
                    std::make_unique<Pipeline>(prefetch.take(), options_, cancelled_, outcome,
                                               callbacks, threads, pool, rows.get());
            }
            return *pipeline;
        };

        // Folders the cache holds nothing of go out as they are listed.
        EarlyFolders early;
        early.early = [&](const std::string& key) {
            CacheSession& session = flow().session;
            bool held = false;
            return !session.open() ||
                   (session.attempt([&] { held = session.cache().holdsFolder(key); }) && !held);
        };
        early.piece = [&](const std::string& key, platform::WalkedFolder&& read) {
            if (read.count == 0) {
                return;
            }
            auto piece = std::make_unique<Piece>();
            piece->key = key;
            piece->walked = read.path;
            piece->listed = true;
            piece->fresh = true;
            piece->logs.resize(read.count);
            std::size_t at = 0;
            for (auto& log : piece->logs) {
                const std::size_t end = read.names.find('\0', at);
                log.name.assign(read.names, at, end - at);
                log.file = platform::JoinPath(read.path, log.name);
                at = end + 1;
            }
            Pipeline& p = flow();
            p.delivery.found(read.count);
            p.stream.add(std::move(piece));
        };
        Found found =
            FindLogs(paths, options_.recursive, cancelled_, options_.early ? &early : nullptr);
        outcome.problems = std::move(found.problems);
        std::size_t logs = 0;
        for (auto& folder : found.folders) {
            folder.sortByName();
            logs += folder.entries.size();
        }
        Pipeline& p = flow();
        p.delivery.found(logs);
        outcome.logs = p.delivery.total();
        p.session.attempt([&] {
            for (auto& [folder, name] : found.gone) {
                p.session.cache().forget(std::move(folder), std::move(name));
            }
        });
        if (rows && p.session.open()) {
            bool first = true;
            for (const auto& folder : found.folders) {
                if (folder.listed && !folder.fresh) {
                    if (!first || folder.key != firstWanted) {
                        rows->want(folder.key);
                    }
                    first = false;
                }
            }
        }
        const std::size_t size = p.stream.pieceSize();
        for (auto& folder : found.folders) {
            if (cancelled_) {
                break;
            }
            // An empty folder too has a piece: its rows in the cache go.
            std::size_t first = 0;
            do {
                const std::size_t count = std::min(size, folder.entries.size() - first);
                p.stream.add(PieceOf(folder, first, count));
                first += count;
            } while (first < folder.entries.size() && !cancelled_);
            folder = Folder(); // its names let go
        }
        p.stream.finish();
        p.queue.wake();
        if (!cancelled_) {
            p.delivery.deliver();
        }
        outcome.cancelled = cancelled_;
        rows.reset();
        p.session.close();
    } catch (...) {
        failure_ = std::current_exception();
        cancelled_ = true;
    }
    if (callbacks.finished && !failure_) {
        try {
            callbacks.finished(outcome);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
}

} // namespace battles
