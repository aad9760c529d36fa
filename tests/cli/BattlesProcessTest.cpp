// `battlelog list`, `stats` and `export` where the process itself matters:
// two processes at one cache, an export killed midway, and the table fitted
// to the terminal that standard output turns out to be.
#include "CommandProcess.h"
#include "LogBuilder.h"
#include "TempDir.h"
#include "TextLines.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using commandtest::Outcome;
using commandtest::Process;
using commandtest::ReadWhole;
using testsupport::Columns;

class BattlesProcessTest : public testing::Test {
protected:
    Outcome run(const std::vector<std::string>& args, const std::string& folder = SOURCE_DIR) {
        return Process(args, folder, cacheHome()).wait();
    }
    std::string cacheHome() const { return temp_ / "cache-home"; }

    testsupport::TempDir temp_;
};

TEST_F(BattlesProcessTest, TwoProcessesShareTheCache) {
    const std::string logs = temp_ / "logs";
    fs::create_directories(logs);
    for (int i = 0; i < 150; ++i) {
        testlog::Log log;
        log.mapName = "Map " + std::to_string(i % 7);
        temp_.write("logs/" + std::to_string(i) + ".log", testlog::Text(log));
    }
    Process a({"stats", "--by", "map", "--format", "csv", logs}, SOURCE_DIR, cacheHome());
    Process b({"list", "--format", "csv", logs}, SOURCE_DIR, cacheHome());
    const Outcome first = a.wait();
    const Outcome second = b.wait();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.err + second.err, "");
    EXPECT_EQ(run({"stats", "--by", "map", "--format", "csv", logs}).out, first.out);
    EXPECT_EQ(run({"list", "--format", "csv", "--no-cache", logs}).out, second.out);
}

// Everything of a killed export is gone after the next one, and the three
// CSV files are always of one export.
TEST_F(BattlesProcessTest, AKilledExportLeavesNothingBehindForGood) {
    fs::create_directories(temp_ / "old");
    fs::create_directories(temp_ / "new");
    for (int i = 0; i < 300; ++i) {
        testlog::Log log;
        log.mapName = "Map " + std::to_string(i);
        temp_.write("old/" + std::to_string(i) + ".log", testlog::Text(log));
        temp_.write("new/" + std::to_string(i) + ".log", testlog::Text(log));
    }
    const std::string out = temp_ / "out";
    const std::string db = temp_ / "export/out.sqlite";
    fs::create_directories(temp_ / "export");
    ASSERT_EQ(run({"export", "--csv", out, "--sqlite", db, temp_ / "old"}).status, 0);
    // What stands in the two folders; an export may remove an entry while
    // it is listed.
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& dir : {out, temp_ / "export"}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
                 it.increment(ec)) {
                names.insert(it->path().string());
            }
        }
        return names;
    };
    const std::set<std::string> before = entries();
    // Which logs the second line of `table` comes from.
    const auto source = [&](const char* table) {
        std::istringstream in(ReadWhole(out + "/" + table));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        return line.substr(0, line.find('/', temp_.path().string().size() + 1));
    };
    for (const int delayMs : {0, 2, 5, 10, 20, 40}) {
        Process p({"export", "--csv", out, "--sqlite", db, "--no-cache", temp_ / "new"}, SOURCE_DIR,
                  cacheHome());
        // Killed once it has begun to write.
        for (int waited = 0; waited < 5000 && entries() == before; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(p.pid(), SIGKILL);
        p.wait();
        const std::string battles = source("battles.csv");
        EXPECT_EQ(source("players.csv"), battles) << delayMs;
        EXPECT_EQ(source("units.csv"), battles) << delayMs;
    }
    ASSERT_EQ(run({"export", "--csv", out, "--sqlite", db, temp_ / "new"}).status, 0);
    EXPECT_EQ(source("battles.csv"), temp_ / "new");
    std::size_t sets = 0;
    for (const std::string& name : entries()) {
        EXPECT_EQ(name.find("partial"), std::string::npos) << name;
        sets += fs::path(name).filename().string().starts_with("g-") ? 1 : 0;
    }
    EXPECT_LE(sets, 1U);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_ / "export"), fs::directory_iterator()), 1);
}

// What `battlelog ARGS` writes to a terminal `columns` wide (a pseudo
// terminal), its line ends as the program wrote them.
std::string OnTerminal(const std::vector<std::string>& args, unsigned short columns,
                       const std::string& cacheHome) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return "no pseudo terminal";
    }
    const std::string slaveName = ::ptsname(master);
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 50;
    ::ioctl(slave, TIOCSWINSZ, &size);
    struct termios modes {};
    ::tcgetattr(slave, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST); // "\n" as it is, not "\r\n"
    ::tcsetattr(slave, TCSANOW, &modes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = commandtest::Spawn(
        args, {"XDG_CACHE_HOME=" + cacheHome, "HOME=" + cacheHome, "PATH=/usr/bin:/bin"}, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    if (pid > 0) {
        ::waitpid(pid, &status, 0);
    }
    return out;
}

// The width comes from the terminal that standard output is, whatever
// COLUMNS says; a file or a pipe gets every text whole.
TEST_F(BattlesProcessTest, TablesFitTheTerminalOutputGoesTo) {
    static const std::string kEllipsis = "\xE2\x80\xA6";
    if (OnTerminal({"--version"}, 80, cacheHome()) == "no pseudo terminal") {
        GTEST_SKIP() << "this system gives no pseudo terminal";
    }
    const std::string samples = std::string(SOURCE_DIR) + "/samples";
    const std::string shown = OnTerminal({"list", samples}, 40, cacheHome());
    std::istringstream lines(shown);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(Columns(line), 40U) << shown;
    }
    EXPECT_GE(count, 3U) << shown;
    // Not a terminal (COLUMNS=100 notwithstanding): whole texts.
    const Outcome piped = run({"list", "samples"});
    EXPECT_EQ(piped.out.find(kEllipsis), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("samples/custom-vs-ai.log"), std::string::npos) << piped.out;
}

} // namespace
