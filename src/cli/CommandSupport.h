// What the commands share: their option tables and the one parser over
// them, the options of every command over many logs, the progress line,
// one reading of logs through the index with its messages, and the end of a
// command's output.
#pragma once

#include "CommandIo.h"
#include "OutputBuffer.h"
#include "battles/BattleIndex.h"
#include "battles/Formats.h"
#include "ladder/Ladder.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// A usage error: one line, then a hint to the command's help.
struct UsageError {
    std::string what;
};

// One option of a command's table.
struct Option {
    std::string_view name;  // "--format"
    std::string_view alias; // "-r", or empty
    // Takes a value ("--format csv" or "--format=csv"), or is a flag.
    bool takesValue = false;
    // Takes the value (empty for a flag); throws UsageError for one it refuses.
    std::function<void(std::string_view)> take;
};

// A command as its arguments are read: its name, its usage text (--help
// prints it), its options and what takes the other arguments.
struct CommandLine {
    std::string_view name;
    std::string_view usage;
    std::vector<Option> options;
    // Each argument that is not an option, in order; after "--" every one.
    std::function<void(std::string_view)> operand;
    // Run after the arguments unless --help was asked: what they lack
    // together (throws UsageError).
    std::function<void()> check;
};

// Reads `args` by `line`. Empty when the command is to go on; otherwise the
// exit status it ends with: 0 after its help (1 when that could not be
// written), 2 after a usage error, said on err.
std::optional<int> ParseCommandLine(const CommandIo& io, const CommandLine& line,
                                    std::span<const std::string_view> args);

// Says a usage error of `command` on err; returns 2, its exit status.
int SayUsageError(const CommandIo& io, std::string_view command, std::string_view what);

// The option's value when it is one of `choices`' names.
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
    throw UsageError{std::string(option) + " wants one of " + names + ", not '" +
                     std::string(value) + "'"};
}

// An option taking a value that may not be empty ("--csv wants a folder").
Option TextOption(std::string_view name, std::string& into, std::string_view wants);
// An option that sets `into`.
Option FlagOption(std::string_view name, std::string_view alias, bool& into);

// --format table|csv|json, or table|json without `csv`.
Option FormatOption(battles::OutputFormat& into, bool csv = true);

// What every command over many logs takes.
struct LogOptions {
    bool recursive = false;
    bool noCache = false;
    std::string namesFile;
    ladder::NameMap names;
    std::vector<std::string> paths;
};

// -r/--recursive, --no-cache and --names FILE.
void AddLogOptions(std::vector<Option>& options, LogOptions& into);
// An operand taker that adds each to `options.paths`.
std::function<void(std::string_view)> PathsOf(LogOptions& options);
// "no PATH given" when there is none.
void NeedPaths(const LogOptions& options);
// Reads the names file, when one was given. Empty on success; otherwise the
// exit status, 2, after the message on err.
std::optional<int> ReadNames(const CommandIo& io, std::string_view command, LogOptions& options);

// ParseCommandLine, then ReadNames.
std::optional<int> ParseLogCommand(const CommandIo& io, const CommandLine& line,
                                   std::span<const std::string_view> args, LogOptions& options);

// "Reading logs: done/total" (or another step) on err, only when it is a
// terminal and the work takes more than a moment; gone again when done.
class Progress {
public:
    explicit Progress(const CommandIo& io, std::string_view step = "Reading logs")
        : io_(io), step_(step), shown_(io.errIsTerminal), start_(now()) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t done, std::size_t total);
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point now() const { return io_.clock ? io_.clock() : Clock::now(); }
    const CommandIo& io_;
    std::string_view step_;
    bool shown_;
    bool written_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

// Which of a reading's messages go to err: a second reading of the same
// logs leaves out what the first said.
enum class Told { Everything, AllButTheCacheNotice, Nothing };

// One run of the index over logs, with the progress line and the messages of
// the logs that failed, the paths that gave no log and the cache.
class LogReading {
public:
    // `index` says what each summary holds; where the logs are looked for
    // and the cache come from `options` and `io`.
    LogReading(const CommandIo& io, const LogOptions& options, battles::IndexOptions index);

    using Take = std::function<void(std::vector<battles::BattleSummary>&& batch)>;
    using Found = std::function<void(std::size_t total)>;

    // Reads `paths`, handing every batch to `take` in order and the number of
    // logs found to `found` (once, before the first batch). False when a log
    // was invalid or could not be read, or a path gave no log.
    bool run(const std::vector<std::string>& paths, const Take& take, const Found& found = {},
             Told told = Told::Everything, std::string_view step = "Reading logs");

    // Ends the run soon, from `take`: for a caller that can use no more.
    void stop() { index_.cancel(); }

    // Has run() call `take` on the calling thread while the index reads on
    // (RunTakingHere), so that what it does with each batch overlaps with
    // the reading; `take` must then say nothing on io, where the progress
    // goes from the index's thread.
    void takeHere() { takeHere_ = true; }

private:
    const CommandIo& io_;
    battles::BattleIndex index_;
    bool takeHere_ = false;
};

// One line on err for each battle whose copies differ in figures the
// copies' rule does not look at: the fields, then the files.
void ReportDisagreements(const CommandIo& io,
                         const std::vector<ladder::Disagreement>& disagreements);

// Flushes the output; the command's exit status: 1 when it could not be
// written (said on err) or `allValid` is false, else 0.
int Finish(const CommandIo& io, OutputBuffer& out, bool allValid);

} // namespace cli
