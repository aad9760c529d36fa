// battlelog list, stats and export: questions over many logs, answered
// through the battle index.
#include "CommandSupport.h"
#include "Commands.h"
#include "OutputBuffer.h"
#include "battles/BattleIndex.h"
#include "battles/Export.h"
#include "battles/Formats.h"
#include "battles/ListRows.h"
#include "battles/Statistics.h"
#include "ladder/FirstCopies.h"
#include "ladder/Ladder.h"
#include "platform/Memory.h"
#include "platform/Paths.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cli {
namespace {

using battles::BattleSummary;

// Turns the arguments of three commands into option structs and runs them: each Run function binds
// a struct's fields to its command line, parses, and hands the filled struct on. Logs come through
// LogReading in batches, and a callback folds the names and then counts, tallies, keeps or writes
// each summary. With --unique a CopyCounter sees every log first. List then drops rows it already
// holds, while Stats and Export read the logs a second time, and SecondReading checks that they
// are still those of the first. Lambdas share state by reference, so the options, the outcome and
// the sinks must outlive the reading.
constexpr const char* kListUsage =
    "Usage: battlelog list [OPTION]... PATH...\n"
    "List the battles of the logs given, one row per log, newest first.\n"
    "A PATH is a log file or a folder, whose *.log files are taken as the\n"
    "viewer's file list shows them.\n"
    "\n"
    "Options:\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --sort KEY             date (default), map, type, style, host, winner,\n"
    "                         lasted or file\n"
    "  --reverse              turn the order round\n"
    "  --format FORMAT        table (default; on a terminal fitted to its width,\n"
    "                         leaving out the least needed columns first),\n"
    "                         csv (RFC 4180, with a header row) or json (JSON Lines)\n"
    "  --unique               each battle once: the copies that every player's game\n"
    "                         wrote count as one, with a copies column\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "CSV and JSON columns: file, valid, date (\"2003-01-23T17:49:45\" or null), map,\n"
    "type, style, host, attackers and defenders (names), winner, lasted_s (a\n"
    "number or null), players. A log without a readable date sorts by its file's\n"
    "modification time.\n"
    "\n"
#ifdef _WIN32
    "Summaries are kept in %LOCALAPPDATA%\\battlelog\\battles.sqlite, so that a log\n"
    "is read again only when it changed.\n"
#else
    "Summaries are kept in $XDG_CACHE_HOME/battlelog/battles.sqlite (by default\n"
    "~/.cache/battlelog/), so that a log is read again only when it changed.\n"
#endif
    "\n"
    "Exit status: 0 when every log was valid, 1 when a log was invalid or could\n"
    "not be read or a PATH gave no log, 2 for a usage error.\n";

// The four words after --by and the other option names here must stay in step with the table that
// RunStats builds, since nothing ties the text to it.
constexpr const char* kStatsUsage =
    "Usage: battlelog stats --by player|unit|map|style [OPTION]... PATH...\n"
    "Figures over the valid logs given (files, or folders of *.log files), most\n"
    "battles first, then by name.\n"
    "\n"
    "  --by player   player, battles, wins, losses, kills, captures, deaths\n"
    "                (kills, captures and deaths sum the player's enemy killed,\n"
    "                enemy captured and men killed; a loss is a battle the other\n"
    "                side won)\n"
    "  --by unit     unit, fielded (units of that type), men, kills, losses, cost\n"
    "  --by map      map, battles, attacker_wins, defender_wins\n"
    "  --by style    style, battles, attacker_wins, defender_wins\n"
    "\n"
    "Options:\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --format FORMAT        table (default), csv or json (JSON Lines)\n"
    "  --unique               each battle once: the copies that every player's game\n"
    "                         wrote count as one\n"
    "  --ai                   with --by player: count AI players too (factions such\n"
    "                         as Danes); by default only human players count\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "Exit status: 0 when every log was valid, 1 when a log was invalid or could\n"
    "not be read or a PATH gave no log, 2 for a usage error.\n";

// Exit status 1 covers more than one ending of Export: a failure, after which finish() did not
// succeed for every target, and a whole export in which some log was invalid.
constexpr const char* kExportUsage =
    "Usage: battlelog export --csv FOLDER [OPTION]... PATH...\n"
    "       battlelog export --sqlite FILE [OPTION]... PATH...\n"
    "Write the logs given as three tidy tables: battles (one row per log),\n"
    "players (one per player) and units (one per unit), keyed by the file and\n"
    "the player's and unit's place from 1, numbers as numbers.\n"
    "\n"
    "  --csv FOLDER    write battles.csv, players.csv and units.csv there (RFC\n"
    "                  4180, with header rows), making the folder when missing\n"
    "  --sqlite FILE   write the tables battles, players and units into a new\n"
    "                  SQLite database FILE (replacing one that stands there)\n"
    "\n"
    "Options:\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --unique               each battle once: of the copies that every player's\n"
    "                         game wrote, only the first (by folder, then name)\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "Files appear in place only once complete, the three CSV files together; a\n"
    "CSV text that a spreadsheet would take for a formula begins with \"'\".\n"
    "Exit status: 0 when every log was valid and all was written, 1 when a log\n"
    "was invalid or could not be read, a PATH gave no log or a file could not be\n"
    "written, 2 for a usage error.\n";

// The summaries' names folded by the names file.
void Fold(std::vector<BattleSummary>& batch, const ladder::NameMap& names) {
    // Works in place. Callers fold before they count, stamp or tally, in the first reading and in
    // the second alike, so that both see a log under the same names.
    if (!names.empty()) {
        for (auto& summary : batch) {
            ladder::FoldNames(summary, names);
        }
    }
}

// With --unique, once the copies are known: one line on err for each
// battle whose copies differ beyond the copies' rule, from the few copies
// that may, read afresh with their units.
void ReportCopyDisagreements(const CommandIo& io, const LogOptions& logs,
                             battles::IndexOptions index, const ladder::CopyOutcome& outcome) {
    // Without suspects no log is opened again, so that the usual run pays nothing for this check.
    if (outcome.suspects.empty()) {
        return;
    }
    // Fresh options rather than a copy of `logs`: the paths are now the suspect files themselves,
    // and the names are folded below from `logs`, not from `again`.
    LogOptions again;
    // The suspects are to be read afresh, so the cache is left out.
    again.noCache = true;
    for (const auto& battle : outcome.suspects) {
        for (const auto& suspect : battle) {
            again.paths.push_back(suspect.file);
        }
    }
    // `index` is the function's own copy, so these settings do not reach the caller's later
    // readings. Units are wanted one by one here, not as totals by type.
    index.withPlayers = true;
    index.unitTotals = false;
    index.playerFigures = true;
    LogReading reading(io, again, index);
    // Keyed by file, as the suspects name their logs. emplace() keeps the first summary should one
    // file come twice.
    std::unordered_map<std::string, BattleSummary> read;
    reading.run(
        again.paths,
        [&](std::vector<BattleSummary>&& batch) {
            Fold(batch, logs.names);
            for (auto& summary : batch) {
                // Copied before the move: the summary goes into the map whole, its own `file`
                // included, so the key cannot be moved out of it.
                std::string file = summary.file;
                read.emplace(std::move(file), std::move(summary));
            }
        },
        {}, Told::Nothing);
    // Compared only after the whole reading, since the copies of one battle may come in different
    // batches.
    ReportDisagreements(io, ladder::SuspectDisagreements(outcome, read));
}

// With --unique, after the first of two readings: which logs count, the
// disagreements of their copies said, and what the first reading's threads
// freed given back, so that the second's peak does not stand on it.
ladder::CopyOutcome FinishFirstReading(const CommandIo& io, const LogOptions& logs,
                                       const battles::IndexOptions& index,
                                       ladder::CopyCounter&& counter) {
    // finish() uses the counter up, which is why it is taken as an rvalue: no log can be added
    // after this.
    ladder::CopyOutcome outcome = std::move(counter).finish();
    ReportCopyDisagreements(io, logs, index, outcome);
    // Last, because the reading of the suspects just above takes and frees memory too.
    platform::ReturnFreeMemory();
    return outcome;
}

// With --unique, the second reading of the logs: which of them count, and
// whether each is still the log the first reading found.
class SecondReading {
public:
    // Keeps a reference, so the outcome must outlive this object; both callers hold it in a local
    // declared just before.
    explicit SecondReading(const ladder::CopyOutcome& outcome) : outcome_(outcome) {}

    // True when `log` counts for its battle; false, too, when it changed.
    bool counts(const BattleSummary& log) {
        // Counted before any check, so that logs that do not count for a battle are still part of
        // the total that changed() compares.
        ++seen_;
        // The log's place in the reading picks its stamp, and the bound is tested first so that
        // the index is in range. With 3 stamps the places are 0 to 2: a fourth log has order 3 and
        // marks a change, and so does a log at place 1 whose stamp differs. If one is gone at the
        // end and the others match, seen_ is 2 against 3 and changed() tells it.
        if (log.order >= outcome_.stamps.size() ||
            ladder::CopyStamp(log) != outcome_.stamps[log.order]) {
            changed_ = true;
            return false;
        }
        // A count of 0 is a log that another copy stands for; the one that counts has the number
        // of its copies. This needs `copies` to be as long as `stamps`, for only the latter's size
        // was tested.
        return outcome_.copies[log.order] > 0;
    }
    // After a whole reading: true when a log changed, came or went since the
    // first.
    bool changed() const { return changed_ || seen_ != outcome_.stamps.size(); }

private:
    // The first reading's result: stamps and copies, both by the log's order.
    const ladder::CopyOutcome& outcome_;
    std::size_t seen_ = 0;
    // Once set it stays set, whatever the later logs are like.
    bool changed_ = false;
};

// Without the command's name, which Stats and Export each put before it when they report it.
constexpr const char* kChanged = "logs changed while they were read; try again";

// The defaults are what the command does when an option is not given; RunList's options write
// straight into these fields.
struct ListOptions {
    LogOptions logs;
    battles::ListSort sort = battles::ListSort::Date;
    bool reverse = false;
    battles::OutputFormat format = battles::OutputFormat::Table;
    bool unique = false;
};

// Reads the logs once in either case. With --unique the rows of all logs are kept until the
// counter knows which copy stands for each battle, and the others are dropped then, so no second
// reading is needed.
int List(const CommandIo& io, const ListOptions& o) {
    battles::IndexOptions index;
    // A list shows no units, so the summaries are asked for without them.
    index.withPlayers = false;
    // Copies are told apart by their players' figures.
    index.playerFigures = o.unique;
    LogReading reading(io, o.logs, index);
    OutputBuffer out(io.out);
    const auto sink = [&](std::string_view text) { out.append(text); };
    if (!o.unique) {
        // Kept compactly, whatever the number of logs.
        battles::ListRows rows(o.sort);
        const bool allValid = reading.run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
            Fold(batch, o.logs.names);
            rows.add(std::move(batch));
        });
        // Sorted once, after the last batch, as no row can be written before all are known.
        rows.sort(o.reverse);
        battles::WriteList(rows, o.format, io.width, sink);
        return Finish(io, out, allValid);
    }
    // The rows kept compactly as without --unique, and of each log only
    // what the copies' rule needs beside them.
    battles::ListRows rows(o.sort);
    ladder::CopyCounter counter;
    const bool allValid = reading.run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
        Fold(batch, o.logs.names);
        for (auto& summary : batch) {
            // The counter must see the log before its players are dropped, as copies are told
            // apart by their figures, and before the batch is moved into the rows.
            counter.add(summary);
            // The rows keep no players: they go now rather than while the
            // batch waits to be kept.
            summary.players = {};
        }
        rows.add(std::move(batch));
    });
    const ladder::CopyOutcome outcome = std::move(counter).finish();
    // Told before the list is written, and by a further reading of the few suspects only.
    ReportCopyDisagreements(io, o.logs, index, outcome);
    // The counts go by the logs' order in the reading. Dropping comes before sorting, so that only
    // the rows that stay are sorted and written.
    rows.keepOnly(outcome.copies);
    rows.sort(o.reverse);
    battles::WriteListWithCopies(rows, o.format, io.width, sink);
    return Finish(io, out, allValid);
}

