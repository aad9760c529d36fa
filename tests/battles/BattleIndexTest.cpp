// The index over real files: which logs it takes, the cache's reuse and
// change detection, and that a cache that fails never changes a result.
#include "battles/BattleIndex.h"

#include "IndexRun.h"
#include "LimitedThreads.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "battles/Statistics.h"
#include "battles/SummaryCache.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace battles {
namespace {

namespace fs = std::filesystem;

// Runs the battle index over logs written into a temporary folder and compares the summaries,
// their order, the count taken from the cache and the problems reported. The usual pattern is a
// first run that fills the cache, then a change to a log, a cached row or the threads allowed,
// then a second run set against one that reads without the cache. The fixture's helpers write the
// logs and make the options, and some tests open the cache file directly to damage a row or list
// what it holds. Tests with their own callbacks collect what is delivered and check it once the
// run has ended.
std::vector<std::string> Files(const IndexRun& run) {
    std::vector<std::string> files;
    for (const auto& b : run.battles) {
        files.push_back(fs::path(b.file).filename().string());
    }
    return files;
}

// Only the map and the first player's kills differ from the builder's log. Values of equal length
// give texts of equal size, as "Old" with "4" and "New" with "5" do, which the test of changed
// logs relies on.
std::string LogOn(const std::string& map, const std::string& killed = "4") {
    testlog::Log log;
    log.mapName = map;
    log.players[0].enemyKilled = killed;
    return testlog::Text(log);
}

// Gives each test a folder of its own with the logs in "logs" and the cache in "cache" beside it,
// so that a run over the logs does not meet the cache file.
class BattleIndexTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_.path() / "logs");
        // Only the path is set. Neither the file nor its folder exists yet, so the first run that
        // uses the cache starts from nothing; a test that needs the folder earlier makes it
        // itself.
        cacheFile_ = temp_ / "cache/battles.sqlite";
    }

    // `name` may lead into a subfolder, which the tests make beforehand. The path returned is the
    // one the summaries are expected to carry in `file`.
    std::string log(const std::string& name, const std::string& bytes) {
        return temp_.write("logs/" + name, bytes);
    }
    std::string logs() const { return temp_ / "logs"; }

    // With `useCache` false the logs themselves are read, which gives the tests their reference to
    // compare cached results with.
    IndexOptions options(bool useCache = true) const {
        IndexOptions o;
        o.useCache = useCache;
        o.cacheFile = cacheFile_;
        o.threads = 3;
        return o;
    }

    // A file's modification time moved on, as an editor saving it would.
    static void Touch(const std::string& file, int seconds) {
        // Moved relative to the file's present time, not set to the clock's: a file rewritten
        // within the clock's resolution could otherwise keep the time the cache already knows.
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
    }

    testsupport::TempDir temp_;
    std::string cacheFile_;
};

TEST_F(BattleIndexTest, TakesVisibleLogFilesOfAFolderAndSubfoldersOnRequest) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    log("a.log", LogOn("A"));
    log("B.LOG", LogOn("B"));
    log(".hidden.log", LogOn("H"));
    log("notes.txt", "not a log");
    fs::create_directories(temp_.path() / "logs/sub");
    fs::create_directories(temp_.path() / "logs/.secret");
    log("sub/c.log", LogOn("C"));
    log(".secret/d.log", LogOn("D"));
    // The link leads from "sub" back to the folder above it. Were it followed, a.log and B.LOG
    // would come again through "sub/loop", and the walk would go round.
    fs::create_directory_symlink(temp_.path() / "logs", temp_.path() / "logs/sub/loop");

    IndexRun flat = RunIndex({logs()}, options(false));
    auto names = Files(flat);
    // Sorted by bytes, so the capital in "B.LOG" comes before "a.log". That it is listed at all
    // shows that the ending is matched in either case.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.LOG", "a.log"}));

    IndexRun deep = RunIndex({logs()}, [&] {
        auto o = options(false);
        o.recursive = true;
        return o;
    }());
    names = Files(deep);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.LOG", "a.log", "c.log"}));
    for (std::size_t i = 0; i < deep.battles.size(); ++i) {
        // `order` must equal the place of delivery, so that a caller can use it as an index.
        EXPECT_EQ(deep.battles[i].order, i);
        EXPECT_TRUE(deep.battles[i].valid) << deep.battles[i].file << ": " << deep.battles[i].error;
    }
    // rfind from position 0 can match only at the start, so this asks whether the path begins with
    // the folder as it was given.
    EXPECT_EQ(deep.battles[0].file.rfind(logs() + "/", 0), 0U) << "named from the folder given";
#endif
}

