// battlelog json FILE...: each log's record as one line of JSON.
#include "Commands.h"
#include "logreading/BattleRecords.h"
#include "logreading/Windows1252.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using logreading::BattleRecord;
using logreading::PlayerRecord;
using logreading::UnitRecord;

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

// Shows the parser's messages as "battlelog: FILE: text" while a log is
// read, after the records before it, so that stdout and stderr stay in step
// for a reader watching both.
class FileMessages {
public:
    FileMessages(const std::string& file, OutputBuffer& out)
        : previous_(platform::SetMessageHandler([&file, &out](const platform::Message& m) {
              out.flush();
              std::fprintf(stderr, "battlelog: %s: %s\n", file.c_str(), m.text.c_str());
          })) {}
    ~FileMessages() { platform::SetMessageHandler(std::move(previous_)); }
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

private:
    platform::MessageHandler previous_;
};

Json Text(std::string_view bytes) {
    return logreading::Windows1252ToUtf8(bytes);
}

// The path's bytes are not the log's text: keep them when they are UTF-8
// already, and decode them as Windows-1252 otherwise, so the line is always
// valid JSON.
Json FileName(const std::string& path) {
    Json name = path;
    try {
        (void)name.dump();
    } catch (const Json::type_error&) {
        name = Text(path);
    }
    return name;
}

Json ToJson(const UnitRecord& u) {
    Json j;
    j["UnitType"] = Text(u.UnitType);
    j["IsGeneral"] = u.IsGeneral;
    j["IsFactionLeader"] = u.IsFactionLeader;
    j["Kills"] = u.Kills;
    j["Losses"] = u.Losses;
    j["InitialCost"] = u.InitialCost;
    j["MenCount"] = u.MenCount;
    j["Valor"] = u.Valor;
    j["Weapon"] = u.Weapon;
    j["Armor"] = u.Armor;
    j["FriendlyKills"] = u.FriendlyKills;
    j["MenKilled"] = u.MenKilled;
    j["MenRouted"] = u.MenRouted;
    j["MenCaptured"] = u.MenCaptured;
    j["MenRemaining"] = u.MenRemaining;
    return j;
}

Json ToJson(const PlayerRecord& p) {
    Json j;
    j["Valid"] = p.Valid;
    j["PlayerType"] = Text(p.PlayerType);
    j["PlayerName"] = Text(p.PlayerName);
    j["Stance"] = Text(p.Stance);
    j["FlorinsAllocated"] = Text(p.FlorinsAllocated);
    j["FlorinsSpent"] = Text(p.FlorinsSpent);
    j["UnitCount"] = p.UnitCount;
    j["TroopCount"] = p.TroopCount;
    j["TotalMenKilled"] = Text(p.TotalMenKilled);
    j["TotalMenCaptured"] = Text(p.TotalMenCaptured);
    j["TotalMenRouted"] = Text(p.TotalMenRouted);
    j["TotalEnemyKilled"] = Text(p.TotalEnemyKilled);
    j["TotalEnemyCaptured"] = Text(p.TotalEnemyCaptured);
    j["GeneralsRank"] = Text(p.GeneralsRank);
    Json units = Json::array();
    for (const UnitRecord& u : p.Units) {
        units.push_back(ToJson(u));
    }
    j["Units"] = std::move(units);
    return j;
}

Json ToJson(const std::string& file, const BattleRecord& b) {
    Json j;
    j["file"] = FileName(file);
    j["Valid"] = b.Valid;
    j["BattleType"] = Text(b.BattleType);
    j["BattleDate"] = Text(b.BattleDate);
    j["BattleTime"] = Text(b.BattleTime);
    j["Host"] = Text(b.Host);
    j["Attackers"] = Text(b.Attackers);
    j["Defenders"] = Text(b.Defenders);
    j["VictoryFor"] = Text(b.VictoryFor);
    j["GameTime"] = Text(b.GameTime);
    j["BattleName"] = Text(b.BattleName);
    j["MapName"] = Text(b.MapName);
    j["IsCustomMap"] = Text(b.IsCustomMap);
    j["AttackersFlorins"] = Text(b.AttackersFlorins);
    j["DefendersFlorins"] = Text(b.DefendersFlorins);
    j["Season"] = Text(b.Season);
    j["Difficulty"] = Text(b.Difficulty);
    j["TimeLimit"] = Text(b.TimeLimit);
    j["GameStyle"] = Text(b.GameStyle);
    j["UnitSize"] = Text(b.UnitSize);
    j["LimitedAmmo"] = Text(b.LimitedAmmo);
    j["Fatigue"] = Text(b.Fatigue);
    j["Morale"] = Text(b.Morale);
    j["RestrictedCamera"] = Text(b.RestrictedCamera);
    j["TerminatedHow"] = Text(b.TerminatedHow);
    j["AttackerCount"] = b.AttackerCount;
    j["DefenderCount"] = b.DefenderCount;
    j["PlayerCount"] = b.PlayerCount;
    Json players = Json::array();
    for (const PlayerRecord& p : b.Players) {
        players.push_back(ToJson(p));
    }
    j["Players"] = std::move(players);
    return j;
}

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

    int status = 0;
    OutputBuffer out;
    for (const std::string& file : files) {
        BattleRecord battle;
        {
            const FileMessages messages(file, out);
            if (!logreading::OpenLogFile(file)) {
                out.flush();
                std::fprintf(stderr, "battlelog: %s: %s\n", file.c_str(), WhyRefused(file).c_str());
                status = 1;
                continue;
            }
            battle = logreading::ReadBattleLog();
        }
        if (!battle.Valid) {
            status = 1;
        }
        out.appendLine(ToJson(file, battle).dump());
    }
    if (!out.flush()) {
        std::fprintf(stderr, "battlelog: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace cli