struct StatsOptions {
    LogOptions logs;
    // Has no default: it stays empty until --by is given, and the command line's check refuses to
    // go on without it.
    std::optional<battles::StatsBy> by;
    battles::OutputFormat format = battles::OutputFormat::Table;
    bool unique = false;
    bool ai = false;
};

int WriteTally(const CommandIo& io, const StatsOptions& o, battles::StatsTally& tally,
               bool allValid);

// Tallies in one reading, or with --unique in two: the first finds which logs count, the second
// adds those. Summaries are not kept between the two, so memory need not hold them all.
int Stats(const CommandIo& io, const StatsOptions& o) {
    // Dereferenced without a test: RunStats lets no command line through that gave no --by.
    const battles::StatsBy by = *o.by;
    battles::StatsTally tally(by);
    const bool byUnit = by == battles::StatsBy::Unit;
    const bool byPlayer = by == battles::StatsBy::Player;
    const auto add = [&](BattleSummary& s) {
        // AI players are factions, not people.
        if (byPlayer && !o.ai) {
            // Changes the summary itself, so `add` must come after anything that needs all of its
            // players. The counter takes the logs of a reading of its own and never sees this
            // shortened list.
            std::erase_if(s.players,
                          [](const battles::PlayerSummary& p) { return !battles::IsHuman(p); });
        }
        tally.add(s);
    };
    battles::IndexOptions index;
    index.withPlayers = byUnit;
    index.unitTotals = byUnit;
    // The three settings ask for no more than the question needs. By map or style without --unique
    // all are false; by player only the figures are read; by unit the units and their totals, and
    // the figures too with --unique.
    index.playerFigures = o.unique || byPlayer;
    if (!o.unique) {
        LogReading reading(io, o.logs, index);
        const bool allValid = reading.run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
            Fold(batch, o.logs.names);
            for (auto& s : batch) {
                add(s);
            }
        });
        return WriteTally(io, o, tally, allValid);
    }
    // Which logs count, from a few bytes of each; then the logs once more,
    // each added as it comes.
    ladder::CopyCounter counter;
    // The reading is a temporary, gone at the end of this statement and so before the second
    // begins. Its result is the one that decides the exit status.
    const bool allValid =
        LogReading(io, o.logs, index).run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
            Fold(batch, o.logs.names);
            for (const auto& s : batch) {
                counter.add(s);
            }
        });
    const ladder::CopyOutcome outcome = FinishFirstReading(io, o.logs, index, std::move(counter));
    SecondReading second(outcome);
    // What the statistics take without --unique, and no more.
    battles::IndexOptions tallied = index;
    // The figures served to tell copies apart, which is done by now. By map with --unique, the
    // first reading has them and this one does not, so a log's stamp must come out the same with
    // and without them, or every run would end as changed.
    tallied.playerFigures = byPlayer;
    LogReading again(io, o.logs, tallied);
    // The result is dropped and nothing is told, as the first reading has already spoken of the
    // invalid logs.
    again.run(
        o.logs.paths,
        [&](std::vector<BattleSummary>&& batch) {
            Fold(batch, o.logs.names);
            for (auto& s : batch) {
                if (second.counts(s)) {
                    add(s);
                }
            }
        },
        {}, Told::Nothing);
    // Nothing has been written so far, so a tally mixed from two states of the logs is thrown away
    // whole rather than printed.
    if (second.changed()) {
        io.say(std::string("battlelog stats: ") + kChanged + "\n");
        return 1;
    }
    return WriteTally(io, o, tally, allValid);
}