#ifndef _WIN32
// Makes `levels` folders named `name`, each inside the last, below `top`,
// through descriptors (their paths may be too long for the system), with
// the log `bytes` at the bottom; returns the log's path.
std::string LogAtTheEndOfAChain(const std::string& top, const std::string& name, int levels,
                                const std::string& bytes) {
    // Each step is taken relative to an open folder, so that the system sees one short name at a
    // time and its limit on whole paths does not apply.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = top;
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0700);
        // The next folder is opened before the last is closed, so one descriptor is carried down
        // the chain. A failure gives -1, which ends the loop and leads to the throw below.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    const int file = fd < 0 ? -1 : ::openat(fd, "deep.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // A short write counts as a failure too: half a log would make the test fail later for a
    // reason hard to see.
    const bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) ==
                                          static_cast<ssize_t>(bytes.size());
    ::close(file);
    ::close(fd);
    if (!written) {
        throw std::runtime_error("cannot write a log at the end of a chain of folders");
    }
    return path + "/deep.log";
}
#endif

TEST_F(BattleIndexTest, SubfoldersBeyondTheLongestPathAreReadAndLinksOutOfTheTreeAreNot) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    log("a.log", LogOn("A"));
    // Each level adds a slash and 200 letters, so 25 levels add 25 * 201 = 5025 characters. That
    // is beyond Linux's limit of 4096 for a path, while each name stays below the 255 allowed for
    // one.
    const std::string deep = LogAtTheEndOfAChain(logs(), std::string(200, 'd'), 25, LogOn("Deep"));
    ASSERT_GT(deep.size(), 5000U);
    // A Wine prefix inside: its "z:" leads to the whole disk.
    fs::create_directories(temp_.path() / "logs/prefix/dosdevices");
    fs::create_directory_symlink("/", temp_.path() / "logs/prefix/dosdevices/z:");
    // Taken from "dosdevices", three steps up is the temporary folder that holds "logs". Following
    // this link would come back to the same logs, where "z:" would leave the tree altogether.
    fs::create_directory_symlink("../../..", temp_.path() / "logs/prefix/dosdevices/up");
    auto o = options(true);
    o.recursive = true;
    // The first round finds the cache empty and reads both logs; the second takes both from it. So
    // a path too long for the system must work as the cache's key as well.
    for (const std::size_t fromCache : {0U, 2U}) {
        IndexRun run = RunIndex({logs()}, o);
        ASSERT_EQ(Files(run), (std::vector<std::string>{"a.log", "deep.log"}));
        EXPECT_EQ(run.battles[1].file, deep);
        EXPECT_TRUE(run.battles[1].valid) << run.battles[1].error;
        EXPECT_EQ(run.battles[1].map, "Deep");
        EXPECT_TRUE(run.outcome.problems.empty());
        EXPECT_EQ(run.outcome.fromCache, fromCache);
    }
    if (::geteuid() != 0) { // root reads every folder
        const fs::path locked = temp_.path() / "logs/locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::none);
        IndexRun run = RunIndex({logs()}, o);
        // Given back before the checks, so that the folder can be opened again and cleared away
        // whatever they find.
        fs::permissions(locked, fs::perms::owner_all);
        // A folder that cannot be read costs only its own logs: the others still come, and the
        // folder is named once among the problems.
        EXPECT_EQ(Files(run), (std::vector<std::string>{"a.log", "deep.log"}));
        EXPECT_EQ(run.outcome.problems,
                  (std::vector<PathProblem>{
                      {locked.string(), "cannot read the folder: Permission denied"}}));
    }
#endif
}

TEST_F(BattleIndexTest, ReportsPathsThatGiveNoLogAndReadsEachLogOnce) {
    const std::string b = log("b.log", LogOn("B"));
    const std::string a = log("a.txt", LogOn("A")); // a file given is read whatever its name
    // b.log is given first and last but comes once, and a.txt comes before it although it was
    // given later. The missing path is reported as it was given and does not stop the run.
    IndexRun run = RunIndex({b, temp_ / "missing", a, b}, options(false));
    // By folder, then by name.
    EXPECT_EQ(Files(run), (std::vector<std::string>{"a.txt", "b.log"}));
    EXPECT_EQ(run.outcome.problems,
              (std::vector<PathProblem>{{temp_ / "missing", "no such file or folder"}}));
}

TEST_F(BattleIndexTest, SecondRunTakesEverySummaryFromTheCache) {
    for (int i = 0; i < 20; ++i) {
        log("battle-" + std::to_string(i) + ".log", LogOn("Map " + std::to_string(i)));
    }
    // A heading with no battle after it. Its summary is invalid but is cached with its error like
    // the rest, which is why the second run counts 20 + 1 = 21 from the cache.
    log("broken.log", "Medieval: Total War - Battle Log\r\n");

    const IndexRun first = RunIndex({logs()}, options());
    EXPECT_EQ(first.outcome.fromCache, 0U);
    EXPECT_EQ(first.outcome.cacheNotice, "");
    const IndexRun second = RunIndex({logs()}, options());
    EXPECT_EQ(second.outcome.fromCache, 21U);
    EXPECT_EQ(second.battles, first.battles);
    // Compared with a run that reads the logs themselves, since two runs through the cache could
    // agree on the same wrong summary.
    const IndexRun uncached = RunIndex({logs()}, options(false));
    EXPECT_EQ(uncached.battles, first.battles);

    const auto broken = std::find_if(second.battles.begin(), second.battles.end(),
                                     [](const auto& b) { return b.file.ends_with("broken.log"); });
    ASSERT_NE(broken, second.battles.end());
    EXPECT_FALSE(broken->valid);
    EXPECT_FALSE(broken->error.empty());
}

