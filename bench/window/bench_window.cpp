// The window's benchmarks:
//  - ClickToUnitTable: a click on a 4 v 4 log of 16 units a player, until
//    the unit table is filled (goal: under 10 ms); also with the window
//    painted, and a click on another player.
//  - ExpandFolder: the first expansion of a folder in the tree, with 1,000,
//    3,000 or 10,000 subfolders (every tenth with a subfolder of its own), or
//    with 20 subfolders beside 100,000 logs, until the window has caught up.
//  - ListFolder: FileList listing a folder of 100,000 logs, with the peak
//    memory that the listing adds.
//  - ShowManyUnits: a player of 4,096 or 32,767 units shown in the unit
//    table, until the window has caught up.
//  - StartToFirstWindow: the viewer's start to its first painted window, as
//    a whole process, against a bare Qt window with one line of text (goal:
//    at most 1.3 times as long) and a bare window that only shows itself,
//    with the peak memory of each; once over a folder holding the 4 v 4 log
//    and once over a folder of 100,000 logs.
//
//   bench_window [Google Benchmark options]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. All
// settings, home and Wine folders are temporary ones.
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "settings/modApp.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FileListBox.h"
#include "window/FlexGrid.h"
#include "window/FolderTree.h"
#include "window/ListBox.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kLogName = "four-v-four.log";

constexpr int kManyLogs = 100000;

void WriteSettings(const QTemporaryDir& program, const QTemporaryDir& logs) {
    QFile ini(program.filePath(QStringLiteral("LogPath.INI")));
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write("[Logfile Path]\r\nDir=" + QFile::encodeName(logs.path()) + "\r\n");
    }
}

// Temporary program, home and log folders, the log folder holding the 4 v 4
// log and named by the program folder's settings file.
struct Folders {
    QTemporaryDir program;
    QTemporaryDir home;
    QTemporaryDir logs;

    Folders() {
        QFile::copy(QStringLiteral(BENCH_WINDOW_LOG), logs.filePath(QString::fromLatin1(kLogName)));
        WriteSettings(program, logs);
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// A second program folder whose settings name a folder of 100,000 logs (empty
// files: the start lists them, it reads none).
struct ManyLogs {
    QTemporaryDir program;
    QTemporaryDir logs;

    ManyLogs() {
        for (int i = 0; i < kManyLogs; ++i) {
            QFile(logs.filePath(QStringLiteral("battle-%1.log").arg(i, 6, 10, QLatin1Char('0'))))
                .open(QIODevice::WriteOnly);
        }
        WriteSettings(program, logs);
    }
};

ManyLogs& TheManyLogs() {
    static ManyLogs folders;
    return folders;
}

double PeakMiB(const rusage& usage) {
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double OwnPeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return PeakMiB(usage);
}

// A window on the log folder, with the 4 v 4 log selected once.
std::unique_ptr<window::frmMain> OpenForm(benchmark::State& state) {
    Folders& folders = TheFolders();
    platform::SetProgramFolderOverride(QFile::encodeName(folders.program.path()).toStdString());
    settings::ResetLogFolderState();
    auto form = std::make_unique<window::frmMain>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()) || form->FileList->listCount() != 1) {
        state.SkipWithError("the window did not show the log folder");
        return nullptr;
    }
    form->FileList->setListIndex(0);
    if (form->grdUnits->textMatrix(0, 17) != QLatin1String("Total")) {
        state.SkipWithError("the 4 v 4 log did not fill the unit table");
        return nullptr;
    }
    return form;
}