// The common end of both ways through Stats. `allValid` does not change the figures; it is only
// handed on to Finish for the exit status.
int WriteTally(const CommandIo& io, const StatsOptions& o, battles::StatsTally& tally,
               bool allValid) {
    OutputBuffer out(io.out);
    battles::WriteStats(tally.result(), o.format, io.width,
                        [&](std::string_view text) { out.append(text); });
    return Finish(io, out, allValid);
}

// An empty text means that the target was not asked for. Both may be given, and one run then fills
// both.
struct ExportOptions {
    LogOptions logs;
    std::string csvFolder;
    std::string sqliteFile;
    bool unique = false;
};

// Feeds each log to the open targets and finishes them only if nothing failed on the way. The logs
// are written as they are read, or with --unique in a second reading once the copies are known.
int Export(const CommandIo& io, const ExportOptions& o) {
    std::unique_ptr<battles::CsvExport> csv;
    std::unique_ptr<battles::SqliteExport> sqlite;
    std::vector<std::string> targets;
    // The targets are opened before any log is read, so that one that cannot be made ends the
    // command at once.
    try {
        if (!o.csvFolder.empty()) {
            csv = std::make_unique<battles::CsvExport>(o.csvFolder);
            for (const char* name : {"battles.csv", "players.csv", "units.csv"}) {
                // The same three names that the help gives; they are needed here only to see
                // whether a log read is one of them.
                targets.push_back(platform::JoinPath(o.csvFolder, name));
            }
        }
        if (!o.sqliteFile.empty()) {
            sqlite = std::make_unique<battles::SqliteExport>(o.sqliteFile);
            targets.push_back(o.sqliteFile);
        }
    } catch (const battles::ExportError& e) {
        io.say("battlelog export: " + std::string(e.what()) + "\n");
        return 1;
    }
    const battles::ExportTargets replaced(std::move(targets));
    // Empty as long as all goes well; every later step asks it first. The first failure is the one
    // reported, since nothing more is written after it.
    std::string failure;
    const auto write = [&](const BattleSummary& s) {
        // Only an ExportError becomes a failure of the command; other exceptions pass through.
        // When the CSV tables throw, the database does not get this log.
        try {
            if (csv) {
                csv->add(s);
            }
            if (sqlite) {
                sqlite->add(s);
            }
        } catch (const battles::ExportError& e) {
            failure = e.what();
        }
    };
    battles::IndexOptions index;
    index.withPlayers = true;
    index.playerFigures = o.unique;
    // With --unique, the first reading tells which logs count, from a few
    // bytes of each, and the second writes them as they come; the first is
    // let go before the second.
    ladder::CopyCounter counter;
    // On the heap so that it can be let go before the second reading, and so that the callback can
    // reach it to stop it.
    auto reading = std::make_unique<LogReading>(io, o.logs, index);
    const bool allValid = reading->run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
        // A batch may still arrive after stop() was asked for; it is passed over.
        if (!failure.empty()) {
            return;
        }
        // Every log read, written or not: a target that is one of them
        // would be replaced.
        for (const auto& s : batch) {
            // For example, `export --sqlite a.log a.log` names one file as both target and log: it
            // ends with "a.log: is one of the logs read; not replaced". The batch is checked whole
            // before any of it is written, and as the failure keeps finish() from being called,
            // earlier batches do no harm to the target. The second reading need not check again,
            // as it refuses a set of logs that changed.
            if (const std::string* target = replaced.sameFileAs(s);
                target != nullptr && failure.empty()) {
                failure = *target + ": is one of the logs read; not replaced";
            }
        }
        Fold(batch, o.logs.names);
        for (const auto& s : batch) {
            if (o.unique) {
                // Only counted here: which copy is to be written is known after the last log.
                counter.add(s);
            } else if (failure.empty()) {
                write(s);
            }
        }
        // What fails once fails for good: the logs left are not read.
        if (!failure.empty()) {
            reading->stop();
        }
    });
    reading.reset();
    if (o.unique && failure.empty()) {
        const ladder::CopyOutcome outcome =
            FinishFirstReading(io, o.logs, index, std::move(counter));
        SecondReading second(outcome);
        LogReading again(io, o.logs, index);
        again.run(
            o.logs.paths,
            [&](std::vector<BattleSummary>&& batch) {
                Fold(batch, o.logs.names);
                for (const auto& s : batch) {
                    // After a failure counts() is no longer called, so the number of logs seen
                    // falls short; that is why changed() is asked below only when nothing failed.
                    if (failure.empty() && second.counts(s)) {
                        write(s);
                    }
                }
                if (!failure.empty()) {
                    again.stop();
                }
            },
            {}, Told::Nothing);
        // Some logs may have been written by now, but the failure set here keeps finish() from
        // being called.
        if (failure.empty() && second.changed()) {
            failure = kChanged;
        }
    }
    if (failure.empty()) {
        // Reached only when every wanted log was added. Finishing can fail as well, and is
        // reported in the same way; if the CSV tables fail, the database is not finished.
        try {
            if (csv) {
                csv->finish();
            }
            if (sqlite) {
                sqlite->finish();
            }
        } catch (const battles::ExportError& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) {
        io.say("battlelog export: " + failure + "\n");
        return 1;
    }
    // The export is complete here even when the status is 1: that then tells only that the reading
    // was not wholly valid.
    return allValid ? 0 : 1;
}