// Cached logs go out many at a time; one log changed or one row damaged
// among them must still leave every summary whole and in its place, with
// and without the players, and with units summed by type.
TEST_F(BattleIndexTest, ManyCachedLogsWithAFewReadAgainComeWholeAndInOrder) {
    std::vector<std::string> files;
    for (int i = 0; i < 1100; ++i) {
        char name[32];
        // Padded to four digits so that the order by name is the order by number: files[i] is then
        // expected at place i.
        std::snprintf(name, sizeof name, "battle-%04d.log", i);
        files.push_back(log(name, LogOn("Map " + std::to_string(i), std::to_string(i % 9))));
    }
    RunIndex({logs()}, options());
    // Sums all battles by unit type, so that runs can be compared whether their summaries carry
    // the players' units or ready totals.
    const auto byUnit = [](const IndexRun& run) {
        StatsTally tally(StatsBy::Unit);
        for (const auto& b : run.battles) {
            tally.add(b);
        }
        return tally.result();
    };
    // What the caller wants of each battle: the summary alone, the players, the totals by unit, or
    // the players' figures without units.
    enum class Asked { Heads, Players, UnitTotals, Figures };
    // The log is changed and the row damaged anew in each round, because the round before has read
    // both again and stored them well.
    for (const Asked asked : {Asked::Heads, Asked::Players, Asked::UnitTotals, Asked::Figures}) {
        std::ofstream(files[100], std::ios::binary | std::ios::app) << "\r\n";
        Touch(files[100], 5);
        {
            std::string notice;
            SummaryCache cache(cacheFile_, notice);
            // Stored with the file's present stamp, so the row looks up to date and only decoding
            // its bytes can show that it is damaged. The block closes this cache before the runs
            // open it.
            cache.store(fs::absolute(logs()).string(), "battle-1050.log",
                        *platform::RegularFileStamp(files[1050]), "\x07garbage", "");
            cache.flush();
        }
        IndexOptions cached = options();
        cached.withPlayers = asked == Asked::Players || asked == Asked::UnitTotals;
        cached.unitTotals = asked == Asked::UnitTotals;
        cached.playerFigures = asked == Asked::Figures;
        IndexOptions uncached = cached;
        uncached.useCache = false;
        const IndexRun run = RunIndex({logs()}, cached);
        const IndexRun fresh = RunIndex({logs()}, uncached);
        // 1100 logs less the changed one and the one whose row was damaged.
        EXPECT_EQ(run.outcome.fromCache, 1098U);
        // Rows from the cache bring totals in place of players, while logs read afresh may bring
        // the players, so whole summaries cannot be compared here. The sums and the order of the
        // files must still agree.
        if (asked == Asked::UnitTotals) {
            EXPECT_EQ(byUnit(run), byUnit(fresh));
            EXPECT_EQ(Files(run), Files(fresh));
        } else {
            EXPECT_EQ(run.battles, fresh.battles);
        }
        if (asked == Asked::Figures) {
            // Figures bring each player's own values, such as the type, but leave the list of
            // units empty.
            ASSERT_EQ(run.battles.at(0).players.size(), 2U);
            EXPECT_EQ(run.battles.at(0).players.at(0).type, "Human");
            EXPECT_TRUE(run.battles.at(0).players.at(0).units.empty());
        }
        for (std::size_t i = 0; i < run.battles.size(); ++i) {
            // ASSERT ends at the first summary out of place; otherwise one shift could print a
            // thousand failures.
            ASSERT_EQ(run.battles[i].order, i);
        }
    }
}

