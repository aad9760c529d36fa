// Export of battles as three tidy tables: one row per battle, per player and
// per unit, keyed by the file and the player's and unit's place (from 1),
// numbers as numbers. Written either as battles.csv, players.csv and
// units.csv in a folder, or as the tables battles, players and units of one
// SQLite database (schema in docs/export-schema.md).
#pragma once

#include "BattleSummary.h"
#include "Fields.h"
#include "Formats.h"
#include "platform/FileStamp.h"
#include "platform/Processors.h"
#include "platform/StagedFiles.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace battles {

// The fields of the three tables, in their order: a battle's by key, and
// the players' and units' rows whole (Fields.h).
std::span<const Field* const> BattleExportFields();

// The columns of the three tables, in their order.
std::span<const Column> BattleColumns();
std::span<const Column> PlayerColumns();
std::span<const Column> UnitColumns();

// The files an export replaces, told apart from the logs it reads: an
// export never replaces a log it reads, by whichever name the target gives
// it (a link, or on Windows other letter cases).
class ExportTargets {
public:
    // Takes what tells each of `paths` that stands already from other files.
    explicit ExportTargets(std::vector<std::string> paths);

    // The target that is the file of `log`, or null.
    const std::string* sameFileAs(const BattleSummary& log) const;

private:
    struct Target {
        std::string path;
        std::uint64_t size = 0;
        platform::FileIdentity identity;
    };
    std::vector<Target> targets_;
};

// Failures of an export: a file that cannot be written, and the like.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes battles.csv, players.csv and units.csv into a folder. The files are
// written apart and put in place together by finish() (platform::StagedFiles),
// so that a failed or killed export leaves what stood there before.
class CsvExport {
public:
    // Makes `folder` when missing. With `byteOrderMark`, each file begins
    // with UTF-8's byte-order mark, by which spreadsheets such as Excel
    // know the text is UTF-8. Throws ExportError.
    explicit CsvExport(std::string folder, bool byteOrderMark = false);
    // Without finish(), removes what it wrote.
    ~CsvExport();
    CsvExport(const CsvExport&) = delete;
    CsvExport& operator=(const CsvExport&) = delete;

    // Adds the rows of `battle` (its players and units when it holds them).
    // Throws ExportError.
    void add(const BattleSummary& battle);
    // Puts the three files in place. Throws ExportError.
    void finish();

private:
    void write(std::size_t file, const std::string& text);

    std::string folder_;
    std::string row_;
    RowScratch scratch_;
    // The streams' buffers outlive the streams.
    std::vector<std::vector<char>> buffers_;
    std::unique_ptr<platform::StagedFiles> files_;
};

// Writes the three tables into a new SQLite database at `file`, replacing
// what stands there by finish() only. The rows' values are made on the
// thread that adds them and written on a thread of the export's own, one
// transaction for all, so that the two overlap.
class SqliteExport {
public:
    // The writing thread is made by `start` (std::thread when empty); where
    // none can be made, the rows are written by add() itself. Throws
    // ExportError.
    explicit SqliteExport(std::string file, const platform::ThreadStarter& start = {});
    // Without finish(), removes what it wrote.
    ~SqliteExport();
    SqliteExport(const SqliteExport&) = delete;
    SqliteExport& operator=(const SqliteExport&) = delete;

    // Adds the rows of `battle` (its players and units when it holds them).
    // Throws ExportError, for this battle's rows or for earlier ones that
    // could not be written.
    void add(const BattleSummary& battle);
    // Writes what is left, commits and puts the database in place. Throws
    // ExportError.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace battles
