#include "BattleIndex.h"

#include "SummaryCache.h"
#include "SummaryCodec.h"
#include "logreading/ParseLog.h"
#include "platform/FolderEntries.h"
#include "platform/FileStamp.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace battles {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Summaries go out in batches of this many, or sooner when the last batch
// went out this long ago, so that a viewer fills steadily.
constexpr std::size_t kBatchSize = 128;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

struct Log {
    std::string file; // as named
    std::string key;  // absolute, for the cache
    std::optional<platform::FileStamp> stamp;
    bool cached = false;
    std::size_t job = 0; // place among the logs to read, when not cached
};

struct Found {
    std::vector<Log> logs;
    std::vector<std::string> listedFolders; // keys
    std::vector<std::string> goneKeys;      // files given that are no longer logs
    std::vector<PathProblem> problems;
};

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/' || folder.back() == fs::path::preferred_separator) {
        return folder + name;
    }
    return folder + "/" + name;
}

// The absolute form of `path` with "." parts, doubled and trailing
// separators dropped; ".." stays, since a link before it decides where it
// leads.
std::string AbsoluteKey(const std::string& path) {
    std::error_code ec;
    std::string absolute = fs::absolute(fs::path(path), ec).string();
    if (ec) {
        absolute = path;
    }
    std::string key;
    key.reserve(absolute.size());
    std::size_t i = 0;
    while (i < absolute.size()) {
        std::size_t end = absolute.find('/', i);
        if (end == std::string::npos) {
            end = absolute.size();
        }
        const std::string_view part(absolute.data() + i, end - i);
        if (i == 0 && !part.empty()) {
            key += part; // a drive or a relative start
        } else if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        i = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

template <class OnLog, class OnFolder>
void WalkFolder(const std::string& folder, bool recursive, std::set<std::string>& visited, OnLog onLog,
                OnFolder onFolder, bool top) {
    std::error_code ec;
    const std::string real = fs::canonical(fs::path(folder), ec).string();
    if (!ec && !visited.insert(real).second) {
        return;
    }
    platform::FolderEntries entries;
    try {
        entries = platform::ReadFolderEntries(folder);
    } catch (const std::system_error&) {
        if (top) {
            throw;
        }
        return;
    }
    onFolder(folder);
    for (const auto& name : entries.logs) {
        onLog(folder, name);
    }
    if (recursive) {
        for (const auto& name : entries.folders) {
            WalkFolder(JoinPath(folder, name), true, visited, onLog, onFolder, false);
        }
    }
}

Found FindLogs(const std::vector<std::string>& paths, bool recursive) {
    Found found;
    std::unordered_set<std::string> keys;
    std::set<std::string> visited;
    const auto addLog = [&](std::string file, std::string key) {
        if (keys.insert(key).second) {
            Log log;
            log.file = std::move(file);
            log.key = std::move(key);
            found.logs.push_back(std::move(log));
        }
    };
    for (const auto& path : paths) {
        std::error_code ec;
        const auto status = path.empty() ? fs::file_status(fs::file_type::not_found) : fs::status(path, ec);
        if (fs::is_directory(status)) {
            std::string folderKey;
            try {
                WalkFolder(
                    path, recursive, visited,
                    [&](const std::string& folder, const std::string& name) {
                        addLog(JoinPath(folder, name), JoinPath(folderKey, name));
                    },
                    [&](const std::string& folder) {
                        folderKey = AbsoluteKey(folder);
                        found.listedFolders.push_back(folderKey);
                    },
                    true);
            } catch (const std::system_error& e) {
                found.problems.push_back({path, "cannot read the folder: " + e.code().message()});
            }
        } else if (fs::is_regular_file(status)) {
            addLog(path, AbsoluteKey(path));
        } else {
            const bool exists = fs::exists(status);
            found.problems.push_back({path, exists ? "neither a regular file nor a folder" : "no such file or folder"});
            if (!path.empty()) {
                found.goneKeys.push_back(AbsoluteKey(path));
            }
        }
    }
    return found;
}

// Reads one log and makes its summary and, for the cache, its bytes.
struct Parsed {
    BattleSummary summary;
    std::string head;
    std::string detail;
};

Parsed ParseOne(const Log& log, bool encode, bool withPlayers) {
    const logreading::ParseResult result = logreading::ParseLogFile(log.file);
    Parsed parsed;
    parsed.summary = SummarizeBattle(result.record, result.error);
    if (encode) {
        parsed.head = EncodeSummaryHead(parsed.summary);
        parsed.detail = EncodeSummaryDetail(parsed.summary);
    }
    if (!withPlayers) {
        parsed.summary.players = {};
    }
    return parsed;
}

// The logs to read, taken by worker threads in order and handed back in
// order; at most `window` results wait, so memory stays bounded however
// many logs there are.
class ReadQueue {
public:
    ReadQueue(const std::vector<Log>& logs, std::vector<std::size_t> jobs, unsigned workers, bool encode,
              bool withPlayers, const std::atomic<bool>& cancelled)
        : logs_(logs), jobs_(std::move(jobs)), window_(std::max<std::size_t>(8 * std::size_t{workers}, 32)),
          slots_(window_), encode_(encode), withPlayers_(withPlayers), cancelled_(cancelled) {
        workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs_.size()));
        threads_.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~ReadQueue() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
    }
    ReadQueue(const ReadQueue&) = delete;
    ReadQueue& operator=(const ReadQueue&) = delete;

    // The result of job `job` (the next one due), or none when it is not
    // ready by `deadline`.
    std::optional<Parsed> take(std::size_t job, Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        auto& slot = slots_[job % window_];
        if (!changed_.wait_until(lock, deadline, [&] { return slot.has_value(); })) {
            return std::nullopt;
        }
        std::optional<Parsed> result;
        result.swap(slot);
        ++consumed_;
        lock.unlock();
        changed_.notify_all();
        return result;
    }

    // Wakes workers that wait, after the run was cancelled.
    void wake() { changed_.notify_all(); }

private:
    bool stop() const { return stopping_ || cancelled_.load(std::memory_order_relaxed); }

    void work() {
        for (;;) {
            std::size_t job = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop() || next_ >= jobs_.size() || next_ < consumed_ + window_; });
                if (stop() || next_ >= jobs_.size()) {
                    return;
                }
                job = next_++;
            }
            Parsed parsed = ParseOne(logs_[jobs_[job]], encode_, withPlayers_);
            {
                const std::lock_guard lock(mutex_);
                slots_[job % window_].emplace(std::move(parsed));
            }
            changed_.notify_all();
        }
    }

    const std::vector<Log>& logs_;
    const std::vector<std::size_t> jobs_;
    const std::size_t window_;
    std::vector<std::optional<Parsed>> slots_;
    const bool encode_;
    const bool withPlayers_;
    const std::atomic<bool>& cancelled_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