// A caller's own work on the summaries of cached logs runs where they are
// decoded, before their batch is delivered: each once, with its order and
// file's name and stamp already set; what it changes is what the batch
// brings. Logs read afresh (and their batch's neighbours, taken one by one)
// do not pass there.
TEST_F(BattleIndexTest, SummariesFromTheCacheAreShownToTheCallerWhereTheyAreDecoded) {
    std::vector<std::string> files;
    for (int i = 0; i < 1100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "battle-%04d.log", i);
        files.push_back(log(name, LogOn("Map " + std::to_string(i))));
    }
    IndexOptions cached = options();
    cached.withPlayers = true;
    cached.unitTotals = true;
    cached.playerFigures = true;
    RunIndex({logs()}, cached);
    // One log in the middle is made stale, so that its batch must be taken apart while the others
    // are decoded whole.
    std::ofstream(files[700], std::ios::binary | std::ios::app) << "\r\n";
    Touch(files[700], 5);

    std::mutex lock;
    std::vector<std::size_t> seen;
    bool stamped = true;
    std::vector<BattleSummary> delivered;
    IndexCallbacks callbacks;
    callbacks.decoded = [&](std::span<BattleSummary> batch) {
        // Decoding may go on in several threads at once, so the lock guards both `seen` and
        // `stamped`.
        const std::lock_guard<std::mutex> hold(lock);
        for (BattleSummary& summary : batch) {
            seen.push_back(summary.order);
            stamped = stamped && !summary.file.empty() && summary.size > 0;
            // Marks the summary itself. The mark found on delivery proves that the batch brings
            // this very object's changes and not a second decoding.
            summary.map = "seen " + summary.map;
        }
    };
    // Takes no lock, as it counts on batches being handed over one at a time and in order.
    callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
        for (BattleSummary& summary : batch) {
            delivered.push_back(std::move(summary));
        }
    };
    BattleIndex index(cached);
    const IndexOutcome outcome = index.run({logs()}, std::move(callbacks));
    EXPECT_EQ(outcome.fromCache, 1099U);
    EXPECT_TRUE(stamped);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "seen twice";
    // At most 256 logs, one batch around the changed log, may go past the callback, so at least
    // 844 must have been seen. The changed log itself is not among them, hence fewer than 1100.
    EXPECT_GE(seen.size(), 1100U - 256U);
    EXPECT_LT(seen.size(), 1100U);
    ASSERT_EQ(delivered.size(), 1100U);
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        ASSERT_EQ(delivered[i].order, i);
        const bool marked = delivered[i].map.starts_with("seen ");
        // Checked both ways: a log that was seen must carry the mark, and one that was not must
        // come without it. `seen` was sorted above, as the binary search needs.
        EXPECT_EQ(marked, std::binary_search(seen.begin(), seen.end(), i)) << i;
        EXPECT_TRUE(delivered[i].map.ends_with("Map " + std::to_string(i))) << i;
    }
    EXPECT_FALSE(delivered[700].map.starts_with("seen "));
}

// Taken early, a folder the cache holds nothing of comes while it is still
// being listed, in its listing's order, its first pieces at least (the
// rest of a large one by name, as the cache stores it best); a folder the
// cache holds, and one of whose logs is also named, come by name as ever.
// Every log comes once, with the same summary.
TEST_F(BattleIndexTest, EarlyDeliveryBeginsBeforeTheListingEndsWithTheSameSummaries) {
    constexpr std::size_t kLogs = 2600; // more than two pieces of a listing
    fs::create_directories(temp_.path() / "logs/big");
    fs::create_directories(temp_.path() / "logs/small");
    for (std::size_t i = 0; i < kLogs; ++i) {
        log("big/" + std::to_string(i) + ".log", LogOn("Map " + std::to_string(i % 5)));
    }
    // This log is both named by itself and found in its folder, which keeps the small folder from
    // being taken early and must not make the log come twice.
    const std::string named = log("small/a.log", LogOn("A"));
    log("small/b.log", LogOn("B"));
    const std::string big = temp_ / "logs/big";
    const std::string small = temp_ / "logs/small";
    // Returns the battles with each progress report, and checks for every kind of run that the
    // orders count up without a gap and that the last report has all logs done, as in (2602,
    // 2602).
    const auto run = [&](const std::vector<std::string>& paths, bool early, bool useCache) {
        IndexOptions o = options(useCache);
        o.early = early;
        IndexRun result;
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        BattleIndex index(o);
        IndexCallbacks callbacks;
        callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
            for (auto& b : batch) {
                result.battles.push_back(std::move(b));
            }
        };
        callbacks.progress = [&](std::size_t done, std::size_t total) {
            progress.emplace_back(done, total);
        };
        result.outcome = index.run(paths, std::move(callbacks));
        for (std::size_t i = 0; i < result.battles.size(); ++i) {
            EXPECT_EQ(result.battles[i].order, i);
        }
        EXPECT_EQ(progress.back(), std::make_pair(result.battles.size(), result.battles.size()));
        return std::make_pair(result, progress);
    };
    // Early delivery changes the sequence and with it each `order`. Sorting by file and clearing
    // `order` leaves only what must be the same in both runs.
    const auto byFile = [](std::vector<BattleSummary> battles) {
        std::sort(battles.begin(), battles.end(),
                  [](const BattleSummary& a, const BattleSummary& b) { return a.file < b.file; });
        for (auto& b : battles) {
            b.order = 0;
        }
        return battles;
    };
    const std::vector<std::string> paths = {big, named, small};
    // The reference: neither early nor cached, so the cache is still empty for the early run after
    // it. 2600 logs and the two small ones make 2602, with a.log counted once.
    const IndexRun inOrder = run(paths, false, false).first;
    ASSERT_EQ(inOrder.battles.size(), kLogs + 2);

    const auto [early, progress] = run(paths, true, true);
    EXPECT_EQ(progress.front().first, 0U);
    EXPECT_LT(progress.front().second, kLogs) << "the first came before the listing ended";
    // Compared with == inside EXPECT_TRUE, so that a difference does not print thousands of
    // summaries.
    EXPECT_TRUE(byFile(early.battles) == byFile(inOrder.battles));
    EXPECT_EQ(early.outcome.logs, kLogs + 2);
    EXPECT_EQ(early.outcome.fromCache, 0U);
    const std::vector<std::string> files = Files(early);
    // Only the last 500 of the large folder, places 2100 to 2599, are checked for order by name;
    // the first pieces come as the system lists them.
    EXPECT_TRUE(std::is_sorted(files.begin() + kLogs - 500, files.begin() + kLogs))
        << "the rest of a large folder comes by name";
    // The folder a log was named of comes by name, after the early one.
    EXPECT_EQ(Files(early)[kLogs], "a.log");
    EXPECT_EQ(Files(early)[kLogs + 1], "b.log");

    // Now that the cache holds them, the same order as without taking early.
    const IndexRun again = run(paths, true, true).first;
    EXPECT_TRUE(again.battles == inOrder.battles);
    EXPECT_EQ(again.outcome.fromCache, kLogs + 2);
}