void ClickSelected(QListWidget* list) {
    const QRect place = list->visualItemRect(list->selectedItems().first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

// A mouse click on the selected log reads it anew: open, parse, the game
// detail panel, the player list and the first player's unit table.
void ClickToUnitTable(benchmark::State& state, bool paint) {
    const platform::MessageCapture messages;
    std::unique_ptr<window::frmMain> form = OpenForm(state);
    if (!form) {
        return;
    }
    for (auto _ : state) {
        form->grdUnits->setTextMatrix(0, 17, QString());
        ClickSelected(form->FileList);
        if (paint) {
            form->repaint();
        }
        benchmark::DoNotOptimize(form->grdUnits->textMatrix(0, 17));
    }
    if (form->grdUnits->textMatrix(0, 17) != QLatin1String("Total") ||
        !messages.messages().empty()) {
        state.SkipWithError("a click did not fill the unit table");
    }
    state.counters["peak_MiB"] = OwnPeakMiB();
}

void BM_ClickToUnitTable(benchmark::State& state) {
    ClickToUnitTable(state, false);
}
void BM_ClickToUnitTablePainted(benchmark::State& state) {
    ClickToUnitTable(state, true);
}

// A click on another player of the log on show: the caption and the table.
void BM_PlayerClick(benchmark::State& state) {
    const platform::MessageCapture messages;
    std::unique_ptr<window::frmMain> form = OpenForm(state);
    if (!form) {
        return;
    }
    int player = 0;
    for (auto _ : state) {
        player = (player + 1) % form->PlayerList->listCount();
        QListWidgetItem* item = form->PlayerList->item(player);
        QTest::mouseClick(form->PlayerList->viewport(), Qt::LeftButton, {},
                          form->PlayerList->visualItemRect(item).center());
        benchmark::DoNotOptimize(form->grdUnits->textMatrix(0, 17));
    }
    state.counters["peak_MiB"] = OwnPeakMiB();
}

// A drive for the tree: `subfolders` folders, every tenth holding one of its
// own, beside `logs` empty logs; an empty folder beside it to point the
// window at between expansions; and a program folder of its own, so that
// what its windows save at exit leaves the other benchmarks' settings alone.
struct BenchDrive {
    QTemporaryDir root;
    QTemporaryDir program;
    QString drive;
    QString elsewhere;

    BenchDrive(int subfolders, int logs) {
        drive = root.filePath(QStringLiteral("drive"));
        elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(drive);
        QDir().mkpath(elsewhere);
        const QByteArray base = QFile::encodeName(drive);
        for (int i = 0; i < subfolders; ++i) {
            const QByteArray folder = base + "/folder" + QByteArray::number(i);
            ::mkdir(folder.constData(), 0700);
            if (i % 10 == 0) {
                ::mkdir((folder + "/inner").constData(), 0700);
            }
        }
        for (int i = 0; i < logs; ++i) {
            std::ofstream((base + "/battle" + QByteArray::number(i) + ".log").constData());
        }
    }
};

BenchDrive& TheDrive(int subfolders, int logs) {
    static std::map<std::pair<int, int>, std::unique_ptr<BenchDrive>> drives;
    auto& drive = drives[{subfolders, logs}];
    if (!drive) {
        drive = std::make_unique<BenchDrive>(subfolders, logs);
    }
    return *drive;
}

// A shown window whose only drive is `drive`, on the empty folder beside it.
std::unique_ptr<window::frmMain> DriveForm(const BenchDrive& drive) {
    platform::SetProgramFolderOverride(QFile::encodeName(drive.program.path()).toStdString());
    settings::ResetLogFolderState();
    window::DriveList::SetDrivesForTesting(
        QList<window::DriveList::Drive>{{drive.drive + QLatin1Char('/'), drive.drive}});
    auto form = std::make_unique<window::frmMain>();
    window::DriveList::SetDrivesForTesting(std::nullopt);
    form->show();
    QTest::qWaitForWindowExposed(form.get());
    return form;
}

// The first expansion of the drive: DirData starts elsewhere each time, so
// every expansion moves FileList to the drive as a first one does.
void BM_ExpandFolder(benchmark::State& state) {
    const platform::MessageCapture messages;
    const int subfolders = static_cast<int>(state.range(0));
    const int logs = static_cast<int>(state.range(1));
    const BenchDrive& drive = TheDrive(subfolders, logs);
    std::unique_ptr<window::frmMain> form = DriveForm(drive);
    for (auto _ : state) {
        state.PauseTiming();
        form->DirData->setPath(drive.elsewhere);
        form->FillDriveTree();
        QApplication::processEvents();
        QTreeWidgetItem* node = form->DirTree->topLevelItem(0);
        state.ResumeTiming();
        form->DirTree->expandItem(node);
        QApplication::processEvents();
        if (node->childCount() != subfolders || form->FileList->listCount() != logs) {
            state.SkipWithError("the expansion did not read the drive");
            return;
        }
    }
}

// The process's resident memory now and at its peak, in MiB (Linux).
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
        }
    }
    return 0;
}

// FileList listing 100,000 logs; peak_added_MiB is the memory the listing
// takes at its height, over what the process held before it.
void BM_ListFolder(benchmark::State& state) {
    const platform::MessageCapture messages;
    const int logs = static_cast<int>(state.range(0));
    const BenchDrive& drive = TheDrive(20, logs);
    std::unique_ptr<window::frmMain> form = DriveForm(drive);
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form->FileList->setPath(drive.elsewhere);
        QApplication::processEvents();
        // Memory freed before goes back to the system, so the listing's own
        // shows as growth.
        ::malloc_trim(0);
        const double before = StatusMiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
        state.ResumeTiming();
        form->FileList->setPath(drive.drive);
        QApplication::processEvents();
        state.PauseTiming();
        added = std::max(added, StatusMiB("VmHWM:") - before);
        state.ResumeTiming();
        if (form->FileList->listCount() != logs) {
            state.SkipWithError("the folder was not listed");
            return;
        }
    }
    state.counters["peak_added_MiB"] = added;
}