// One definition for all three commands. It is handed the flag by reference, so `into` must live
// until the command line is parsed.
Option UniqueOption(bool& into) {
    return FlagOption("--unique", {}, into);
}

} // namespace

int RunList(const CommandIo& io, std::span<const std::string_view> args) {
    ListOptions o;
    // The options and the closing check refer to `o`, which is therefore declared first and must
    // not move before parsing is over.
    CommandLine line{"list", kListUsage, {}, PathsOf(o.logs), [&] { NeedPaths(o.logs); }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(FormatOption(o.format));
    line.options.push_back(UniqueOption(o.unique));
    line.options.push_back(FlagOption("--reverse", {}, o.reverse));
    line.options.push_back({"--sort", {}, true, [&](std::string_view value) {
                                using battles::ListSort;
                                // The words are those that the help lists; a new sort key needs an
                                // entry here and in kListUsage.
                                o.sort = Choice<ListSort>("--sort", value,
                                                          {{"date", ListSort::Date},
                                                           {"map", ListSort::Map},
                                                           {"type", ListSort::Type},
                                                           {"style", ListSort::Style},
                                                           {"host", ListSort::Host},
                                                           {"winner", ListSort::Winner},
                                                           {"lasted", ListSort::Lasted},
                                                           {"file", ListSort::File}});
                            }});
    // A status means that the command is already over and `o` is not to be used; without one, `o`
    // is filled and checked.
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return List(io, o);
}

int RunStats(const CommandIo& io, std::span<const std::string_view> args) {
    StatsOptions o;
    CommandLine line{"stats", kStatsUsage, {}, PathsOf(o.logs), [&] {
                         // Asked before the paths, so that a bare `battlelog stats` is told of the
                         // missing --by first.
                         if (!o.by) {
                             throw UsageError{"--by player|unit|map|style is needed"};
                         }
                         NeedPaths(o.logs);
                     }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(FormatOption(o.format));
    line.options.push_back(UniqueOption(o.unique));
    line.options.push_back(FlagOption("--ai", {}, o.ai));
    line.options.push_back({"--by", {}, true, [&](std::string_view value) {
                                using battles::StatsBy;
                                o.by = Choice<StatsBy>("--by", value,
                                                       {{"player", StatsBy::Player},
                                                        {"unit", StatsBy::Unit},
                                                        {"map", StatsBy::Map},
                                                        {"style", StatsBy::Style}});
                            }});
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Stats(io, o);
}

int RunExport(const CommandIo& io, std::span<const std::string_view> args) {
    ExportOptions o;
    CommandLine line{"export", kExportUsage, {}, PathsOf(o.logs), [&] {
                         // One target is enough and both are allowed, so only the lack of both is
                         // a usage error.
                         if (o.csvFolder.empty() && o.sqliteFile.empty()) {
                             throw UsageError{"--csv FOLDER or --sqlite FILE is needed"};
                         }
                         NeedPaths(o.logs);
                     }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(UniqueOption(o.unique));
    line.options.push_back(TextOption("--csv", o.csvFolder, "a folder"));
    line.options.push_back(TextOption("--sqlite", o.sqliteFile, "a file"));
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Export(io, o);
}

} // namespace cli
