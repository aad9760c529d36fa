// battlelog json FILE...: each log's record as one line of JSON.
#include "Commands.h"
#include "InOrder.h"
#include "RecordJson.h"
#include "logreading/BattleRecords.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

// Collects the parser's messages for one file as "battlelog: FILE: text"
// lines while it lives.
class FileMessages {
public:
    FileMessages(const std::string& file, std::string& into)
        : previous_(platform::SetMessageHandler([&file, &into](const platform::Message& m) {
              into += "battlelog: " + file + ": " + m.text + "\n";
          })) {}
    ~FileMessages() { platform::SetMessageHandler(std::move(previous_)); }
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

private:
    platform::MessageHandler previous_;
};

bool HasHiddenName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return start < path.size() && path[start] == '.';
}

// Why a path that OpenLogFile refused is no log that can be read.
std::string WhyRefused(const std::string& path) {
    if (path.empty()) {
        return "no such file (the name is empty)";
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return "no such file";
        }
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return "is a folder, not a log file";
    }
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file";
    }
    if (HasHiddenName(path)) {
        return "hidden file (its name begins with \".\"), not read";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    ::close(fd);
    return "cannot be opened";
}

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

    // Logs are read on several threads, each with its own open log, and
    // written in the order given.
    const unsigned workers = std::min(std::max(std::thread::hardware_concurrency(), 1U), 8U);
    std::vector<RecordJson> json(workers);
    int status = 0;
    OutputBuffer out;
    ForEachInOrder(
        files.size(), workers, 4 * std::size_t{workers},
        [&files, &json](std::size_t i, unsigned worker) {
            const std::string& file = files[i];
            FileOutcome outcome;
            logreading::BattleRecord battle;
            {
                const FileMessages messages(file, outcome.messages);
                if (!logreading::OpenLogFile(file)) {
                    outcome.messages += "battlelog: " + file + ": " + WhyRefused(file) + "\n";
                    return outcome;
                }
                battle = logreading::ReadBattleLog();
            }
            outcome.valid = battle.Valid;
            outcome.line = json[worker].set(file, battle).dump();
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