TEST_F(BattleIndexTest, ReadsAgainOnlyWhatChangedAndDropsWhatWentAway) {
    const std::string same = log("same.log", LogOn("Same"));
    const std::string edited = log("edited.log", LogOn("Old", "4"));
    const std::string gone = log("gone.log", LogOn("Gone"));
    RunIndex({logs()}, options());

    // The same size, so only the modification time tells.
    std::ofstream(edited, std::ios::binary | std::ios::trunc) << LogOn("New", "5");
    // "New" and "5" are as long as "Old" and "4", so without this step the file could look
    // unchanged and the old summary would be kept.
    Touch(edited, 5);
    fs::remove(gone);
    log("added.log", LogOn("Added"));

    const IndexRun run = RunIndex({logs()}, options());
    // Only same.log is still valid in the cache: edited.log has another time and added.log has no
    // row yet.
    EXPECT_EQ(run.outcome.fromCache, 1U);
    auto names = Files(run);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"added.log", "edited.log", "same.log"}));
    for (const auto& b : run.battles) {
        if (b.file == edited) {
            EXPECT_EQ(b.map, "New");
            EXPECT_EQ(b.players.at(0).enemyKilled, 5);
        }
    }

    std::string notice;
    SummaryCache cache(cacheFile_, notice);
    std::vector<std::string> rows;
    // Rows are kept under the folder's absolute path. They are compared unsorted, so they must
    // come by name, with one row for edited.log and none left for gone.log.
    for (const auto& entry : cache.entriesOf(fs::absolute(logs()).string())) {
        rows.push_back(entry.name);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"added.log", "edited.log", "same.log"}));
}

TEST_F(BattleIndexTest, UnitTotalsFromTheCacheCountAsThePlayersUnitsDid) {
    for (const char* name : {"1v1.log", "2v2.log", "4v4.log"}) {
        fs::copy_file(fs::path(SAMPLES_DIR) / name, fs::path(logs()) / name);
    }
    IndexOptions totals = options();
    totals.unitTotals = true;
    const IndexRun fresh = RunIndex({logs()}, totals);
    const IndexRun cached = RunIndex({logs()}, totals);
    EXPECT_EQ(cached.outcome.fromCache, 3U);
    ASSERT_EQ(cached.battles.size(), 3U);
    for (const auto& b : cached.battles) {
        // From the cache the units come summed, and the players are left out altogether. Equal
        // sums below show that nothing was lost by it.
        EXPECT_TRUE(b.players.empty());
        EXPECT_FALSE(b.unitTotals.rows.empty());
    }
    const auto byUnit = [](const IndexRun& run) {
        StatsTally tally(StatsBy::Unit);
        for (const auto& b : run.battles) {
            tally.add(b);
        }
        return tally.result();
    };
    // Guards the comparison after it, which two empty results would also pass.
    EXPECT_FALSE(byUnit(fresh).units.empty());
    EXPECT_EQ(byUnit(cached), byUnit(fresh));
    // A subfolder's totals are read as its turn comes, not with the
    // folders given.
    IndexOptions deep = totals;
    deep.recursive = true;
    // Started one folder higher, yet all three come from the cache: rows belong to the folder a
    // log lies in, whichever folder the run was given.
    const IndexRun below = RunIndex({temp_.path().string()}, deep);
    EXPECT_EQ(below.outcome.fromCache, 3U);
    EXPECT_EQ(byUnit(below), byUnit(fresh));
    // Asked for players, the same cache gives them back whole.
    EXPECT_EQ(RunIndex({logs()}, options()).battles, fresh.battles);
    // And with the players' figures, these beside the totals, as a window
    // that shows both asks.
    IndexOptions both = totals;
    both.playerFigures = true;
    const IndexRun figures = RunIndex({logs()}, both);
    EXPECT_EQ(figures.outcome.fromCache, 3U);
    EXPECT_EQ(byUnit(figures), byUnit(fresh));
    ASSERT_EQ(figures.battles.size(), fresh.battles.size());
    for (std::size_t i = 0; i < figures.battles.size(); ++i) {
        ASSERT_EQ(figures.battles[i].players.size(), fresh.battles[i].players.size());
        for (std::size_t p = 0; p < figures.battles[i].players.size(); ++p) {
            // The expected player is the freshly read one without units, so every other value has
            // to match exactly.
            PlayerSummary expected = fresh.battles[i].players[p];
            expected.units.clear();
            EXPECT_EQ(figures.battles[i].players[p], expected);
        }
    }
}