// A player with very many units, shown in the unit table.
void BM_ShowManyUnits(benchmark::State& state) {
    const platform::MessageCapture messages;
    const int units = static_cast<int>(state.range(0));
    std::unique_ptr<window::frmMain> form = DriveForm(TheDrive(0, 0));
    logreading::PlayerRecord player;
    player.Valid = true;
    player.Stance = "Attacker";
    player.PlayerName = "Many";
    player.UnitCount = static_cast<std::int16_t>(units);
    for (int i = 0; i < units; ++i) {
        logreading::UnitRecord unit;
        unit.UnitType = i % 3 == 0 ? "Feudal Knights" : i % 3 == 1 ? "Spearmen" : "Archers";
        unit.MenCount = 60 + i % 40;
        unit.Kills = i % 17;
        player.Units.push_back(unit);
    }
    form->CurrentBattle.Players = {player};
    form->CurrentBattle.PlayerCount = 1;
    for (auto _ : state) {
        state.PauseTiming();
        form->ResetUnitGrid();
        QApplication::processEvents();
        state.ResumeTiming();
        form->ShowPlayer(0);
        QApplication::processEvents();
        form->grdUnits->repaint();
        if (form->grdUnits->textMatrix(0, units + 1) != QLatin1String("Total")) {
            state.SkipWithError("the units were not shown");
            return;
        }
    }
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Starts `program` with its settings in `programFolder`, times it until it
// reports its first painted window, and takes its peak memory when it has
// ended.
Run StartOnce(const char* program, const QString& programFolder) {
    Folders& folders = TheFolders();
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        for (const char* name : {"BENCH_", "HOME=", "XDG_CONFIG_HOME=", "WINEPREFIX="}) {
            if (entry.rfind(name, 0) == 0) {
                goto skip;
            }
        }
        env.push_back(entry);
    skip:;
    }
    const std::string home = QFile::encodeName(folders.home.path()).toStdString();
    env.push_back("BENCH_REPORT_FD=" + std::to_string(fds[1]));
    env.push_back("BENCH_PROGRAM_FOLDER=" + QFile::encodeName(programFolder).toStdString());
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("WINEPREFIX=" + home + "/wine");
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string path(program);
    char* argv[] = {path.data(), nullptr};

    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    close(fds[1]);
    // The first bytes arrive when the window has been painted; the line is
    // the program's peak memory until then.
    std::string report;
    char buffer[64];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while (got > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
        got = report.find('\n') == std::string::npos ? read(fds[0], buffer, sizeof buffer) : 0;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.peakMiB = std::atof(report.c_str()) / 1024.0;
    run.ok = !report.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The viewer's start with the settings of `programFolder`, against the two
// bare windows.
void StartToFirstWindow(benchmark::State& state, const QString& programFolder) {
    const QString plain = TheFolders().program.path();
    // One start of each first, so that all find the libraries in the cache.
    StartOnce(BENCH_VIEWER_START, programFolder);
    StartOnce(BENCH_BARE_START, plain);
    StartOnce(BENCH_LABEL_START, plain);
    double viewer = 0, bare = 0, label = 0, viewerPeak = 0, barePeak = 0, labelPeak = 0;
    for (auto _ : state) {
        const Run v = StartOnce(BENCH_VIEWER_START, programFolder);
        const Run b = StartOnce(BENCH_BARE_START, plain);
        const Run l = StartOnce(BENCH_LABEL_START, plain);
        if (!v.ok || !b.ok || !l.ok) {
            state.SkipWithError("a start did not report its window");
            return;
        }
        state.SetIterationTime(v.seconds);
        viewer += v.seconds;
        bare += b.seconds;
        label += l.seconds;
        viewerPeak = std::max(viewerPeak, v.peakMiB);
        barePeak = std::max(barePeak, b.peakMiB);
        labelPeak = std::max(labelPeak, l.peakMiB);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["viewer_ms"] = viewer / n * 1e3;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = viewer / bare;
    state.counters["viewer_peak_MiB"] = viewerPeak;
    state.counters["bare_peak_MiB"] = barePeak;
    state.counters["text_ms"] = label / n * 1e3;
    state.counters["text_ratio"] = viewer / label;
    state.counters["text_peak_MiB"] = labelPeak;
}

void BM_StartToFirstWindow(benchmark::State& state) {
    StartToFirstWindow(state, TheFolders().program.path());
}

void BM_StartToFirstWindowOver100000Logs(benchmark::State& state) {
    StartToFirstWindow(state, TheManyLogs().program.path());
}

BENCHMARK(BM_ClickToUnitTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickToUnitTablePainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandFolder)
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({20, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFolder)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowManyUnits)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstWindowOver100000Logs)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The child processes get folders of their own; this one too.
    TheFolders();
    const QByteArray home = QFile::encodeName(TheFolders().home.path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("WINEPREFIX", home + "/wine");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
