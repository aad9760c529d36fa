#include "BattleIndex.h"

#include "SummaryCache.h"
#include "SummaryCodec.h"
#include "logreading/ParseLog.h"
#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"
#include "platform/FolderWalk.h"
#include "platform/Processors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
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

// The logs of a run, grouped by the folder they stand in: a folder's rows
// of the cache are read in one pass, by name.
struct Log {
    std::string file; // as named
    std::string name; // the file's own name, its key in its folder
    std::optional<platform::FileStamp> stamp;
    bool cached = false;
    std::size_t job = 0;  // its place among the logs to read, when not cached
    std::size_t row = 0;  // its row among its folder's in the cache, when cached
    bool stamped = false; // looked at while its folder was read
};

struct Folder {
    std::string key;     // absolute
    bool listed = false; // read whole, so that rows of logs gone from it drop out
    std::vector<Log> logs;
};

struct Found {
    std::vector<Folder> folders;
    std::vector<std::pair<std::string, std::string>>
        gone; // (folder, name) of files given that are no logs
    std::vector<PathProblem> problems;
};

// The folder part and the name part of a file's path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The logs of folders are looked at on `threads` threads as their folders
// are read.
Found FindLogs(const std::vector<std::string>& paths, bool recursive, platform::ParallelFor& pool,
               const std::atomic<bool>& cancelled) {
    Found found;
    std::unordered_map<std::string, std::size_t> folderIndex;
    const auto folderOf = [&](const std::string& key) -> Folder& {
        const auto [it, added] = folderIndex.emplace(key, found.folders.size());
        if (added) {
            found.folders.push_back(Folder{key, false, {}});
        }
        return found.folders[it->second];
    };
    const auto addLog = [](Folder& folder, std::string file, std::string name,
                           const std::optional<platform::FileStamp>* stamp) {
        Log log;
        log.file = std::move(file);
        log.name = std::move(name);
        if (stamp != nullptr) {
            log.stamp = *stamp;
            log.stamped = true;
        }
        folder.logs.push_back(std::move(log));
    };
    // One set of folders met, so that two paths given that share a folder
    // read it once.
    platform::SeenFolders seen;
    platform::WalkOptions walk;
    walk.recursive = recursive;
    walk.order = platform::LogOrder::Bytes; // the order the cache is read in
    walk.stamps = true;
    walk.pool = &pool;
    walk.seen = &seen;
    walk.cancelled = &cancelled;
    // A folder's key is its walk's top's with the names below it: the
    // absolute form of a deep folder's whole path costs by its parts.
    std::size_t topLength = 0;
    std::string topKey;
    const auto onFolder = [&](platform::WalkedFolder&& read) {
        std::string_view below = std::string_view(read.path).substr(topLength);
        while (!below.empty() && platform::IsPathSeparator(below.front())) {
            below.remove_prefix(1);
        }
        Folder& folder = folderOf(below.empty() ? topKey : platform::JoinPath(topKey, below));
        folder.listed = true;
        folder.logs.reserve(folder.logs.size() + read.logs.size());
        for (std::size_t i = 0; i < read.logs.size(); ++i) {
            std::string file = platform::JoinPath(read.path, read.logs[i]);
            addLog(folder, std::move(file), std::move(read.logs[i]), &read.stamps[i]);
        }
    };
    const auto onProblem = [&](const platform::WalkProblem& problem) {
        found.problems.push_back(
            {problem.path, "cannot read the folder: " + problem.error.message()});
    };
    for (const auto& path : paths) {
        std::error_code ec;
        const auto status = path.empty() ? fs::file_status(fs::file_type::not_found)
                                         : fs::status(platform::FsPath(path), ec);
        if (fs::is_directory(status)) {
            topLength = path.size();
            topKey = AbsoluteKey(path);
            try {
                platform::WalkFolders(path, walk, onFolder, onProblem);
            } catch (const std::system_error& e) {
                found.problems.push_back({path, "cannot read the folder: " + e.code().message()});
            }
        } else {
            auto [folder, name] = SplitPath(path);
            if (fs::is_regular_file(status)) {
                addLog(folderOf(AbsoluteKey(folder)), path, std::move(name), nullptr);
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
    for (auto& folder : found.folders) {
        const auto byName = [](const Log& a, const Log& b) { return a.name < b.name; };
        if (!std::is_sorted(folder.logs.begin(), folder.logs.end(), byName)) {
            std::stable_sort(folder.logs.begin(), folder.logs.end(), byName);
        }
        folder.logs.erase(std::unique(folder.logs.begin(), folder.logs.end(),
                                      [](const Log& a, const Log& b) { return a.name == b.name; }),
                          folder.logs.end());
    }
    return found;
}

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

// The logs to read, taken by worker threads in order and handed back in
// order; at most `window` results wait, so memory stays bounded however
// many logs there are.
class ReadQueue {
public:
    ReadQueue(std::vector<const Log*> jobs, unsigned workers, bool encode, bool withPlayers,
              bool playerFigures, const std::atomic<bool>& cancelled,
              const platform::ThreadStarter& start)
        : jobs_(std::move(jobs)), window_(std::max<std::size_t>(8 * std::size_t{workers}, 32)),
          slots_(window_), encode_(encode), withPlayers_(withPlayers),
          playerFigures_(playerFigures), cancelled_(cancelled) {
        workers = static_cast<unsigned>(std::min<std::size_t>(std::max(workers, 1U), jobs_.size()));
        threads_.reserve(workers);
        // As many as the system will make; with none, take() reads each log
        // itself.
        for (unsigned w = 0; w < workers; ++w) {
            std::thread worker = platform::TryStartThread([this] { work(); }, start);
            if (!worker.joinable()) {
                break;
            }
            threads_.push_back(std::move(worker));
        }
    }
    ~ReadQueue() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        roomMade_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
    }
    ReadQueue(const ReadQueue&) = delete;
    ReadQueue& operator=(const ReadQueue&) = delete;

    // The result of job `job` (the next one due), or none when it is not
    // ready by `deadline`.
    std::optional<Parsed> take(std::size_t job, Clock::time_point deadline) {
        if (threads_.empty()) {
            return ParseOne(*jobs_[job], encode_, withPlayers_, playerFigures_, &cursor_);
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

private:
    bool stop() const { return stopping_ || cancelled_.load(std::memory_order_relaxed); }

    void work() {
        // The logs come folder by folder: each opened from the last one's folder.
        platform::FolderCursor cursor;
        for (;;) {
            std::size_t job = 0;
            {
                std::unique_lock lock(mutex_);
                roomMade_.wait(lock, [&] {
                    return stop() || next_ >= jobs_.size() || next_ < consumed_ + window_;
                });
                if (stop() || next_ >= jobs_.size()) {
                    return;
                }
                job = next_++;
            }
            Parsed parsed = ParseOne(*jobs_[job], encode_, withPlayers_, playerFigures_, &cursor);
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
    const std::vector<const Log*> jobs_;
    const std::size_t window_;
    std::vector<std::optional<Parsed>> slots_;
    const bool encode_;
    const bool withPlayers_;
    const bool playerFigures_;
    const std::atomic<bool>& cancelled_;
    std::mutex mutex_;
    std::condition_variable resultReady_; // the taker waits here
    std::condition_variable roomMade_;    // workers wait here
    std::size_t waitingFor_ = kNobody;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    platform::FolderCursor cursor_; // of take(), reading without workers
};

// The cache opened, and the rows of the folders given read, on a thread of
// their own while the folders are listed and their logs looked at.
struct Prefetched {
    std::string file;
    std::unique_ptr<SummaryCache> cache;
    std::string notice;
    std::exception_ptr failure; // of a reading, after the cache opened
    std::unordered_map<std::string, SummaryCache::FolderRows> rows; // by folder key
    // For statistics by unit: the folders' unit totals, read beside their rows.
    std::unordered_map<std::string, SummaryCache::FolderUnits> units;
};

class Prefetch {
public:
    Prefetch(const IndexOptions& options, const std::vector<std::string>& paths)
        : start_(options.threadStarter) {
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
        const bool units = options.withPlayers && options.unitTotals;
        thread_ = platform::TryStartThread([this, paths, units] { run(paths, units); }, start_);
        if (!thread_.joinable()) {
            run(paths, units); // here and now, then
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
        return std::move(result_);
    }

private:
    void run(const std::vector<std::string>& paths, bool units) {
        try {
            result_.cache = std::make_unique<SummaryCache>(result_.file, result_.notice);
            result_.cache->setThreadStarter(start_);
        } catch (const std::exception& e) {
            result_.notice =
                "cannot use the cache " + result_.file + " (" + e.what() + "); going on without it";
            return;
        }
        std::vector<std::string> keys;
        for (const auto& path : paths) {
            std::error_code ec;
            if (!path.empty() && fs::is_directory(platform::FsPath(path), ec)) {
                std::string key = AbsoluteKey(path);
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    keys.push_back(std::move(key));
                }
            }
        }
        // The unit totals through a connection of their own, on a thread of
        // their own, once the cache is open.
        std::exception_ptr unitsFailure;
        const auto readUnits = [&] {
            try {
                for (const auto& key : keys) {
                    result_.units.emplace(key, result_.cache->unitsOf(key));
                }
            } catch (...) {
                unitsFailure = std::current_exception();
            }
        };
        std::thread unitsReader;
        const bool unitsWanted = units && !keys.empty();
        if (unitsWanted) {
            unitsReader = platform::TryStartThread(readUnits, start_);
        }
        try {
            for (const auto& key : keys) {
                result_.rows.emplace(key, result_.cache->rowsOf(key));
            }
        } catch (...) {
            result_.failure = std::current_exception();
        }
        if (unitsReader.joinable()) {
            unitsReader.join();
        } else if (unitsWanted) {
            readUnits();
        }
        if (!result_.failure) {
            result_.failure = unitsFailure;
        }
    }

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
    CacheSession(Prefetched& prefetched, std::string& notice)
        : cache_(std::move(prefetched.cache)), file_(prefetched.file), notice_(notice) {
        notice_ = std::move(prefetched.notice);
        if (prefetched.failure) {
            attempt([&] { std::rethrow_exception(prefetched.failure); });
        }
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

// Which logs the cache holds as they are now (Log::cached, Log::row), and
// the rows of each folder read whole, read beforehand or here. Rows of logs
// gone from a folder read whole, and of files given that are no longer
// there, drop out.
std::vector<SummaryCache::FolderRows>
MatchCacheRows(Found& found, std::unordered_map<std::string, SummaryCache::FolderRows>& read,
               CacheSession& session) {
    std::vector<SummaryCache::FolderRows> folderRows(found.folders.size());
    session.attempt([&] {
        SummaryCache& cache = session.cache();
        for (std::size_t f = 0; f < found.folders.size(); ++f) {
            Folder& folder = found.folders[f];
            if (!folder.listed) {
                for (auto& log : folder.logs) {
                    log.cached = log.stamp && cache.stampOf(folder.key, log.name) == log.stamp;
                }
                continue;
            }
            auto& rows = folderRows[f];
            if (const auto it = read.find(folder.key); it != read.end()) {
                rows = std::move(it->second);
                read.erase(it);
            } else {
                rows = cache.rowsOf(folder.key);
            }
            std::size_t entry = 0;
            const std::size_t entries = rows.rows.size();
            for (auto& log : folder.logs) {
                for (; entry < entries && rows.name(entry) < log.name; ++entry) {
                    cache.forget(folder.key, std::string(rows.name(entry)));
                }
                if (entry < entries && rows.name(entry) == log.name) {
                    log.cached = log.stamp && rows.rows[entry].stamp == *log.stamp;
                    log.row = entry;
                    ++entry;
                }
            }
            for (; entry < entries; ++entry) {
                cache.forget(folder.key, std::string(rows.name(entry)));
            }
        }
        for (auto& [folder, name] : found.gone) {
            cache.forget(std::move(folder), std::move(name));
        }
    });
    if (!session.open()) {
        for (auto& folder : found.folders) {
            for (auto& log : folder.logs) {
                log.cached = false;
            }
        }
    }
    return folderRows;
}

// The summaries on their way to the caller: in batches of kBatchSize, or
// sooner when the last went out kBatchInterval ago, with the progress.
class Delivery {
public:
    Delivery(const IndexCallbacks& callbacks, std::size_t total)
        : callbacks_(callbacks), total_(total), last_(Clock::now()) {}

    // The first progress, once all logs are found.
    static void Announce(const IndexCallbacks& callbacks, std::size_t total) {
        if (callbacks.progress) {
            callbacks.progress(0, total);
        }
    }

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
    const std::size_t total_;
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

// The parts of a chunk's rows read, and which of its logs they serve.
struct ChunkParts {
    std::vector<std::string> parts;
    std::vector<char> fromRows;
    bool any = false;
};

// The cached logs of one folder, a chunk at a time: their parts read in
// order (from the unit totals read beforehand or the folder's reader), and
// each log's summary decoded from its head and part.
class FolderDecoder {
public:
    FolderDecoder(Folder& folder, const SummaryCache::FolderRows& rows,
                  const SummaryCache::FolderUnits* units, CacheSession& session,
                  const CachedParts& wanted)
        : folder_(folder), rows_(rows), units_(units), session_(session), wanted_(wanted),
          anyCached_(std::any_of(folder.logs.begin(), folder.logs.end(),
                                 [](const Log& l) { return l.cached; })) {
        if (anyCached_ && folder.listed && wanted.withPart && units_ == nullptr) {
            session.openReader(folder.key, wanted.part);
        }
        // Kept apart from the reader, which a failure may end while the
        // threads decode what it read.
        if (units_ != nullptr) {
            types_ = units_->types;
            known_ = units_->known;
        } else if (session.reader() != nullptr) {
            if (wanted.part == SummaryCache::Part::UnitTotals) {
                types_ = session.reader()->unitTypes();
            }
            known_ = session.reader()->knownTypes();
        }
    }
    ~FolderDecoder() { session_.closeReader(); }
    FolderDecoder(const FolderDecoder&) = delete;
    FolderDecoder& operator=(const FolderDecoder&) = delete;

    // Logs a chunk holds. (Details are large: fewer of them at once.)
    std::size_t chunk() const { return wanted_.details() ? 1024 : 4096; }

    // Reads the parts of the chunk from `first`, in order.
    void readParts(std::size_t first, ChunkParts& into) {
        const std::size_t count = std::min(chunk(), folder_.logs.size() - first);
        into.parts.resize(count);
        into.fromRows.assign(count, 0);
        into.any = false;
        if (!folder_.listed || !anyCached_) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Log& log = folder_.logs[first + i];
            if (!log.cached) {
                continue;
            }
            bool partFound = !wanted_.withPart;
            if (units_ != nullptr) {
                const std::size_t unitRows = units_->rows.size();
                while (unitRow_ < unitRows && units_->name(unitRow_) < log.name) {
                    ++unitRow_;
                }
                partFound = unitRow_ < unitRows && units_->name(unitRow_) == log.name &&
                            units_->rows[unitRow_].stamp == *log.stamp;
                if (partFound) {
                    into.parts[i].assign(units_->totals(unitRow_));
                }
            } else if (SummaryCache::FolderReader* reader = session_.reader()) {
                session_.attempt(
                    [&] { partFound = reader->next(log.name, *log.stamp, into.parts[i]); });
            }
            into.fromRows[i] = partFound ? 1 : 0;
            into.any = into.any || partFound;
        }
    }

    // The summary of log `first + i` from its head and its part read.
    bool decode(std::size_t first, std::size_t i, const ChunkParts& parts,
                BattleSummary& summary) const {
        bool ok = DecodeSummaryHead(rows_.head(folder_.logs[first + i].row), summary,
                                    wanted_.headFigures);
        if (ok && wanted_.withPart) {
            if (wanted_.part == SummaryCache::Part::Details) {
                ok = DecodeSummaryDetail(parts.parts[i], summary);
            } else {
                ok = types_ != nullptr &&
                     DecodeUnitTotals(parts.parts[i], known_, summary.unitTotals.rows);
                summary.unitTotals.types = types_;
            }
        }
        if (!ok) {
            session_.noteDamaged();
        }
        return ok;
    }

private:
    Folder& folder_;
    const SummaryCache::FolderRows& rows_;
    const SummaryCache::FolderUnits* units_;
    CacheSession& session_;
    const CachedParts& wanted_;
    const bool anyCached_;
    std::shared_ptr<const std::vector<std::string>> types_;
    std::vector<bool> known_;
    std::size_t unitRow_ = 0;
};

// A chunk's summaries from the cache, made on the threads a piece at a time
// as batches of their own; a piece whose logs all come from the cache goes
// out as it stands, the others log by log.
struct DecodedChunk {
    static constexpr std::size_t kPiece = 256;
    std::vector<std::vector<BattleSummary>> pieces;
    std::vector<char> whole;

    // Decodes the chunk of `count` logs from `first` on the pool, while the
    // calling thread does `meanwhile()` (the next chunk's parts).
    void decode(platform::ParallelFor& pool, const FolderDecoder& decoder, Folder& folder,
                std::size_t first, std::size_t count, ChunkParts& now, std::size_t firstOrder,
                const std::function<void()>& meanwhile) {
        const std::size_t pieceCount = (count + kPiece - 1) / kPiece;
        pieces.resize(pieceCount);
        whole.assign(pieceCount, 0);
        if (!now.any) {
            meanwhile();
            return;
        }
        pool.runBeside(pieceCount, meanwhile, [&](std::size_t p) {
            const std::size_t from = p * kPiece;
            const std::size_t to = std::min(count, from + kPiece);
            std::vector<BattleSummary>& piece = pieces[p];
            piece.clear();
            piece.reserve(to - from);
            bool all = true;
            for (std::size_t i = from; i < to; ++i) {
                if (now.fromRows[i] == 0) {
                    all = false;
                    continue;
                }
                if (!decoder.decode(first, i, now, piece.emplace_back())) {
                    now.fromRows[i] = 0;
                    all = false;
                }
            }
            if (!all) {
                piece.clear();
                return;
            }
            for (std::size_t i = from; i < to; ++i) {
                Log& log = folder.logs[first + i];
                BattleSummary& summary = piece[i - from];
                summary.file = std::move(log.file);
                summary.order = firstOrder + i;
                summary.size = log.stamp->size;
                summary.modified = log.stamp->modified;
            }
            whole[p] = 1;
        });
    }
};

// The logs of one folder delivered in order: the cached ones decoded a
// chunk at a time on the threads, the others taken from the read queue as
// they are parsed.
class FolderDelivery {
public:
    FolderDelivery(const IndexOptions& options, const std::atomic<bool>& cancelled,
                   CacheSession& session, ReadQueue& queue, Delivery& delivery,
                   platform::ParallelFor& pool, IndexOutcome& outcome)
        : options_(options), wanted_(options), cancelled_(cancelled), session_(session),
          queue_(queue), delivery_(delivery), pool_(pool), outcome_(outcome) {}

    void run(Folder& folder, const SummaryCache::FolderRows& rows,
             const SummaryCache::FolderUnits* units) {
        FolderDecoder decoder(folder, rows, units, session_, wanted_);
        const std::size_t chunk = decoder.chunk();
        if (!folder.logs.empty()) {
            decoder.readParts(0, ahead_[0]);
        }
        std::size_t chunkNumber = 0;
        for (std::size_t first = 0; first < folder.logs.size() && !cancelled_;
             first += chunk, ++chunkNumber) {
            const std::size_t count = std::min(chunk, folder.logs.size() - first);
            ChunkParts& now = ahead_[chunkNumber % 2];
            // The next chunk's parts are read in order here while the
            // threads decode this one's: the decoding and the making of the
            // summaries are most of the work.
            decoded_.decode(pool_, decoder, folder, first, count, now, delivery_.done(), [&] {
                if (first + chunk < folder.logs.size()) {
                    decoder.readParts(first + chunk, ahead_[(chunkNumber + 1) % 2]);
                }
            });
            deliverChunk(folder, decoder, first, count, now);
        }
    }

private:
    void deliverChunk(Folder& folder, const FolderDecoder& decoder, std::size_t first,
                      std::size_t count, const ChunkParts& now) {
        constexpr std::size_t kPiece = DecodedChunk::kPiece;
        for (std::size_t p = 0; p < decoded_.pieces.size() && !cancelled_; ++p) {
            const std::size_t from = p * kPiece;
            const std::size_t to = std::min(count, from + kPiece);
            if (decoded_.whole[p] != 0) {
                outcome_.fromCache += to - from;
                delivery_.addBatch(decoded_.pieces[p]);
                continue;
            }
            for (std::size_t i = from; i < to && !cancelled_; ++i) {
                std::optional<BattleSummary> summary = take(folder, decoder, first, i, now);
                if (!summary) {
                    break;
                }
                Log& log = folder.logs[first + i];
                summary->file = std::move(log.file);
                if (log.stamp) {
                    summary->size = log.stamp->size;
                    summary->modified = log.stamp->modified;
                }
                delivery_.add(std::move(*summary));
            }
        }
    }

    // The summary of log `first + i`: from the cache, or read; none when
    // the run was cancelled while it was awaited.
    std::optional<BattleSummary> take(Folder& folder, const FolderDecoder& decoder,
                                      std::size_t first, std::size_t i, const ChunkParts& now) {
        const Log& log = folder.logs[first + i];
        if (!log.cached) {
            return fromQueue(folder, log);
        }
        BattleSummary summary;
        bool ready = false;
        if (folder.listed) {
            // Decoded once already, when its piece was; a piece with a log
            // to read goes log by log.
            ready = now.fromRows[i] != 0 && decoder.decode(first, i, now, summary);
        } else {
            session_.attempt([&] {
                ready = session_.cache().load(folder.key, log.name, *log.stamp,
                                              options_.withPlayers, summary);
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
            session_.store(folder.key, log, parsed);
        }
        return summary;
    }

    std::optional<BattleSummary> fromQueue(const Folder& folder, const Log& log) {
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
            session_.store(folder.key, log, *parsed);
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
    ChunkParts ahead_[2];
    DecodedChunk decoded_;
};

// Looks at the files given by name; a folder's logs were looked at as it
// was read.
void StampNamedFiles(Found& found, platform::ParallelFor& pool) {
    std::vector<Log*> unstamped;
    for (auto& folder : found.folders) {
        for (auto& log : folder.logs) {
            if (!log.stamped) {
                unstamped.push_back(&log);
            }
        }
    }
    pool.run(
        unstamped.size(),
        [&](std::size_t i) {
            unstamped[i]->stamp = platform::RegularFileStamp(unstamped[i]->file);
        },
        64);
}

// The logs the cache does not hold, in the order they are delivered, each
// given its place among them (Log::job).
std::vector<const Log*> LogsToRead(Found& found) {
    std::vector<const Log*> jobs;
    for (auto& folder : found.folders) {
        for (auto& log : folder.logs) {
            if (!log.cached) {
                log.job = jobs.size();
                jobs.push_back(&log);
            }
        }
    }
    return jobs;
}

std::size_t CountLogs(const Found& found) {
    std::size_t logs = 0;
    for (const auto& folder : found.folders) {
        logs += folder.logs.size();
    }
    return logs;
}

// A folder's unit totals read beforehand, which serve in place of a reader
// for statistics by unit; none when there are none.
const SummaryCache::FolderUnits* UnitsReadBefore(const Folder& folder, const Prefetched& prefetched,
                                                 const CacheSession& session,
                                                 const CachedParts& wanted) {
    if (!folder.listed || !wanted.unitTotals() || !session.open()) {
        return nullptr;
    }
    const auto it = prefetched.units.find(folder.key);
    return it != prefetched.units.end() ? &it->second : nullptr;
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
        // The cache is opened and the given folders' rows read meanwhile.
        Prefetch prefetch(options_, paths);
        const unsigned threads =
            options_.threads > 0 ? options_.threads : platform::UsableProcessorCount();
        // One set of threads for the whole run: the looking at the logs of
        // every folder met, and the decoding of what the cache holds.
        platform::ParallelFor pool(threads, options_.threadStarter);

        Found found = FindLogs(paths, options_.recursive, pool, cancelled_);
        outcome.problems = std::move(found.problems);
        outcome.logs = CountLogs(found);
        StampNamedFiles(found, pool);

        Prefetched prefetched = prefetch.take();
        CacheSession session(prefetched, outcome.cacheNotice);
        const std::vector<SummaryCache::FolderRows> folderRows =
            MatchCacheRows(found, prefetched.rows, session);

        Delivery::Announce(callbacks, outcome.logs);
        ReadQueue queue(LogsToRead(found), threads, session.open(), options_.withPlayers,
                        options_.playerFigures, cancelled_, options_.threadStarter);
        Delivery delivery(callbacks, outcome.logs);
        FolderDelivery folders(options_, cancelled_, session, queue, delivery, pool, outcome);
        const CachedParts wanted(options_);
        for (std::size_t f = 0; f < found.folders.size() && !cancelled_; ++f) {
            Folder& folder = found.folders[f];
            folders.run(folder, folderRows[f],
                        UnitsReadBefore(folder, prefetched, session, wanted));
        }
        queue.wake();
        if (!cancelled_) {
            delivery.deliver();
        }
        outcome.cancelled = cancelled_;
        session.close();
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