TEST_F(BattleIndexTest, DamagedCacheFileIsMadeAnew) {
    log("a.log", LogOn("A"));
    log("b.log", LogOn("B"));
    fs::create_directories(fs::path(cacheFile_).parent_path());
    // 8192 bytes of text are no SQLite database, so opening the cache must fail in a way the index
    // can mend.
    std::ofstream(cacheFile_, std::ios::binary) << std::string(8192, 'x');

    const IndexRun run = RunIndex({logs()}, options());
    EXPECT_NE(run.outcome.cacheNotice.find("damaged"), std::string::npos)
        << run.outcome.cacheNotice;
    // The comparison run does not use the cache, so the two logs the next run finds there were
    // stored by the run that met the damage.
    EXPECT_EQ(run.battles, RunIndex({logs()}, options(false)).battles);
    const IndexRun again = RunIndex({logs()}, options());
    EXPECT_EQ(again.outcome.cacheNotice, "");
    EXPECT_EQ(again.outcome.fromCache, 2U);
}

TEST_F(BattleIndexTest, DamagedRowIsReadFromTheLogInstead) {
    const std::string a = log("a.log", LogOn("A"));
    RunIndex({logs()}, options());
    {
        std::string notice;
        SummaryCache cache(cacheFile_, notice);
        const auto stamp = platform::RegularFileStamp(a);
        ASSERT_TRUE(stamp);
        // The stamp is the log's true one, so the row passes as current and the bad bytes are met
        // only on decoding. The log must then be read as if there were no row.
        cache.store(fs::absolute(logs()).string(), "a.log", *stamp, "\x07garbage", "");
        cache.flush();
    }
    const IndexRun run = RunIndex({logs()}, options());
    ASSERT_EQ(run.battles.size(), 1U);
    EXPECT_EQ(run.battles[0].map, "A");
    EXPECT_EQ(run.battles, RunIndex({logs()}, options(false)).battles);
}

// A failure may drop the cache while a folder's reader is open: the reader
// keeps its connection, reads on, and closes it when done (under the
// sanitizers, nothing freed is touched and nothing is left open).
TEST_F(BattleIndexTest, FolderReaderOutlivesItsCache) {
    const std::string a = log("a.log", LogOn("A"));
    const std::string b = log("b.log", LogOn("B"));
    RunIndex({logs()}, options());
    std::string notice;
    auto cache = std::make_unique<SummaryCache>(cacheFile_, notice);
    SummaryCache::FolderReader reader(*cache, fs::absolute(logs()).string(),
                                      SummaryCache::Part::Details);
    // Dropped after the reader was opened and before its first row is read, so all the reads below
    // run without the cache object.
    cache.reset();
    std::string bytes;
    EXPECT_TRUE(reader.next("a.log", *platform::RegularFileStamp(a), bytes));
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(reader.next("b.log", *platform::RegularFileStamp(b), bytes));
    // No row has this name. The answer must be false even though the stamp is one the cache knows
    // from b.log.
    EXPECT_FALSE(reader.next("c.log", *platform::RegularFileStamp(b), bytes));
}

TEST_F(BattleIndexTest, ReadOnlyCacheFolderIsDoneWithout) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    log("a.log", LogOn("A"));
    const fs::path folder = fs::path(cacheFile_).parent_path();
    fs::create_directories(folder);
    // The folder can be entered and listed but not written to, so the cache's file cannot be made
    // in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const IndexRun run = RunIndex({logs()}, options());
    // Writable again before the checks, so that a failure does not leave a folder behind that
    // cannot be cleared.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_NE(run.outcome.cacheNotice, "");
    // The notice must fit on one line. It is the only trace of the failure, as the battles equal
    // those read without a cache.
    EXPECT_EQ(run.outcome.cacheNotice.find('\n'), std::string::npos);
    EXPECT_EQ(run.battles, RunIndex({logs()}, options(false)).battles);
#endif
}

TEST_F(BattleIndexTest, TwoWritersShareOneCache) {
    fs::create_directories(temp_.path() / "logs/one");
    fs::create_directories(temp_.path() / "logs/two");
    for (int i = 0; i < 300; ++i) {
        log("one/" + std::to_string(i) + ".log", LogOn("One"));
        log("two/" + std::to_string(i) + ".log", LogOn("Two"));
    }
    IndexRun one, two;
    // Two runs, each with an index of its own, write 300 rows each to one file at the same time.
    // Waiting for the other's lock must not count as a failure, which a notice would show.
    std::thread first([&] { one = RunIndex({logs() + "/one"}, options()); });
    std::thread second([&] { two = RunIndex({logs() + "/two"}, options()); });
    first.join();
    second.join();
    EXPECT_EQ(one.outcome.cacheNotice, "");
    EXPECT_EQ(two.outcome.cacheNotice, "");
    EXPECT_EQ(one.battles.size(), 300U);
    EXPECT_EQ(two.battles.size(), 300U);
    // 300 + 300 rows found by a third run show that neither writer overwrote or dropped what the
    // other had stored.
    const IndexRun both = RunIndex({logs() + "/one", logs() + "/two"}, options());
    EXPECT_EQ(both.outcome.fromCache, 600U);
}

