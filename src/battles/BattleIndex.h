// The battle index: the summaries of a set of logs, given as files and
// folders, read on worker threads and kept in a cache so that a log is read
// again only when it has changed.
//
// A caller owns a BattleIndex and runs it over paths. Summaries come back in
// batches, folder by folder (in the order the folders were met) and by name
// in byte order within a folder (or, with IndexOptions::early, some folders
// sooner, in their listing's order), through a callback called on the
// index's own thread (never two calls at once); progress likewise. A run
// can be cancelled from any thread. The index never writes a log. Its memory
// stays that of a few thousand logs, and of the names of those found,
// however many there are.
#pragma once

#include "BattleSummary.h"
#include "platform/Processors.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace battles {

struct IndexOptions {
    // Also take the logs of every subfolder, and theirs, of a folder given.
    bool recursive = false;
    // Keep summaries in the cache and take unchanged logs from it.
    bool useCache = true;
    // The cache's file; empty for DefaultCacheFile().
    std::string cacheFile;
    // Deliver every summary with its players and units; without, players
    // stay empty (less memory and, from the cache, less reading).
    bool withPlayers = true;
    // With withPlayers: a summary taken from the cache may come with its
    // units summed by type (unitTotals) and no players, for a caller that
    // needs no more of them (statistics by unit). Logs read afresh still
    // come with their players.
    bool unitTotals = false;
    // Deliver the players even where withPlayers is false, or unitTotals
    // leaves them out: their names, types, stances and figures, without
    // their units (from the cache, only the small rows of a list are read).
    bool playerFigures = false;
    // For a caller that sorts what it gets anyway: the logs of a folder
    // given or met (not one of whose files was also named) that the cache
    // holds nothing of come in the order the folder's listing gives them,
    // a piece at a time while it is still being read, ahead of the other
    // folders, rather than by name once it is read whole; so that the first
    // of even a very large folder come at once. Every log still comes once,
    // with `order` counting up from 0, and the same summary; only the order
    // differs. The total that progress gives then grows as logs are found.
    bool early = false;
    // Threads that read logs; 0 for as many as the processors the process
    // may run on.
    unsigned threads = 0;
    // How the run's threads are made (empty: std::thread). Where the system
    // makes fewer than asked, or none, the run goes on with those it made,
    // down to the thread that called start(), with the same results.
    platform::ThreadStarter threadStarter;
};

// A path given that yields no log: a name where nothing stands, something
// that is neither a folder nor a regular file, or a folder that cannot be
// read. `message` is one short line ("no such file or folder").
struct PathProblem {
    std::string path;
    std::string message;

    bool operator==(const PathProblem&) const = default;
};

struct IndexOutcome {
    // Logs found, and how many of them came from the cache.
    std::size_t logs = 0;
    std::size_t fromCache = 0;
    // The paths that gave no log, in the order given.
    std::vector<PathProblem> problems;
    // Why the cache was rebuilt or done without, in one line; empty when it
    // served (or was not asked for). The results are the same either way.
    std::string cacheNotice;
    // True when cancel() ended the run early: only the logs delivered so far
    // were read.
    bool cancelled = false;
};

struct IndexCallbacks {
    // Receives summaries, folder by folder and by name within each (their
    // `order` counts up from 0 with no gap). A log named twice comes once.
    std::function<void(std::vector<BattleSummary>&& batch)> batch;
    // Logs done so far and in all; first with done 0 once all logs are
    // found (with IndexOptions::early, once the first are: the total then
    // grows up to the last call's), last with done equal to total.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Called once at the end of a run started with start(), after the last
    // batch, on the index's thread.
    std::function<void(const IndexOutcome& outcome)> finished;
    // Optional: summaries taken from the cache, a batch at a time, on the
    // worker thread that decoded them, before the batch goes to `batch`
    // (their `order`, file, size and time set), so that a caller's own
    // costly work on them runs there, beside the index's, rather than after
    // it. Calls come from several threads at once and in no order; what is
    // taken from the summaries here is missing from them in `batch`. Logs
    // read afresh do not come here.
    std::function<void(std::span<BattleSummary> summaries)> decoded;
};

// The cache file of the current user: battles.sqlite in the folder
// "battlelog" of platform::UserCacheFolder() ($XDG_CACHE_HOME or ~/.cache on
// Linux, %LOCALAPPDATA% on Windows); empty when that is not known.
std::string DefaultCacheFile();

// How logs are found in a folder: the regular, visible files whose names
// end in ".log" in any case, as the viewer's file list shows them, in its
// order; then, when `recursive`, those of each visible subfolder in turn
// (a folder met twice through links is read once). Throws
// std::system_error when `folder` cannot be read; a subfolder that cannot
// be read is skipped.
std::vector<std::string> LogsInFolder(const std::string& folder, bool recursive);

// The players, with their units, of logs that a run has just read, from
// the cache alone: for a caller that read only the players' figures of many
// logs and now wants the units of a few of them, at far less cost than a
// run over them. Hands `take` (on the calling thread, in the order given)
// the players of each of `files` whose row the cache holds as the file is
// now, with the file's place among `files`; returns the others (not regular
// files, changed since they were read, not in the cache, or damaged there),
// in the order given, for a run of the index to read as it reads any log.
// Without the cache (options.useCache false, or none that can be read),
// that is all of them. Where the logs are looked for and the threads come
// from `options`, as for a run.
std::vector<std::string>
TakeCachedPlayers(const std::vector<std::string>& files, const IndexOptions& options,
                  const std::function<void(std::size_t, std::vector<PlayerSummary>&&)>& take);

class BattleIndex {
public:
    explicit BattleIndex(IndexOptions options = {});
    // Cancels a run still going and waits for it to end.
    ~BattleIndex();
    BattleIndex(const BattleIndex&) = delete;
    BattleIndex& operator=(const BattleIndex&) = delete;

    // Starts a run over `paths` (files and folders) on the index's own
    // thread and returns at once (where the system makes no thread, the run
    // is made here before start() returns). Throws std::logic_error while a run is
    // going. The callbacks must not throw; one that does ends the run, and
    // wait() throws it on.
    void start(std::vector<std::string> paths, IndexCallbacks callbacks);

    // Asks the run to stop soon; safe from any thread and from the callbacks.
    void cancel();

    // Waits for the run to end and returns its outcome (an empty outcome
    // when none was started).
    IndexOutcome wait();

    // start() and wait() in one.
    IndexOutcome run(std::vector<std::string> paths, IndexCallbacks callbacks);

    const IndexOptions& options() const { return options_; }

private:
    void work(std::vector<std::string> paths, IndexCallbacks callbacks);

    IndexOptions options_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
    IndexOutcome outcome_;
    std::exception_ptr failure_;
};

} // namespace battles
