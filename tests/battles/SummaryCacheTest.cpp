// The cache file itself: what tells a log rewritten behind its back, what is
// done with a cache that is not quite ours, what it keeps of folders gone,
// who may read it, and what a full disk leaves of it.
#include "battles/SummaryCache.h"

#include "IndexRun.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "battles/BattleIndex.h"
#include "battles/Sqlite.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace battles {
namespace {

namespace fs = std::filesystem;

// Copies the builder's first player, and that player's first unit, until there are enough, and
// gives each player a name of its own. Map names of equal length give texts of equal length, and
// more players make a longer log.
std::string LogOn(const std::string& map, int players = 2) {
    testlog::Log log;
    log.mapName = map;
    log.players.resize(static_cast<std::size_t>(players), log.players.at(0));
    for (int i = 0; i < players; ++i) {
        auto& player = log.players[static_cast<std::size_t>(i)];
        player.name = "Player " + std::to_string(i);
        player.units.resize(4, player.units.at(0));
    }
    return testlog::Text(log);
}

// Gives the first column of the first row, or -1 when there is no row, which no count can be.
std::int64_t One(sqlite::Database& db, const char* sql) {
    sqlite::Statement query(db, sql);
    return query.step() ? query.columnInt(0) : -1;
}

// Each test gets its own fixture, and with it its own folder and cache. Only the logs folder is
// made beforehand; the two folders above the cache file are left for the first cached run to make.
class SummaryCacheTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_.path() / "logs");
        cacheFile_ = temp_ / "cache/battlelog/battles.sqlite";
    }

    std::string log(const std::string& name, const std::string& bytes) {
        return temp_.write("logs/" + name, bytes);
    }
    std::string logs() const { return temp_ / "logs"; }

    // Without the cache the same logs give the result that cached runs are compared with.
    IndexOptions options(bool useCache = true) const {
        IndexOptions o;
        o.useCache = useCache;
        o.cacheFile = cacheFile_;
        o.threads = 3;
        return o;
    }

    testsupport::TempDir temp_;
    std::string cacheFile_;
};

TEST_F(SummaryCacheTest, ALogRewrittenWithItsSizeAndTimePutBackIsReadAgain) {
    // "Old" and "New" are equally long, so the rewritten file has the size of the first.
    const std::string file = log("a.log", LogOn("Old"));
    ASSERT_EQ(RunIndex({logs()}, options()).battles.at(0).map, "Old");
    const auto written = fs::last_write_time(file);
    // In place, as `cp` over it would, and with its time put back, as
    // `touch -r` would: only the change time tells.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << LogOn("New");
    // The stream above is a temporary, closed at the end of its own statement, so no late flush
    // can move the time once it is put back.
    fs::last_write_time(file, written);

    const IndexRun run = RunIndex({logs()}, options());
    EXPECT_EQ(run.outcome.fromCache, 0U);
    EXPECT_EQ(run.battles.at(0).map, "New");
}

