// battlelog json FILE...: each log's record as one line of JSON.
#include "CommandSupport.h"
#include "Commands.h"
#include "InOrder.h"
#include "OutputBuffer.h"
#include "RecordJson.h"
#include "logreading/ParseLog.h"
#include "logreading/modLogFile.h"
#include "platform/Processors.h"
#include "text/Escapes.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr std::string_view kJsonUsage =
    "Usage: battlelog json [--] FILE...\n"
    "Print each battle log as one line of JSON (JSON Lines), in the order given.\n"
    "\n"
    "Each line holds \"file\" (the path as given), then every field of the battle\n"
    "record, its players and their units, in the record's own order; texts are\n"
    "decoded from Windows-1252 to UTF-8. A log that does not parse still prints\n"
    "what was read, with \"Valid\": false, and \"Invalid logfile format\" goes to\n"
    "stderr with the file's name. A file that cannot be read prints no line.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and exit\n"
    "  --           end of options: every later argument is a FILE\n"
    "\n"
    "Exit status: 0 when every log was valid, 1 when a log was invalid or could\n"
    "not be read, 2 for a usage error.\n";

// What reading one FILE gave, kept until its turn to be written.
struct FileOutcome {
    std::string messages;            // for stderr, one line each
    std::vector<std::string> blocks; // the record's JSON line; none when the file was not read
    bool valid = false;
};

// The logs under way at once hold about this many bytes of files together
// (each takes about twice its size while its JSON is made); a bigger log is
// read alone.
constexpr std::size_t kBytesUnderWay = std::size_t{24} << 20;

// The size of the file at `path`, as the weight of reading it; 0 when it
// cannot be told (the parse will say why).
std::size_t FileWeight(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return 0;
    }
    return static_cast<std::size_t>(st.st_size);
}

FileOutcome ReadOne(const std::string& file) {
    FileOutcome outcome;
    try {
        logreading::ParseResult parsed = logreading::ParseLogFile(file);
        // A file that was read, in full or not, has its record printed.
        if (parsed.record.Valid || parsed.error == logreading::kInvalidLogMessage) {
            BlockText text;
            WriteRecordJson(text, file, parsed.record);
            text.tail() += '\n';
            outcome.blocks = text.take();
            outcome.valid = parsed.record.Valid;
        }
        if (!parsed.error.empty()) {
            outcome.messages =
                "battlelog: " + text::ShownFileName(file) + ": " + parsed.error + "\n";
        }
    } catch (const std::bad_alloc&) {
        // What was made so far is gone again: say so and go on.
        outcome = FileOutcome{};
        outcome.messages = "battlelog: " + text::ShownFileName(file) + ": " +
                           std::string(logreading::kNoMemoryMessage) + "\n";
    }
    return outcome;
}

} // namespace

int RunJson(const CommandIo& io, std::span<const std::string_view> args) {
    std::vector<std::string> files;
    const CommandLine line{"json",
                           kJsonUsage,
                           {},
                           [&](std::string_view file) { files.emplace_back(file); },
                           [&] {
                               if (files.empty()) {
                                   throw UsageError{"no FILE given"};
                               }
                           }};
    if (const auto status = ParseCommandLine(io, line, args)) {
        return *status;
    }

    // Logs are read on several threads, each parse on its own, and written
    // in the order given.
    const unsigned workers = std::min(platform::UsableProcessorCount(), 8U);
    int status = 0;
    OutputBuffer out(io.out);
    ForEachInOrder(
        files.size(), InOrderLimits{workers, 4 * std::size_t{workers}, kBytesUnderWay},
        [&files](std::size_t i) { return FileWeight(files[i]); },
        [&files](std::size_t i, unsigned) { return ReadOne(files[i]); },
        [&out, &status, &io](std::size_t, FileOutcome&& outcome) {
            if (!outcome.messages.empty()) {
                // The records before it go out first, so that stdout and
                // stderr stay in step for a reader watching both.
                out.flush();
                io.say(outcome.messages);
            }
            if (!outcome.valid) {
                status = 1;
            }
            for (std::string& block : outcome.blocks) {
                out.append(block);
                std::string().swap(block);
            }
        });
    return Finish(io, out, status == 0);
}

} // namespace cli