TEST_F(BattleIndexTest, CancelStopsTheRun) {
    for (int i = 0; i < 400; ++i) {
        log(std::to_string(i) + ".log", LogOn("M"));
    }
    BattleIndex index(options(false));
    std::size_t delivered = 0;
    std::size_t lastTotal = 0;
    IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
        delivered += batch.size();
        // Called from within the delivery, on the run's own thread, so cancelling must not wait
        // for the run to end.
        index.cancel();
    };
    callbacks.progress = [&](std::size_t, std::size_t total) { lastTotal = total; };
    const IndexOutcome outcome = index.run({logs()}, std::move(callbacks));
    EXPECT_TRUE(outcome.cancelled);
    // Some batches may still arrive after the cancel, so the test asks only that not all 400 came.
    // The total of 400 shows that the listing was complete by then.
    EXPECT_LT(delivered, 400U);
    EXPECT_EQ(lastTotal, 400U);
}

TEST_F(BattleIndexTest, StartRunsOnItsOwnThreadAndReportsTheEnd) {
    log("a.log", LogOn("A"));
    BattleIndex index(options(false));
    // Atomic because the run's thread sets it. `deliverer` is a plain variable and may be read
    // only after wait(), when that thread is done with it.
    std::atomic<bool> finished{false};
    std::thread::id caller = std::this_thread::get_id();
    std::thread::id deliverer;
    IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<BattleSummary>&&) { deliverer = std::this_thread::get_id(); };
    callbacks.finished = [&](const IndexOutcome& o) { finished = o.logs == 1; };
    index.start({logs()}, std::move(callbacks));
    // Refused until wait() has been called, even if the single log is done by now, so the outcome
    // of this check does not depend on timing.
    EXPECT_THROW(index.start({logs()}, {}), std::logic_error);
    index.wait();
    EXPECT_TRUE(finished);
    EXPECT_NE(deliverer, caller);
}

// With fewer threads than asked, or none at all (a task limit), a run goes
// on with those the system made, down to the caller's thread, and gives
// what a run with all of them gives: with the cache empty, then filled, and
// for statistics by unit.
TEST_F(BattleIndexTest, FewerThreadsOrNoneGiveTheSameResults) {
    fs::create_directories(temp_.path() / "logs/sub");
    for (int i = 0; i < 300; ++i) {
        log(std::to_string(i) + ".log", LogOn("Map" + std::to_string(i % 7)));
    }
    log("sub/a.log", LogOn("A"));
    const std::string named = log("sub/b.log", LogOn("B"));
    // A negative `allowed` leaves the usual way of starting threads in place, which gives the run
    // the others are compared with.
    const auto optionsWith = [&](int allowed, const std::string& cache, bool unitTotals) {
        auto o = options(true);
        o.recursive = true;
        // Four are asked for, so that even the largest limit tried, 3, falls short.
        o.threads = 4;
        o.cacheFile = cache;
        o.unitTotals = unitTotals;
        if (allowed >= 0) {
            // The LimitedThreads object is gone at the end of this line, so the starter must carry
            // its count itself. Each call makes a new one, and no run uses up another's threads.
            o.threadStarter = testsupport::LimitedThreads(allowed).starter();
        }
        return o;
    };
    for (const bool unitTotals : {false, true}) {
        // With the cache empty, then filled (which for statistics by unit
        // gives unit totals in place of players).
        const auto all = optionsWith(
            -1, temp_ / ("cache/all" + std::to_string(unitTotals) + ".sqlite"), unitTotals);
        // Elements in braces are evaluated from left to right, so the first run fills the cache
        // and the second reads from it. Swapped, expected[0] would no longer stand for an empty
        // cache.
        const std::vector<BattleSummary> expected[2] = {RunIndex({logs(), named}, all).battles,
                                                        RunIndex({logs(), named}, all).battles};
        ASSERT_EQ(expected[0].size(), 302U);
        for (const int allowed : {0, 1, 3}) {
            // One file for each limit and kind, such as "31.sqlite" for three threads with unit
            // totals, so that each pair of runs starts with an empty cache.
            const std::string cache = temp_ / ("cache/" + std::to_string(allowed) +
                                               std::to_string(unitTotals) + ".sqlite");
            for (const int filled : {0, 1}) {
                const IndexRun run =
                    RunIndex({logs(), named}, optionsWith(allowed, cache, unitTotals));
                // (Whole vectors in the message would be unreadable.)
                EXPECT_TRUE(run.battles == expected[filled]) << allowed << " " << filled;
                EXPECT_EQ(run.outcome.fromCache, filled == 1 ? 302U : 0U) << allowed;
                EXPECT_EQ(run.outcome.cacheNotice, "") << allowed;
            }
        }
    }
}