// One bit flipped in each cached summary, wherever it falls: every log is
// read again, one line says so, and the rows are mended.
TEST_F(SummaryCacheTest, ABitFlippedInEachCachedSummaryIsReadAgainWithOneNotice) {
    std::vector<std::string> files;
    for (int i = 10; i < 50; ++i) {
        files.push_back(
            log("battle-" + std::to_string(i) + ".log", LogOn("Map " + std::to_string(i))));
    }
    // Taken without the cache, as the measure for the damaged runs below.
    const IndexRun fresh = RunIndex({logs()}, options(false));
    RunIndex({logs()}, options());
    // Damages the summary and the details of each log, so both tables have to notice a wrong bit.
    // It is called again once the rows are mended.
    const auto damage = [&] {
        sqlite::Database db(cacheFile_, false);
        for (const char* table : {"battles", "details"}) {
            const std::string column = std::string(table) == "battles" ? "head" : "detail";
            std::vector<std::pair<std::string, std::string>> rows;
            {
                // The rows are gathered first, and the query ends with this block, so no read is
                // still open on the table when the updates change it.
                sqlite::Statement query(db, ("SELECT name, " + column + " FROM " + table).c_str());
                while (query.step()) {
                    rows.emplace_back(query.columnBlob(0), query.columnBlob(1));
                }
            }
            sqlite::Statement update(
                db,
                ("UPDATE " + std::string(table) + " SET " + column + "=?1 WHERE name=?2").c_str());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                std::string& blob = rows[i].second;
                // Steps of 37 bits move both the byte and the bit within it: row 0 has bit 0
                // flipped, row 1 bit 37, which is bit 5 of byte 4. The remainder keeps it inside
                // the blob, which must not be empty.
                const std::size_t bit = (i * 37) % (blob.size() * 8);
                blob[bit / 8] = static_cast<char>(blob[bit / 8] ^ (1 << (bit % 8)));
                // The name goes back as the blob it was read as, since SQLite never holds a blob
                // equal to a text. It is enough to find the row because all logs here lie in one
                // folder.
                update.bindBlob(1, blob).bindBlob(2, rows[i].first);
                update.run();
            }
        }
    };
    damage();
    const IndexRun damaged = RunIndex({logs()}, options());
    EXPECT_EQ(damaged.battles, fresh.battles);
    EXPECT_EQ(damaged.outcome.fromCache, 0U);
    EXPECT_NE(damaged.outcome.cacheNotice.find("damaged"), std::string::npos)
        << damaged.outcome.cacheNotice;
    // However many rows were damaged, the notice stays on one line.
    EXPECT_EQ(damaged.outcome.cacheNotice.find('\n'), std::string::npos);
    // The damaged run must have written good rows back, or this one would complain again.
    const IndexRun mended = RunIndex({logs()}, options());
    EXPECT_EQ(mended.outcome.cacheNotice, "");
    EXPECT_EQ(mended.outcome.fromCache, files.size());

    // Logs named one by one are taken from the cache row by row.
    damage();
    const IndexRun named = RunIndex(files, options());
    EXPECT_EQ(named.battles, RunIndex(files, options(false)).battles);
    EXPECT_EQ(named.outcome.fromCache, 0U);
    EXPECT_NE(named.outcome.cacheNotice.find("damaged"), std::string::npos);
}

TEST_F(SummaryCacheTest, ANewerBuildsCacheIsLeftAsItIs) {
    log("a.log", LogOn("A"));
    RunIndex({logs()}, options());
    std::int64_t newer = 0;
    {
        sqlite::Database db(cacheFile_, false);
        // One above what this build has just written, so the test holds when the version is
        // raised.
        newer = One(db, "PRAGMA user_version") + 1;
        db.exec(("PRAGMA user_version=" + std::to_string(newer)).c_str());
        // A mark that would be lost if the file were deleted or its tables made anew.
        db.exec("CREATE TABLE newer (x)");
    }
    // The second run finds the notice again only if the first left the version alone.
    for (int run = 0; run < 2; ++run) {
        const IndexRun used = RunIndex({logs()}, options());
        EXPECT_NE(used.outcome.cacheNotice.find("newer"), std::string::npos)
            << used.outcome.cacheNotice;
        EXPECT_EQ(used.outcome.fromCache, 0U);
        EXPECT_EQ(used.battles, RunIndex({logs()}, options(false)).battles);
    }
    sqlite::Database db(cacheFile_, false);
    EXPECT_EQ(One(db, "PRAGMA user_version"), newer);
    EXPECT_EQ(One(db, "SELECT count(*) FROM sqlite_master WHERE name = 'newer'"), 1);
    // The row from the very first run is still there, neither dropped nor doubled.
    EXPECT_EQ(One(db, "SELECT count(*) FROM battles"), 1);
}

TEST_F(SummaryCacheTest, ForeignTablesUnderOurVersionAreMadeAnewOnce) {
    log("a.log", LogOn("A"));
    log("b.log", LogOn("B"));
    RunIndex({logs()}, options());
    {
        sqlite::Database db(cacheFile_, false);
        // The version still matches, so only the shape of the tables gives them away. The
        // leftovers are awkward to clear: the view reads from details, and AUTOINCREMENT makes
        // SQLite add its own sqlite_sequence table, which cannot be dropped.
        db.exec("DROP TABLE battles; CREATE TABLE battles (x, y);"
                "CREATE VIEW everything AS SELECT * FROM details;"
                "CREATE TABLE extra (id INTEGER PRIMARY KEY AUTOINCREMENT)");
    }
    const IndexRun anew = RunIndex({logs()}, options());
    EXPECT_NE(anew.outcome.cacheNotice.find("anew"), std::string::npos) << anew.outcome.cacheNotice;
    EXPECT_EQ(anew.battles, RunIndex({logs()}, options(false)).battles);
    // The notice comes once: the tables made anew are accepted by the next run and serve both
    // logs.
    const IndexRun again = RunIndex({logs()}, options());
    EXPECT_EQ(again.outcome.cacheNotice, "");
    EXPECT_EQ(again.outcome.fromCache, 2U);
}

