/*
 * Turns a command's arguments into options, reads the battle logs they name and puts what went
 * wrong on err. The parsing steps return an empty optional when the command may go on, and
 * otherwise the exit status it should end with. Options must be parsed before a LogReading is
 * built, since its constructor copies them into the index settings. During a run, failures are
 * gathered and said only once the progress line is gone.
 */
#include "CommandSupport.h"

#include "Commands.h"
#include "TakeHere.h"
#include "battles/Formats.h"
#include "text/Escapes.h"

#include <cstdio>

namespace cli {

namespace {

const Option* Find(const CommandLine& line, std::string_view name) {
    for (const Option& option : line.options) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) {
            return &option;
        }
    }
    return nullptr;
}

// True when --help was asked; throws UsageError.
bool Parse(const CommandLine& line, std::span<const std::string_view> args) {
    bool help = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and an empty argument count as operands. Testing optionsEnded first makes a
        // second "--" an operand too.
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            line.operand(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only the first '=' splits, so "--names=a=b" gives the value "a=b". "--names=" gives an
        // empty value, which differs from none. "-r=x" is not split and is looked up whole.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const bool isHelp = name == "--help" || name == "-h";
        const Option* option = isHelp ? nullptr : Find(line, name);
        if (!isHelp && option == nullptr) {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
        // Help doesn't end the loop, so an unknown option after it still throws.
        if (isHelp || !option->takesValue) {
            if (inlineValue) {
                throw UsageError{std::string(name) + " takes no value"};
            }
            if (isHelp) {
                help = true;
            } else {
                option->take({});
            }
            continue;
        }
        if (!inlineValue && i + 1 >= args.size()) {
            throw UsageError{std::string(name) + " wants a value"};
        }
        // The next argument is taken whatever it looks like: in "--names -r", "-r" becomes the
        // file name. The increment keeps the loop from reading it again.
        option->take(inlineValue ? *inlineValue : args[++i]);
    }
    // Skipped for help, so that "--help" works without the operands a command otherwise demands.
    if (!help && line.check) {
        line.check();
    }
    return help;
}

} // namespace

Command FindCommand(std::string_view name) {
    static constexpr std::pair<std::string_view, Command> kCommands[] = {
        {"json", RunJson},     {"list", RunList},       {"stats", RunStats},
        {"export", RunExport}, {"report", RunReport},   {"ladder", RunLadder},
        {"player", RunPlayer}, {"balance", RunBalance}, {"logfolder", RunLogFolder},
    };
    for (const auto& [command, run] : kCommands) {
        if (command == name) {
            return run;
        }
    }
    return nullptr;
}

// `what` can quote a raw argument, so it goes through Visible; `command` is put in as it is.
int SayUsageError(const CommandIo& io, std::string_view command, std::string_view what) {
    const std::string name(command);
    io.say("battlelog " + name + ": " + text::Visible(what) + "\nTry 'battlelog " + name +
           " --help'.\n");
    return 2;
}

std::optional<int> ParseCommandLine(const CommandIo& io, const CommandLine& line,
                                    std::span<const std::string_view> args) {
    // UsageErrors thrown inside the option, operand and check callbacks end up here too, which is
    // how their texts reach the user.
    try {
        if (!Parse(line, args)) {
            return std::nullopt;
        }
    } catch (const UsageError& e) {
        return SayUsageError(io, line.name, e.what);
    }
    const bool written = io.out.write(line.usage);
    // The flush comes first in the condition so that it runs even after a failed write; either
    // failure gives 1.
    return io.out.flush() && written ? 0 : 1;
}

// The option holds a reference to `into` and views of `name` and `wants`, so all three must
// outlive it. With "--names=" the user reads "--names wants a file".
Option TextOption(std::string_view name, std::string& into, std::string_view wants) {
    return {name, {}, true, [name, &into, wants](std::string_view value) {
                if (value.empty()) {
                    throw UsageError{std::string(name) + " wants " + std::string(wants)};
                }
                into = value;
            }};
}

Option FlagOption(std::string_view name, std::string_view alias, bool& into) {
    return {name, alias, false, [&into](std::string_view) { into = true; }};
}

Option FormatOption(battles::OutputFormat& into, bool csv) {
    return {"--format", {}, true, [&into, csv](std::string_view value) {
                using battles::OutputFormat;
                into = csv ? Choice<OutputFormat>("--format", value,
                                                  {{"table", OutputFormat::Table},
                                                   {"csv", OutputFormat::Csv},
                                                   {"json", OutputFormat::Json}})
                           : Choice<OutputFormat>(
                                 "--format", value,
                                 {{"table", OutputFormat::Table}, {"json", OutputFormat::Json}});
            }};
}

// The options write straight into `into`, which must stay in place until parsing is over.
// "--names" stores just the path; ReadNames opens the file later.
void AddLogOptions(std::vector<Option>& options, LogOptions& into) {
    options.push_back(FlagOption("--recursive", "-r", into.recursive));
    options.push_back(FlagOption("--no-cache", {}, into.noCache));
    options.push_back(TextOption("--names", into.namesFile, "a file"));
}

std::function<void(std::string_view)> PathsOf(LogOptions& options) {
    return [&options](std::string_view arg) { options.paths.emplace_back(arg); };
}