bool IsDirectChild(std::string_view key, std::string_view folderPrefix) {
    return key.size() > folderPrefix.size() && key.find('/', folderPrefix.size()) == std::string_view::npos;
}

} // namespace

std::string DefaultCacheFile() {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    const std::string xdg = env("XDG_CACHE_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) {
        return JoinPath(JoinPath(xdg, "battlelog"), "battles.sqlite");
    }
    const std::string home = env("HOME");
    if (!home.empty()) {
        return JoinPath(JoinPath(JoinPath(home, ".cache"), "battlelog"), "battles.sqlite");
    }
    const std::string local = env("LOCALAPPDATA");
    if (!local.empty()) {
        return (fs::path(local) / "battlelog" / "battles.sqlite").string();
    }
    return {};
}

std::vector<std::string> LogsInFolder(const std::string& folder, bool recursive) {
    std::vector<std::string> logs;
    std::set<std::string> visited;
    WalkFolder(
        folder, recursive, visited,
        [&](const std::string& in, const std::string& name) { logs.push_back(JoinPath(in, name)); },
        [](const std::string&) {}, true);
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
    thread_ = std::thread([this, paths = std::move(paths), callbacks = std::move(callbacks)]() mutable {
        work(std::move(paths), std::move(callbacks));
    });
}