TEST_F(SummaryCacheTest, RowsOfFoldersGoneArePrunedAndOfFoldersOutOfReachKept) {
    for (const char* folder : {"kept", "gone", "locked/away"}) {
        fs::create_directories(fs::path(logs()) / folder);
        log(std::string(folder) + "/a.log", LogOn(folder));
    }
    // Puts rows for all three folders into the cache before one is deleted and another locked.
    RunIndex({logs() + "/kept", logs() + "/gone", logs() + "/locked/away"}, options());
    fs::remove_all(fs::path(logs()) / "gone");
#ifndef _WIN32
    // Root passes over permission bits, so for root the locked folder stays within reach.
    const bool lockable = ::geteuid() != 0;
    // With its parent closed, looking for "away" fails for want of permission, not because it is
    // missing. That is the difference the pruning has to see.
    fs::permissions(fs::path(logs()) / "locked", fs::perms::none);
#endif
    // Names only "kept", so what happens to the rows of the other two is the pruning's doing.
    RunIndex({logs() + "/kept"}, options());
#ifndef _WIN32
    // Opened again so that the folder below can be reached for the rest of the test and its
    // clearing up.
    fs::permissions(fs::path(logs()) / "locked", fs::perms::owner_all);
#endif

    sqlite::Database db(cacheFile_, false);
    for (const char* table : {"battles", "details", "units"}) {
        std::vector<std::string> folders;
        // Sorted by the whole path, "kept" comes before "locked/away"; only the last part of each
        // path is compared below.
        sqlite::Statement query(
            db, (std::string("SELECT DISTINCT folder FROM ") + table + " ORDER BY folder").c_str());
        while (query.step()) {
            folders.push_back(fs::path(std::string(query.columnBlob(0))).filename().string());
        }
#ifndef _WIN32
        if (lockable) {
            EXPECT_EQ(folders, (std::vector<std::string>{"kept", "away"})) << table;
            continue;
        }
#endif
        // Where nothing could be locked, "away" is an ordinary folder that still exists, so it
        // stays as well and only "gone" goes.
        EXPECT_EQ(folders.size(), 2U) << table;
        EXPECT_EQ(std::count(folders.begin(), folders.end(), "gone"), 0) << table;
    }
}

