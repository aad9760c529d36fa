// Memory and time of the settings readers on hostile input, each run in a
// child process of its own so that its peak memory can be told apart:
//  - a LogPath.INI of empty lines, read at start and written at exit
//    (FindLogFolder, then SaveLogFolder): peak memory against the file's
//    size, and time against a file four times smaller;
//  - a system.reg with one very long line before the game's key: peak
//    memory, which must not follow the line's length;
//  - a long $XDG_CONFIG_HOME whose folders the save makes: peak memory,
//    which must not follow the square of the length.
// Every figure is a ratio measured in this one run; memory is counted above
// what a child that does nothing grows by, and a growth under 64 KiB counts
// as 64 KiB where it divides.
//
//   bench_settings [SCALE]   SCALE multiplies the sizes (default 1: 64 MB
//                            settings file, 128 MB line, 120 KB path)
#include "platform/ProgramFolder.h"
#include "platform/WineRegistry.h"
#include "settings/modApp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Measure {
    double seconds = 0;
    double peakGrowthBytes = 0; // the child's peak resident memory above its start
};

Measure RunMeasured(const std::function<void()>& work);

// What a child that does nothing grows by (its first page faults).
double BaselineGrowth() {
    static const double growth = RunMeasured([] {}).peakGrowthBytes;
    return growth;
}

// Runs `work` in a child process and measures it there, less the baseline.
Measure InChild(const std::function<void()>& work) {
    Measure measure = RunMeasured(work);
    measure.peakGrowthBytes = std::max(0.0, measure.peakGrowthBytes - BaselineGrowth());
    return measure;
}

Measure RunMeasured(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const Measure measure{std::chrono::duration<double>(end - start).count(),
                              static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0};
        const bool sent = ::write(fds[1], &measure, sizeof measure) == sizeof measure;
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    Measure measure;
    const bool got = ::read(fds[0], &measure, sizeof measure) == sizeof measure;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the measured child failed");
    }
    return measure;
}

// Writes `count` copies of `piece`, then `tail`, without holding them all.
void WriteRepeated(const std::string& path, const std::string& head, const std::string& piece,
                   std::size_t count, const std::string& tail) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    std::string block;
    for (int i = 0; i < 4096; ++i) {
        block += piece;
    }
    for (; count >= 4096; count -= 4096) {
        out << block;
    }
    for (; count > 0; --count) {
        out << piece;
    }
    out << tail;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-settings-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The start and the exit over a LogPath.INI of `megabytes` MB of empty lines
// whose setting comes last.
Measure SettingsOfEmptyLines(const Scratch& scratch, std::size_t megabytes) {
    const std::string program = scratch.path() + "/program";
    std::filesystem::create_directories(program);
    const std::size_t lines = megabytes * 1000 * 1000;
    WriteRepeated(program + "/LogPath.INI", "", "\n", lines,
                  "[Logfile Path]\nDir=" + scratch.path() + "\n");
    const std::string shown = scratch.path() + "/shown";
    std::filesystem::create_directories(shown);
    return InChild([&] {
        platform::SetProgramFolderOverride(program);
        if (settings::FindLogFolder() != scratch.path()) {
            std::_Exit(2);
        }
        settings::SaveLogFolder(shown);
    });
}

// The game's registry entry read from a system.reg whose one line of
// `megabytes` MB comes first.
Measure RegistryWithALongLine(const Scratch& scratch, std::size_t megabytes) {
    const std::string file = scratch.path() + "/system.reg";
    WriteRepeated(file, "WINE REGISTRY Version 2\n\n[Software\\\\Other] 1\n\"Long\"=\"", "x",
                  megabytes * 1000 * 1000,
                  "\"\n\n[Software\\\\Game] 1\n\"Path\"=\"C:\\\\Games\\\\MTW\"\n");
    return InChild([&] {
        if (!platform::WineRegistry(file).ReadLocalMachineString("Software\\Game", "Path")) {
            std::_Exit(2);
        }
    });
}

// A save whose $XDG_CONFIG_HOME is `length` bytes of short folder names.
Measure LongConfigHome(const Scratch& scratch, std::size_t length) {
    std::string config = scratch.path() + "/config";
    while (config.size() < length) {
        config += "/a";
    }
    // A program folder that no one can write (it lies below a file), so the
    // settings go to the configuration folder whatever the rule for it.
    const std::string program = scratch.path() + "/a-file/bin";
    std::ofstream(scratch.path() + "/a-file") << "not a folder";
    return InChild([&] {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        platform::SetProgramFolderOverride(program);
        settings::SaveLogFolder("/x");
    });
}

void Report(const char* what, double ratio, const char* goal) {
    std::printf("  %-52s %8.3f   (%s)\n", what, ratio, goal);
}

} // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: bench_settings [SCALE]\n");
        return 2;
    }
    const auto sized = [scale](double base) {
        return static_cast<std::size_t>(base * scale < 1 ? 1 : base * scale);
    };
    // Nothing real is read or written: home and prefix are in the scratch folder.
    const Scratch scratch;
    ::setenv("HOME", scratch.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("WINEPREFIX", (scratch.path() + "/prefix").c_str(), 1);

    {
        const std::size_t small = sized(16);
        const std::size_t big = sized(64);
        const Measure a = SettingsOfEmptyLines(scratch, small);
        const Measure b = SettingsOfEmptyLines(scratch, big);
        const double bytes = static_cast<double>(big) * 1e6;
        std::printf("LogPath.INI of empty lines, %zu MB and %zu MB, start and exit:\n", small, big);
        Report("peak memory / file size", b.peakGrowthBytes / bytes, "goal: at most about 2");
        Report("time per MB, big file / small file", (b.seconds / big) / (a.seconds / small),
               "linear: about 1");
        std::printf("  (big file: %.2f s, peak growth %.1f MiB)\n", b.seconds,
                    b.peakGrowthBytes / kMiB);
    }
    {
        const std::size_t small = sized(32);
        const std::size_t big = sized(128);
        const Measure a = RegistryWithALongLine(scratch, small);
        const Measure b = RegistryWithALongLine(scratch, big);
        std::printf("system.reg with one line of %zu MB and of %zu MB:\n", small, big);
        Report("peak memory / line length (big line)",
               b.peakGrowthBytes / (static_cast<double>(big) * 1e6), "goal: near 0");
        Report("peak memory, big line / small line",
               b.peakGrowthBytes / std::max(a.peakGrowthBytes, 65536.0), "bounded: about 1");
        Report("time per MB, big line / small line", (b.seconds / big) / (a.seconds / small),
               "linear: about 1");
        std::printf("  (big line: %.2f s, peak growth %.1f MiB)\n", b.seconds,
                    b.peakGrowthBytes / kMiB);
    }
    {
        const std::size_t small = sized(30) * 1000;
        const std::size_t big = sized(120) * 1000;
        const Measure a = LongConfigHome(scratch, small);
        const Measure b = LongConfigHome(scratch, big);
        std::printf("$XDG_CONFIG_HOME of %zu KB and of %zu KB, the save making its folders:\n",
                    small / 1000, big / 1000);
        Report("peak memory / path length (long path)",
               b.peakGrowthBytes / static_cast<double>(big), "goal: a small constant");
        Report("peak memory, long path / short path",
               b.peakGrowthBytes / std::max(a.peakGrowthBytes, 65536.0),
               "linear: at most 4; square: 16");
        std::printf("  (long path: %.3f s, peak growth %.1f MiB)\n", b.seconds,
                    b.peakGrowthBytes / kMiB);
    }
    return 0;
}