// Throws rather than returning a status, so it has to run within ParseCommandLine, as a line's
// check, to become a usage message.
void NeedPaths(const LogOptions& options) {
    if (options.paths.empty()) {
        throw UsageError{"no PATH given"};
    }
}

std::optional<int> ReadNames(const CommandIo& io, std::string_view command, LogOptions& options) {
    if (options.namesFile.empty()) {
        return std::nullopt;
    }
    try {
        options.names = ladder::NameMap::Read(options.namesFile);
        return std::nullopt;
    } catch (const ladder::NamesError& e) {
        io.say("battlelog " + std::string(command) + ": " + text::Visible(e.what()) + "\n");
        return 2;
    }
}

std::optional<int> ParseLogCommand(const CommandIo& io, const CommandLine& line,
                                   std::span<const std::string_view> args, LogOptions& options) {
    // Tests whether a status is present, not its value: help yields 0 and must still stop the
    // command before the names file is read.
    if (const auto status = ParseCommandLine(io, line, args)) {
        return status;
    }
    return ReadNames(io, line.name, options);
}

void Progress::update(std::size_t done, std::size_t total) {
    if (!shown_ || done >= total) {
        return;
    }
    const auto now = this->now();
    // Quick runs draw nothing. With calls at 650, 720, 790 and 830 ms after the start, the second
    // and fourth draw: the first is too early, and the third comes only 70 ms after a drawing.
    if (now - start_ < std::chrono::milliseconds(700) ||
        now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    std::string line = "\r";
    line += step_;
    line += ": ";
    line += std::to_string(done);
    line += '/';
    line += std::to_string(total);
    io_.say(line);
    // The line has no newline to push it out of a buffer.
    io_.err.flush();
    written_ = true;
}

// Erases the line only if one was drawn, so no escape codes reach an err that never showed
// progress. A second call does nothing.
void Progress::clear() {
    if (written_) {
        io_.say("\r\033[K");
        io_.err.flush();
        written_ = false;
    }
}

namespace {

// Overwrites these three settings and leaves the others as the caller chose them.
battles::IndexOptions Completed(battles::IndexOptions index, const CommandIo& io,
                                const LogOptions& options) {
    index.recursive = options.recursive;
    index.useCache = !options.noCache;
    index.cacheFile = io.cacheFile;
    return index;
}

} // namespace

LogReading::LogReading(const CommandIo& io, const LogOptions& options, battles::IndexOptions index)
    : io_(io), index_(Completed(std::move(index), io, options)) {}

// True when every summary was valid and the index met no problem; a cache notice doesn't count
// against it. The callbacks refer to locals here, so they must not be called after the index run
// returns.
bool LogReading::run(const std::vector<std::string>& paths, const Take& take, const Found& found,
                     Told told, std::string_view step) {
    Progress progress(io_, step);
    std::string failures;
    bool allValid = true;
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
        // Failures are noted before the batch is moved away. Invalid summaries are still handed to
        // `take`.
        for (const auto& summary : batch) {
            if (!summary.valid) {
                allValid = false;
                failures +=
                    "battlelog: " + text::ShownFileName(summary.file) + ": " + summary.error + "\n";
            }
        }
        take(std::move(batch));
    };
    callbacks.progress = [&](std::size_t done, std::size_t total) {
        if (done == 0 && found) {
            found(total);
        }
        progress.update(done, total);
    };
    const battles::IndexOutcome outcome = takeHere_
                                              ? RunTakingHere(index_, paths, std::move(callbacks))
                                              : index_.run(paths, std::move(callbacks));
    // Must come before any message, which would otherwise be appended to the progress line.
    progress.clear();
    if (!outcome.problems.empty()) {
        allValid = false;
    }
    // Tested after the problems are counted, so a silent run still returns false for them.
    if (told == Told::Nothing) {
        return allValid;
    }
    std::string said;
    if (!outcome.cacheNotice.empty() && told == Told::Everything) {
        said += "battlelog: " + outcome.cacheNotice + "\n";
    }
    for (const auto& problem : outcome.problems) {
        said += "battlelog: " + text::ShownFileName(problem.path) + ": " + problem.message + "\n";
    }
    said += failures;
    io_.say(said);
    return allValid;
}

// Puts one line per disagreement on err and leaves the exit status alone. Names are joined with ",
// " before all but the first.
void ReportDisagreements(const CommandIo& io,
                         const std::vector<ladder::Disagreement>& disagreements) {
    std::string said;
    for (const auto& d : disagreements) {
        std::string fields;
        for (const auto& f : d.fields) {
            fields += fields.empty() ? "" : ", ";
            fields += f;
        }
        std::string files;
        for (const auto& f : d.files) {
            files += files.empty() ? "" : ", ";
            files += battles::FileNameText(f);
        }
        said += "battlelog: copies of one battle differ in " + text::Visible(fields) + ": " +
                text::Visible(files) + "\n";
    }
    io.say(said);
}

// Call it last, once all output is in `out`, as the flush sends the remainder. The reason is read
// from io.out, so `out` has to write there. Failed output and invalid logs both give 1.
int Finish(const CommandIo& io, OutputBuffer& out, bool allValid) {
    if (!out.flush()) {
        io.say("battlelog: cannot write the output: " + io.out.failure() + "\n");
        return 1;
    }
    return allValid ? 0 : 1;
}

} // namespace cli
