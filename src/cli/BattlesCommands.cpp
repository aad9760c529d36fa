// battlelog list, stats and export: questions over many logs, answered
// through the battle index.
#include "CommandSupport.h"
#include "Commands.h"
#include "OutputBuffer.h"
#include "TableWidth.h"
#include "battles/BattleIndex.h"
#include "battles/Export.h"
#include "battles/Formats.h"
#include "battles/Statistics.h"
#include "ladder/Ladder.h"
#include "platform/Paths.h"
#include "platform/Terminal.h"
#include "text/Escapes.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

enum class Command { List, Stats, Export };

const char* NameOf(Command command) {
    switch (command) {
    case Command::List:
        return "list";
    case Command::Stats:
        return "stats";
    case Command::Export:
        return "export";
    }
    return "";
}

struct Options {
    bool recursive = false;
    bool noCache = false;
    battles::ListSort sort = battles::ListSort::Date;
    bool reverse = false;
    battles::OutputFormat format = battles::OutputFormat::Table;
    std::optional<battles::StatsBy> by;
    std::string csvFolder;
    std::string sqliteFile;
    std::vector<std::string> paths;
    bool help = false;
    bool unique = false;
    bool ai = false;
    std::string namesFile;
    ladder::NameMap names;
};

class UsageError {
public:
    explicit UsageError(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

template <class T>
T Choice(std::string_view option, std::string_view value,
         std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string names;
    for (const auto& [name, result] : choices) {
        if (value == name) {
            return result;
        }
        names += names.empty() ? "" : ", ";
        names += name;
    }
    throw UsageError(std::string(option) + " wants one of " + names + ", not '" +
                     std::string(value) + "'");
}

Options ParseOptions(Command command, std::span<const std::string_view> args) {
    Options o;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            o.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const auto value = [&]() -> std::string_view {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= args.size()) {
                throw UsageError(std::string(name) + " wants a value");
            }
            return args[++i];
        };
        const auto flag = [&] {
            if (inlineValue) {
                throw UsageError(std::string(name) + " takes no value");
            }
        };
        const bool listOrStats = command == Command::List || command == Command::Stats;
        if (name == "--help" || name == "-h") {
            flag();
            o.help = true;
        } else if (name == "--recursive" || name == "-r") {
            flag();
            o.recursive = true;
        } else if (name == "--no-cache") {
            flag();
            o.noCache = true;
        } else if (name == "--format" && listOrStats) {
            o.format = Choice<battles::OutputFormat>(name, value(),
                                                     {{"table", battles::OutputFormat::Table},
                                                      {"csv", battles::OutputFormat::Csv},
                                                      {"json", battles::OutputFormat::Json}});
        } else if (name == "--sort" && command == Command::List) {
            o.sort = Choice<battles::ListSort>(name, value(),
                                               {{"date", battles::ListSort::Date},
                                                {"map", battles::ListSort::Map},
                                                {"type", battles::ListSort::Type},
                                                {"style", battles::ListSort::Style},
                                                {"host", battles::ListSort::Host},
                                                {"winner", battles::ListSort::Winner},
                                                {"lasted", battles::ListSort::Lasted},
                                                {"file", battles::ListSort::File}});
        } else if (name == "--reverse" && command == Command::List) {
            flag();
            o.reverse = true;
        } else if (name == "--by" && command == Command::Stats) {
            o.by = Choice<battles::StatsBy>(name, value(),
                                            {{"player", battles::StatsBy::Player},
                                             {"unit", battles::StatsBy::Unit},
                                             {"map", battles::StatsBy::Map},
                                             {"style", battles::StatsBy::Style}});
        } else if (name == "--unique") {
            flag();
            o.unique = true;
        } else if (name == "--ai" && command == Command::Stats) {
            flag();
            o.ai = true;
        } else if (name == "--names") {
            o.namesFile = value();
            if (o.namesFile.empty()) {
                throw UsageError("--names wants a file");
            }
        } else if (name == "--csv" && command == Command::Export) {
            o.csvFolder = value();
            if (o.csvFolder.empty()) {
                throw UsageError("--csv wants a folder");
            }
        } else if (name == "--sqlite" && command == Command::Export) {
            o.sqliteFile = value();
            if (o.sqliteFile.empty()) {
                throw UsageError("--sqlite wants a file");
            }
        } else {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (o.help) {
        return o;
    }
    if (command == Command::Stats && !o.by) {
        throw UsageError("--by player|unit|map|style is needed");
    }
    if (command == Command::Export && o.csvFolder.empty() && o.sqliteFile.empty()) {
        throw UsageError("--csv FOLDER or --sqlite FILE is needed");
    }
    if (o.paths.empty()) {
        throw UsageError("no PATH given");
    }
    return o;
}

// Runs the index over the options' paths, handing every summary to `take`
// in the order found; prints the messages of failed logs, of paths that gave
// no log and of the cache on stderr. False when a log or a path failed.
template <class TakeBatch, class Found>
bool IndexBatches(const Options& o, bool withPlayers, TakeBatch takeBatch, Found found,
                  bool unitTotals = false, bool figures = false) {
    battles::IndexOptions options;
    options.recursive = o.recursive;
    options.useCache = !o.noCache;
    options.withPlayers = withPlayers;
    options.unitTotals = unitTotals;
    // Copies are told apart by their players' figures.
    options.playerFigures = o.unique || figures;
    battles::BattleIndex index(options);
    Progress progress;
    std::string failures;
    bool allValid = true;
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
        for (const auto& summary : batch) {
            if (!summary.valid) {
                allValid = false;
                failures +=
                    "battlelog: " + text::ShownFileName(summary.file) + ": " + summary.error + "\n";
            }
        }
        if (!o.names.empty()) {
            for (auto& summary : batch) {
                ladder::FoldNames(summary, o.names);
            }
        }
        takeBatch(std::move(batch));
    };
    callbacks.progress = [&](std::size_t done, std::size_t total) {
        if (done == 0) {
            found(total);
        }
        progress.update(done, total);
    };
    const battles::IndexOutcome outcome = index.run(o.paths, std::move(callbacks));
    progress.clear();
    if (!outcome.cacheNotice.empty()) {
        std::fprintf(stderr, "battlelog: %s\n", outcome.cacheNotice.c_str());
    }
    for (const auto& problem : outcome.problems) {
        std::fprintf(stderr, "battlelog: %s: %s\n", text::ShownFileName(problem.path).c_str(),
                     problem.message.c_str());
        allValid = false;
    }
    std::fputs(failures.c_str(), stderr);
    return allValid;
}

// IndexBatches, one summary at a time.
template <class Take, class Found>
bool IndexLogs(const Options& o, bool withPlayers, Take take, Found found, bool unitTotals = false,
               bool figures = false) {
    return IndexBatches(
        o, withPlayers,
        [&](std::vector<BattleSummary>&& batch) {
            for (auto& summary : batch) {
                take(std::move(summary));
            }
        },
        found, unitTotals, figures);
}

// With --unique: the logs that count for their battles (the first of each
// battle's copies), in the order given, and how many logs each stands for.
// The names are folded already.
std::vector<std::pair<const BattleSummary*, std::size_t>>
FirstCopies(std::span<const BattleSummary* const> battles) {
    const ladder::CopyGroups groups = ladder::FindCopies(battles);
    ReportDisagreements(groups.disagreements);
    std::vector<std::pair<const BattleSummary*, std::size_t>> firsts;
    for (std::size_t i = 0; i < battles.size(); ++i) {
        if (groups.copies[i] > 0) {
            firsts.emplace_back(battles[i], groups.copies[i]);
        }
    }
    return firsts;
}

int Finish(OutputBuffer& out, bool allValid) {
    if (!out.flush()) {
        std::fprintf(stderr, "battlelog: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return allValid ? 0 : 1;
}

int RunList(const Options& o) {
    // The batches are kept as they come and the summaries sorted and written
    // where they lie: moving each of tens of thousands costs more than all
    // the rest of taking them.
    std::vector<std::vector<BattleSummary>> batches;
    std::vector<const BattleSummary*> battles;
    const bool allValid = IndexBatches(
        o, false,
        [&](std::vector<BattleSummary>&& batch) {
            batches.push_back(std::move(batch));
            for (const auto& summary : batches.back()) {
                battles.push_back(&summary);
            }
        },
        [&](std::size_t total) { battles.reserve(total); });
    OutputBuffer out;
    const auto sink = [&](std::string_view text) { out.append(text); };
    if (o.unique) {
        std::unordered_map<const BattleSummary*, std::size_t> copiesOf;
        for (const auto& [first, copies] : FirstCopies(battles)) {
            copiesOf.emplace(first, copies);
        }
        std::erase_if(battles, [&](const BattleSummary* b) { return !copiesOf.contains(b); });
        battles::SortBattles(battles, o.sort, o.reverse);
        std::vector<std::size_t> copies;
        copies.reserve(battles.size());
        for (const BattleSummary* b : battles) {
            copies.push_back(copiesOf.at(b));
        }
        battles::WriteList(battles, copies, o.format, TableWidth(), sink);
        return Finish(out, allValid);
    }
    battles::SortBattles(battles, o.sort, o.reverse);
    battles::WriteList(battles, o.format, TableWidth(), sink);
    return Finish(out, allValid);
}

int RunStats(const Options& o) {
    const battles::StatsBy by = *o.by;
    battles::StatsTally tally(by);
    const bool byUnit = by == battles::StatsBy::Unit;
    const bool byPlayer = by == battles::StatsBy::Player;
    const auto add = [&](BattleSummary& s) {
        // AI players are factions, not people.
        if (byPlayer && !o.ai) {
            std::erase_if(s.players,
                          [](const battles::PlayerSummary& p) { return !battles::IsHuman(p); });
        }
        tally.add(s);
    };
    std::vector<std::vector<BattleSummary>> batches;
    const bool allValid = IndexBatches(
        o, byUnit,
        [&](std::vector<BattleSummary>&& batch) {
            if (o.unique) {
                batches.push_back(std::move(batch));
                return;
            }
            for (auto& s : batch) {
                add(s);
            }
        },
        [](std::size_t) {}, byUnit, byPlayer);
    if (o.unique) {
        std::vector<const BattleSummary*> all;
        for (const auto& batch : batches) {
            for (const auto& s : batch) {
                all.push_back(&s);
            }
        }
        for (const auto& [first, copies] : FirstCopies(all)) {
            if (byPlayer && !o.ai) {
                BattleSummary humans = *first;
                add(humans);
            } else {
                tally.add(*first);
            }
        }
    }
    OutputBuffer out;
    battles::WriteStats(tally.result(), o.format, TableWidth(),
                        [&](std::string_view text) { out.append(text); });
    return Finish(out, allValid);
}

// True when `target` is the same file as the log `log`: an export never
// replaces a log it reads.
bool SameFile(const std::string& target, const std::string& log) {
    if (platform::SplitPath(target).second != platform::SplitPath(log).second) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::equivalent(platform::FsPath(target), platform::FsPath(log), ec);
}

int RunExport(const Options& o) {
    std::unique_ptr<battles::CsvExport> csv;
    std::unique_ptr<battles::SqliteExport> sqlite;
    std::vector<std::string> targets;
    try {
        if (!o.csvFolder.empty()) {
            csv = std::make_unique<battles::CsvExport>(o.csvFolder);
            for (const char* name : {"battles.csv", "players.csv", "units.csv"}) {
                targets.push_back(platform::JoinPath(o.csvFolder, name));
            }
        }
        if (!o.sqliteFile.empty()) {
            sqlite = std::make_unique<battles::SqliteExport>(o.sqliteFile);
            targets.push_back(o.sqliteFile);
        }
    } catch (const battles::ExportError& e) {
        std::fprintf(stderr, "battlelog export: %s\n", e.what());
        return 1;
    }
    std::string failure;
    const auto write = [&](const BattleSummary& s) {
        if (!failure.empty()) {
            return;
        }
        for (const auto& target : targets) {
            if (SameFile(target, s.file)) {
                failure = target + ": is one of the logs read; not replaced";
                return;
            }
        }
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
    std::vector<std::vector<BattleSummary>> batches;
    const bool allValid = IndexBatches(
        o, true,
        [&](std::vector<BattleSummary>&& batch) {
            if (o.unique) {
                batches.push_back(std::move(batch));
                return;
            }
            for (const auto& s : batch) {
                write(s);
            }
        },
        [](std::size_t) {});
    if (o.unique) {
        std::vector<const BattleSummary*> all;
        for (const auto& batch : batches) {
            for (const auto& s : batch) {
                all.push_back(&s);
            }
        }
        for (const auto& [first, copies] : FirstCopies(all)) {
            write(*first);
        }
    }
    if (failure.empty()) {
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
        std::fprintf(stderr, "battlelog export: %s\n", failure.c_str());
        return 1;
    }
    return allValid ? 0 : 1;
}

int Run(Command command, std::span<const std::string_view> args) {
    Options options;
    try {
        options = ParseOptions(command, args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "battlelog %s: %s\nTry 'battlelog %s --help'.\n", NameOf(command),
                     e.what().c_str(), NameOf(command));
        return 2;
    }
    if (!options.namesFile.empty()) {
        try {
            options.names = ladder::NameMap::Read(options.namesFile);
        } catch (const ladder::NamesError& e) {
            std::fprintf(stderr, "battlelog %s: %s\n", NameOf(command), e.what());
            return 2;
        }
    }
    if (options.help) {
        const char* usage = command == Command::List    ? kListUsage
                            : command == Command::Stats ? kStatsUsage
                                                        : kExportUsage;
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    switch (command) {
    case Command::List:
        return RunList(options);
    case Command::Stats:
        return RunStats(options);
    case Command::Export:
        return RunExport(options);
    }
    return 2;
}

} // namespace

int RunList(std::span<const std::string_view> args) {
    return Run(Command::List, args);
}
int RunStats(std::span<const std::string_view> args) {
    return Run(Command::Stats, args);
}
int RunExport(std::span<const std::string_view> args) {
    return Run(Command::Export, args);
}

} // namespace cli