// The units of a few logs after a run that read only their figures: the
// cache's rows as the files are now, and every other file left for a run,
// in the order given, whatever threads there are.
TEST_F(BattleIndexTest, CachedPlayersComeAsTheLogsAreNowAndTheRestAreLeftToARun) {
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        // The kills equal the log's number, so players handed over for the wrong log would be
        // noticed.
        files.push_back(log(std::to_string(i) + ".log", LogOn("Map", std::to_string(i))));
    }
    const std::vector<BattleSummary> whole = RunIndex({logs()}, options(false)).battles;
    IndexOptions figures = options();
    // The run asks for figures only, yet the rows it stores must hold the units too, as whole
    // players are expected from them below.
    figures.withPlayers = false;
    figures.playerFigures = true;
    RunIndex({logs()}, figures);

    // Changed since, gone, damaged in the cache, and no file at all.
    std::ofstream(files[7], std::ios::binary | std::ios::app) << "\r\n";
    Touch(files[7], 5);
    fs::remove(files[8]);
    {
        std::string notice;
        SummaryCache cache(cacheFile_, notice);
        // Both parts of the row are damaged, so it cannot be used whichever part is read.
        cache.store(fs::absolute(logs()).string(), "9.log", *platform::RegularFileStamp(files[9]),
                    "\x07garbage", "\x07garbage");
        cache.flush();
    }
    // files[250] stands first although its number is the highest, which shows that the order asked
    // for counts and not the order by name. The folder at the end is no log and has no row.
    std::vector<std::string> asked = {files[250], files[7], files[8], files[9], logs()};
    for (int i = 0; i < 200; ++i) {
        asked.push_back(files[i + 10]);
    }
    std::vector<std::string> expectedRest = {files[7], files[8], files[9], logs()};

    for (const int allowed : {-1, 0, 1}) {
        IndexOptions o = options();
        if (allowed >= 0) {
            o.threadStarter = testsupport::LimitedThreads(allowed).starter();
        }
        std::vector<std::size_t> places;
        const std::vector<std::string> rest = TakeCachedPlayers(
            asked, o, [&](std::size_t place, std::vector<PlayerSummary>&& players) {
                places.push_back(place);
                // The index names a file in the system's separator.
                const auto it =
                    std::find_if(whole.begin(), whole.end(), [&](const BattleSummary& b) {
                        return b.file == platform::NativePath(asked.at(place));
                    });
                // Within the callback this ends only the call for this log; the others are still
                // handed over and checked.
                ASSERT_NE(it, whole.end());
                EXPECT_EQ(players, it->players) << asked[place];
            });
        EXPECT_EQ(rest, expectedRest) << allowed;
        // 205 files were asked for and four are left to a run, so 201 come from the cache, at
        // rising places even when several threads read them.
        ASSERT_EQ(places.size(), 201U) << allowed;
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
        EXPECT_EQ(places.front(), 0U);
    }
    // Without the cache, none.
    const auto none = [](std::size_t, std::vector<PlayerSummary>&&) { FAIL(); };
    // Nothing may be handed over, and the whole list comes back in its order, the folder and the
    // deleted log included.
    EXPECT_EQ(TakeCachedPlayers(asked, options(false), none), asked);
    IndexOptions elsewhere = options();
    // A cache file that was never made counts as an empty one: again all are left to a run.
    elsewhere.cacheFile = temp_ / "cache/none.sqlite";
    EXPECT_EQ(TakeCachedPlayers(asked, elsewhere, none), asked);
}

TEST_F(BattleIndexTest, StartWithoutAThreadRunsBeforeItReturns) {
    log("a.log", LogOn("A"));
    auto o = options(false);
    o.threadStarter = testsupport::LimitedThreads(0).starter();
    BattleIndex index(o);
    // A plain bool will do: with no thread to be had, the callback runs on the caller's own.
    bool finished = false;
    IndexCallbacks callbacks;
    callbacks.finished = [&](const IndexOutcome& outcome) { finished = outcome.logs == 1; };
    index.start({logs()}, std::move(callbacks));
    // Checked before wait(), since start() must have done the whole run already. wait() must still
    // give the outcome afterwards.
    EXPECT_TRUE(finished);
    EXPECT_EQ(index.wait().logs, 1U);
}

TEST(DefaultCacheFileTest, FollowsXdgCacheHomeThenHome) {
#ifdef _WIN32
    GTEST_SKIP() << "the XDG cache folder is Linux's";
#else
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because the setenv calls below may make the pointer from getenv invalid.
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(DefaultCacheFile(), "/x/cache/battlelog/battles.sqlite");
    ::setenv("XDG_CACHE_HOME", "relative", 1); // not absolute: ignored
    ::setenv("HOME", "/home/someone", 1);
    // With the relative value passed over, the folder ".cache" below HOME is used.
    EXPECT_EQ(DefaultCacheFile(), "/home/someone/.cache/battlelog/battles.sqlite");
    // An unset variable is removed again rather than set to empty, so that later tests find it as
    // it was.
    if (xdg != nullptr) {
        ::setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
#endif
}

} // namespace
} // namespace battles
