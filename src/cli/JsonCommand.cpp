// battlelog json FILE...: each log's record as one line of JSON.
#include "Commands.h"
#include "InOrder.h"
#include "RecordJson.h"
#include "logreading/BattleRecords.h"
#include "logreading/ParseLog.h"
#include "logreading/modLogFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace cli {
namespace {

using logreading::BattleRecord;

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

// Output goes out in large blocks: the records of a whole folder may be
// written, and one write per record or per field would dominate.
class OutputBuffer {
public:
    OutputBuffer() { buffer_.reserve(kFlushSize * 2); }
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void appendLine(const std::string& line) {
        buffer_ += line;
        buffer_ += '\n';
        if (buffer_.size() >= kFlushSize) {
            flush();
        }
    }

    // Writes what is held; false once any write has failed.
    bool flush() {
        if (!buffer_.empty()) {
            if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
                failed_ = true;
            }
            buffer_.clear();
        }
        if (std::fflush(stdout) != 0) {
            failed_ = true;
        }
        return !failed_;
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::string buffer_;
    bool failed_ = false;
};

// What reading one FILE gave, kept until its turn to be written.
struct FileOutcome {
    std::string messages; // for stderr, one line each
    std::string line;     // the record's JSON; empty when the file was refused
    bool valid = false;
};

int UsageError(std::string_view what) {
    std::fprintf(stderr, "battlelog json: %.*s\nTry 'battlelog json --help'.\n",
                 static_cast<int>(what.size()), what.data());
    return 2;
}

} // namespace

int RunJson(std::span<const std::string_view> args) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string_view arg : args) {
        if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--help" || arg == "-h") {
                std::fwrite(kJsonUsage.data(), 1, kJsonUsage.size(), stdout);
                return std::fflush(stdout) == 0 ? 0 : 1;
            } else {
                return UsageError("unknown option '" + std::string(arg) + "'");
            }
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        return UsageError("no FILE given");
    }

    // Logs are read on several threads, each parse on its own, and written
    // in the order given.
    const unsigned workers = std::min(std::max(std::thread::hardware_concurrency(), 1U), 8U);
    std::vector<RecordJson> json(workers);
    int status = 0;
    OutputBuffer out;
    ForEachInOrder(
        files.size(), workers, 4 * std::size_t{workers},
        [&files, &json](std::size_t i, unsigned worker) {
            const std::string& file = files[i];
            FileOutcome outcome;
            logreading::ParseResult parsed = logreading::ParseLogFile(file);
            if (!parsed.error.empty()) {
                outcome.messages = "battlelog: " + file + ": " + parsed.error + "\n";
            }
            // A file that was read, in full or not, has its record printed.
            if (parsed.record.Valid || parsed.error == logreading::kInvalidLogMessage) {
                outcome.valid = parsed.record.Valid;
                outcome.line = json[worker].set(file, parsed.record).dump();
            }
            return outcome;
        },
        [&out, &status](std::size_t, FileOutcome&& outcome) {
            if (!outcome.messages.empty()) {
                // The records before it go out first, so that stdout and
                // stderr stay in step for a reader watching both.
                out.flush();
                std::fputs(outcome.messages.c_str(), stderr);
            }
            if (!outcome.valid) {
                status = 1;
            }
            if (!outcome.line.empty()) {
                out.appendLine(outcome.line);
            }
        });
    if (!out.flush()) {
        std::fprintf(stderr, "battlelog: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace cli