void BattleIndex::cancel() { cancelled_ = true; }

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
        Found found = FindLogs(paths, options_.recursive);
        outcome.logs = found.logs.size();
        outcome.problems = std::move(found.problems);
        std::vector<Log>& logs = found.logs;

        // The cache, while it serves; any failure ends its use for the run
        // with one line of notice, and the logs are read instead.
        std::unique_ptr<SummaryCache> cache;
        bool writable = true;
        const auto giveUp = [&](const std::exception& e, bool damaged) {
            if (outcome.cacheNotice.empty()) {
                outcome.cacheNotice = "cannot use the cache " + (cache ? cache->file() : options_.cacheFile) + " (" +
                                      e.what() + "); going on without it";
            }
            const std::string file = cache ? cache->file() : std::string();
            cache.reset();
            if (damaged && !file.empty()) {
                SummaryCache::Remove(file); // made anew next time
            }
        };
        const auto guarded = [&](auto&& action) {
            if (!cache) {
                return;
            }
            try {
                action();
            } catch (const sqlite::Error& e) {
                giveUp(e, e.damaged());
            } catch (const std::exception& e) {
                giveUp(e, false);
            }
        };
        if (options_.useCache) {
            const std::string file = options_.cacheFile.empty() ? DefaultCacheFile() : options_.cacheFile;
            if (file.empty()) {
                outcome.cacheNotice = "no folder for the cache (neither XDG_CACHE_HOME nor HOME is set); going on without it";
            } else {
                try {
                    cache = std::make_unique<SummaryCache>(file, outcome.cacheNotice);
                } catch (const std::exception& e) {
                    outcome.cacheNotice = "cannot use the cache " + file + " (" + e.what() + "); going on without it";
                }
            }
        }
        // Writing can fail (a full disk, a lock held too long) while reading
        // still works: then only writing stops.
        const auto guardedWrite = [&](auto&& action) {
            if (!cache || !writable) {
                return;
            }
            try {
                action();
            } catch (const sqlite::Error& e) {
                if (e.damaged()) {
                    giveUp(e, true);
                    return;
                }
                writable = false;
                if (outcome.cacheNotice.empty()) {
                    outcome.cacheNotice =
                        "cannot write to the cache " + cache->file() + " (" + e.what() + "); going on without it";
                }
            } catch (const std::exception& e) {
                giveUp(e, false);
            }
        };

        // Which logs the cache holds as they are now.
        std::vector<std::size_t> jobs;
        guarded([&] { cache->beginReading(); });
        for (std::size_t i = 0; i < logs.size(); ++i) {
            Log& log = logs[i];
            log.stamp = platform::RegularFileStamp(log.file);
            if (log.stamp) {
                guarded([&] { log.cached = cache->has(log.key, *log.stamp); });
            }
            if (!log.cached) {
                log.job = jobs.size();
                jobs.push_back(i);
            }
        }
        // Rows of logs that are gone from a folder just read, or files given
        // that are no longer there, drop out.
        guarded([&] {
            std::vector<std::string> seen;
            seen.reserve(logs.size());
            for (const auto& log : logs) {
                seen.push_back(log.key);
            }
            std::sort(seen.begin(), seen.end());
            for (const auto& folder : found.listedFolders) {
                const std::string prefix = folder.back() == '/' ? folder : folder + "/";
                for (auto& key : cache->keysUnder(prefix)) {
                    if (IsDirectChild(key, prefix) && !std::binary_search(seen.begin(), seen.end(), key)) {
                        cache->forget(std::move(key));
                    }
                }
            }
            for (auto& key : found.goneKeys) {
                cache->forget(std::move(key));
            }
            cache->endReading();
        });

        const std::size_t total = logs.size();
        std::size_t done = 0;
        if (callbacks.progress) {
            callbacks.progress(0, total);
        }
        const unsigned threads = options_.threads > 0 ? options_.threads : platform::UsableProcessors();
        ReadQueue queue(logs, std::move(jobs), threads, cache != nullptr, options_.withPlayers, cancelled_);

        std::vector<BattleSummary> batch;
        auto lastDelivery = Clock::now();
        const auto deliver = [&] {
            if (!batch.empty() && callbacks.batch) {
                callbacks.batch(std::move(batch));
            }
            batch.clear();
            lastDelivery = Clock::now();
            if (callbacks.progress) {
                callbacks.progress(done, total);
            }
        };
        for (std::size_t i = 0; i < logs.size() && !cancelled_; ++i) {
            Log& log = logs[i];
            BattleSummary summary;
            bool ready = false;
            if (log.cached) {
                guarded([&] { ready = cache->load(log.key, *log.stamp, options_.withPlayers, summary); });
                if (ready) {
                    ++outcome.fromCache;
                } else {
                    // Gone from the cache since it was looked at, or damaged:
                    // read here, this once.
                    Parsed parsed = ParseOne(log, cache != nullptr, options_.withPlayers);
                    summary = std::move(parsed.summary);
                    if (log.stamp) {
                        guardedWrite([&] {
                            cache->store(log.key, *log.stamp, std::move(parsed.head), std::move(parsed.detail));
                        });
                    }
                    ready = true;
                }
            } else {
                std::optional<Parsed> parsed;
                while (!parsed && !cancelled_) {
                    parsed = queue.take(log.job, lastDelivery + kBatchInterval);
                    if (!parsed && !batch.empty()) {
                        deliver();
                    } else if (!parsed) {
                        lastDelivery = Clock::now();
                    }
                }
                if (!parsed) {
                    break;
                }
                summary = std::move(parsed->summary);
                if (log.stamp && !parsed->head.empty()) {
                    guardedWrite([&] {
                        cache->store(log.key, *log.stamp, std::move(parsed->head), std::move(parsed->detail));
                    });
                }
                ready = true;
            }
            (void)ready;
            summary.file = log.file;
            summary.order = i;
            if (log.stamp) {
                summary.size = log.stamp->size;
                summary.modified = log.stamp->modified;
            }
            batch.push_back(std::move(summary));
            ++done;
            if (batch.size() >= kBatchSize || Clock::now() - lastDelivery >= kBatchInterval) {
                deliver();
            }
        }
        queue.wake();
        if (!cancelled_) {
            deliver();
        }
        outcome.cancelled = cancelled_;
        guardedWrite([&] { cache->flush(); });
        cache.reset();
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