TEST_F(SummaryCacheTest, TheCacheFolderAndFileAreTheUsersAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    log("a.log", LogOn("A"));
    RunIndex({logs()}, options());
    // Masks off the file type and keeps the permission bits with the set-id and sticky ones. After
    // a failed stat the zeroed struct gives 0, which matches none of the modes expected.
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    const fs::path file(cacheFile_);
    EXPECT_EQ(mode(file.parent_path().parent_path()), 0700U);
    EXPECT_EQ(mode(file.parent_path()), 0700U);
    EXPECT_EQ(mode(file), 0600U);

    // One made by an older build, open to others, is closed to them.
    fs::permissions(file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    RunIndex({logs()}, options());
    // The added read bits made it 0644; a plain run on an existing cache has to take them away
    // again.
    EXPECT_EQ(mode(file), 0600U);
#endif
}

// SQLite's files through a disk that fills up: each file's growth comes out
// of a room shared by all, and a write that would go beyond it fails as a
// full disk does. SQLite opens its files through the default VFS, which this
// is while it lives.
class FullDisk {
public:
    // Starts from a copy of the default VFS, so whatever is not replaced here, such as deleting
    // files, works as before. The base is looked up before registering, as afterwards the default
    // would be this one.
    explicit FullDisk(std::int64_t room) {
        base_ = sqlite3_vfs_find(nullptr);
        room_ = room;
        vfs_ = *base_;
        vfs_.zName = "battlelog-full-disk";
        // SQLite allocates this many bytes for each open file: our File first, then the space the
        // base VFS needs for its own.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = &Open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Makes the base the default again. Connections opened through this VFS must be closed by now,
    // since SQLite keeps a pointer to vfs_ in them.
    ~FullDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    // SQLite holds the address of vfs_, so a copy would not be the registered one.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    // The sqlite3_file has to come first: SQLite passes a pointer to it, and Real casts that back
    // to the whole File.
    struct File {
        sqlite3_file file;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        auto* file = reinterpret_cast<File*>(f);
        // The base's file lies right behind ours, in the room szOsFile asked for.
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = base_->xOpen(base_, name, file->real, flags, out);
        // SQLite calls xClose on a file whose pMethods is set, even after a failed open. When the
        // base set none there is nothing to close, so ours must stay null too.
        if (file->real->pMethods == nullptr) {
            f->pMethods = nullptr;
            return rc;
        }
        // Built once, at the first open, and shared by all files. The lambdas capture nothing, as
        // SQLite takes plain function pointers.
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            // Version 3 promises the shared memory and fetch methods, so the base's files must
            // have them too for the calls to be passed on.
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
            m.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
                return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
            };
            m.xWrite = [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
                sqlite3_int64 size = 0;
                Real(f)->pMethods->xFileSize(Real(f), &size);
                // Only bytes beyond the present end count: 4096 bytes written at offset 4096 of a
                // 6000-byte file grow it by 2192. Overwriting gives zero or less and works even on
                // a full disk.
                const sqlite3_int64 growth = offset + amount - size;
                if (growth > 0) {
                    if (growth > room_) {
                        // Refused whole, before anything is written or taken from the room.
                        return SQLITE_FULL;
                    }
                    room_ -= growth;
                }
                return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
            };
            // Shrinking a file gives no room back, so the room only ever gets smaller.
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return Real(f)->pMethods->xTruncate(Real(f), size);
            };
            m.xSync = [](sqlite3_file* f, int flags) {
                return Real(f)->pMethods->xSync(Real(f), flags);
            };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return Real(f)->pMethods->xFileSize(Real(f), size);
            };
            m.xLock = [](sqlite3_file* f, int lock) {
                return Real(f)->pMethods->xLock(Real(f), lock);
            };
            m.xUnlock = [](sqlite3_file* f, int lock) {
                return Real(f)->pMethods->xUnlock(Real(f), lock);
            };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return Real(f)->pMethods->xFileControl(Real(f), op, arg);
            };
            m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
            };
            // Shared memory goes straight to the base and is not charged to the room.
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
                return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
            };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* at) {
                return Real(f)->pMethods->xUnfetch(Real(f), offset, at);
            };
            return m;
        }();
        f->pMethods = &methods;
        return rc;
    }

    // Static because Open and the file methods get no pointer to the FullDisk, so only one may
    // live at a time. The room is atomic as files may be written from several threads.
    static inline sqlite3_vfs* base_ = nullptr;
    static inline std::atomic<std::int64_t> room_{0};
    sqlite3_vfs vfs_{};
};

TEST_F(SummaryCacheTest, AFullDiskLeavesNoWriteAheadLogOfMegabytesBehind) {
    // Many logs of eight players each, to give the cache more to write than the room allows.
    for (int i = 0; i < 1500; ++i) {
        log("battle-" + std::to_string(i) + ".log", LogOn("Map " + std::to_string(i), 8));
    }
    const IndexRun fresh = RunIndex({logs()}, options(false));
    // Declared outside the block so that the result outlives the full disk.
    IndexRun run;
    {
        // 3 << 19 is 1,572,864 bytes, one and a half MiB for the database and its write-ahead log
        // together.
        const FullDisk disk(3 << 19);
        run = RunIndex({logs()}, options());
    }
    // Shows that the room did run out; without a notice the checks below would prove nothing.
    EXPECT_NE(run.outcome.cacheNotice, "");
    EXPECT_EQ(run.battles, fresh.battles);
    std::error_code missing;
    // SQLite names the write-ahead log after the database with "-wal" added. If it is gone,
    // file_size sets the error and returns the largest value, so the error is asked first; a
    // leftover must be below 65,536 bytes.
    const auto wal = fs::file_size(cacheFile_ + "-wal", missing);
    EXPECT_TRUE(missing || wal < (64 << 10)) << wal << " bytes of write-ahead log left";
    // With room again, the cache serves.
    RunIndex({logs()}, options());
    // The run before filled in what the full disk had kept out, so now all 1500 logs come from the
    // cache.
    EXPECT_EQ(RunIndex({logs()}, options()).outcome.fromCache, 1500U);
}

} // namespace
} // namespace battles
