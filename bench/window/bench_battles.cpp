// The Battles window over 20,000 generated logs:
//  - the first rows on show after the window opens (goal: 200 ms), and the
//    longest wait between two turns of the event loop while the rows are
//    being read (goal: 50 ms), with an empty cache;
//  - the whole table from a filled cache (goal: 300 ms);
//  - a re-sort and a filter of the 20,000 rows (goal: 100 ms each);
//  - the Ladder page over the same rows, against the table's own fill
//    (goal: 1.2 times), and a player's window (goal: 100 ms);
//  - live: a log written into a shown folder, a burst of 50, and a log
//    removed, until the table shows it (goal: 2 s each);
//  - 10,000 of 12,000 logs removed at once, scattered through the table:
//    the longest wait between two turns of the event loop until the table
//    shows it (goal: 50 ms);
//  - a league's archive: 100,000 logs (hard links to the corpus's, five to
//    a log): the first rows with an empty cache (goal: 200 ms), the longest
//    event-loop gap while reading (goal: 50 ms), the memory a row takes
//    (goal: 1.5 KB), the whole table from the cache against the battle
//    index alone (goal: 1.2 times) and a re-sort by each column (goal:
//    100 ms), and the Statistics page's longest event-loop gap (goal:
//    50 ms).
// Each figure is printed with its ratio to its goal (at most 1 meets it).
//
//   bench_battles [LOG_FOLDER [LOGS]]
//
// LOG_FOLDER defaults to the corpus the build generates; LOGS is the size
// of the archive case (default 100000; 0 leaves it out). Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise; the cache is a
// temporary one.
#include "battles/BattleIndex.h"
#include "window/BattlesDigest.h"
#include "window/BattlesFeed.h"
#include "window/BattlesFilterModel.h"
#include "window/BattlesModel.h"
#include "window/BattlesWindow.h"
#include "window/PlayerWindow.h"
#include "window/StatsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the event loop until `done` holds, measuring the longest time between
// two turns of the loop. A timer of 1 ms asks for a turn: the loop sleeps
// between them, as a window's loop does, rather than spinning and taking a
// processor from the threads it waits for. Returns the milliseconds it took.
double RunUntil(const std::function<bool()>& done, double* longestGapMs = nullptr,
                int mostMs = 600000) {
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer turn;
    turn.start();
    double longest = 0;
    if (!done()) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            turn.restart();
            if (done()) {
                loop.quit();
            } else if (clock.elapsed() > mostMs) {
                if (mostMs == 600000) {
                    std::fputs("bench_battles: gave up after 10 minutes\n", stderr);
                }
                loop.quit();
            }
        });
        tick.start();
        loop.exec();
    }
    if (longestGapMs != nullptr) {
        *longestGapMs = longest;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void Report(const char* what, double ms, double goalMs) {
    std::printf("%-44s %9.1f ms   goal %5.0f ms   ratio %.2f\n", what, ms, goalMs, ms / goalMs);
}

double Timed(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    action();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The process's resident memory in bytes, after the allocator has given
// back what it holds free.
double ResidentBytes() {
    ::malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) * 1024.0;
        }
    }
    return 0;
}

// `count` logs in a folder of their own, hard links to those of `corpus`
// (a copy where links cannot be made), each log of the corpus in turn.
bool LinkArchive(const QByteArray& corpus, const QString& into, int count) {
    namespace fs = std::filesystem;
    const QStringList names = QDir(QFile::decodeName(corpus))
                                  .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        return false;
    }
    const fs::path from(corpus.toStdString());
    const fs::path to(QFile::encodeName(into).toStdString());
    for (int i = 0; i < count; ++i) {
        const QString& name = names[i % names.size()];
        const std::string source = QFile::encodeName(name).toStdString();
        const std::string target = "copy-" + std::to_string(i / names.size()) + "-" +
                                   QFile::encodeName(name).toStdString();
        std::error_code error;
        fs::create_hard_link(from / source, to / target, error);
        if (error) {
            fs::copy_file(from / source, to / target, error);
            if (error) {
                return false;
            }
        }
    }
    return true;
}

// The Battles window over a league's archive of `count` logs.
int ArchiveCase(const QByteArray& corpus, int count) {
    QTemporaryDir archive;
    QTemporaryDir cacheFolder;
    std::printf("\n== a league's archive: %d logs\n", count);
    if (!LinkArchive(corpus, archive.path(), count)) {
        std::fputs("bench_battles: cannot make the archive\n", stderr);
        return 1;
    }
    const QByteArray folder = QFile::encodeName(archive.path());
    battles::IndexOptions options;
    options.cacheFile =
        QFile::encodeName(cacheFolder.filePath(QStringLiteral("battles.sqlite"))).toStdString();
    {
        const double before = ResidentBytes();
        window::BattlesWindow window(options);
        window.show();
        QApplication::processEvents();
        window.setFolder(folder);
        const double firstRows = RunUntil([&] { return window.model()->rowCount() > 0; });
        double gap = 0;
        const double all = firstRows + RunUntil([&] { return !window.reading(); }, &gap);
        const int rows = window.model()->rowCount();
        std::printf("%d logs, empty cache: all rows in %.0f ms\n", rows, all);
        Report("first rows on show", firstRows, 200);
        Report("longest event-loop gap while reading", gap, 50);
        // Whatever the reading left to free goes first.
        RunUntil([] { return false; }, nullptr, 500);
        const double perRow = (ResidentBytes() - before) / std::max(rows, 1);
        std::printf("%-44s %9.0f B    goal  1536 B    ratio %.2f\n", "memory a row takes", perRow,
                    perRow / 1536);
    }
    constexpr int kOpenings = 3;
    std::vector<double> openings;
    for (int i = 0; i < kOpenings; ++i) {
        window::BattlesWindow window(options);
        window.show();
        QApplication::processEvents();
        window.setFolder(folder);
        openings.push_back(RunUntil([&] { return window.model()->rowCount() >= count; }));
        RunUntil([&] { return !window.reading(); });
        if (i + 1 < kOpenings) {
            continue;
        }
        std::sort(openings.begin(), openings.end());
        const double whole = openings[openings.size() / 2];
        battles::IndexOptions alone = window::BattlesFeed::IndexOptionsOf(options);
        battles::BattleIndex index(alone);
        std::size_t got = 0;
        const double indexMs = Timed([&] {
            index.run({folder.toStdString()},
                      {[&](std::vector<battles::BattleSummary>&& batch) { got += batch.size(); },
                       {},
                       {}});
        });
        std::printf("whole table from the cache (median of %d): %.1f ms; the index alone, with "
                    "the window's options: %.1f ms\n",
                    kOpenings, whole, indexMs);
        std::printf("%-44s %9.2f      goal  1.20      ratio %.2f\n",
                    "whole table: times the index alone", whole / indexMs, whole / indexMs / 1.2);
        QTableView* table = window.BattlesTable;
        double slowest = 0;
        for (int c = 0; c < window::BattlesModel::kColumns; ++c) {
            const double ms = Timed([&] { table->sortByColumn(c, Qt::AscendingOrder); });
            const QString title =
                window.model()->headerData(c, Qt::Horizontal).toString().toLower();
            Report(qPrintable(QStringLiteral("re-sort by ") + title), ms, 100);
            slowest = std::max(slowest, ms);
        }
        Report("re-sort, the slowest column", slowest, 100);

        // The Statistics page over every row: counted on a worker, shown
        // when done.
        QSignalSpy counted(window.digest(), &window::BattlesDigest::statisticsUpdated);
        double statisticsGap = 0;
        QElapsedTimer statisticsClock;
        statisticsClock.start();
        window.BattlesPages->setCurrentIndex(1);
        RunUntil([&] { return !counted.isEmpty(); }, &statisticsGap);
        std::printf("the Statistics page: %zu players in %.1f ms\n",
                    window.playerStats()->statistics().players.size(),
                    static_cast<double>(statisticsClock.nsecsElapsed()) / 1e6);
        Report("longest event-loop gap, statistics counted", statisticsGap, 50);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QByteArray folder = argc > 1 ? QByteArray(argv[1]) : QByteArray(BENCH_BATTLES_DIR);
    QTemporaryDir cacheFolder;
    battles::IndexOptions options;
    options.cacheFile =
        QFile::encodeName(cacheFolder.filePath(QStringLiteral("battles.sqlite"))).toStdString();

    std::size_t logs = 0;
    {
        window::BattlesWindow window(options);
        window.show();
        QApplication::processEvents();
        window.setFolder(folder);
        const double firstRows = RunUntil([&] { return window.model()->rowCount() > 0; });
        double gap = 0;
        const double all = firstRows + RunUntil([&] { return !window.reading(); }, &gap);
        logs = static_cast<std::size_t>(window.model()->rowCount());
        std::printf("%zu logs, empty cache: all rows in %.0f ms\n", logs, all);
        Report("first rows on show", firstRows, 200);
        Report("longest event-loop gap while reading", gap, 50);
    }
    // The whole table from the cache, timed over a few openings (one run is
    // at the mercy of whatever else the machine does), the last one kept for
    // the figures after it.
    const auto openFromCache = [&](window::BattlesWindow& window) {
        window.show();
        QApplication::processEvents();
        window.setFolder(folder);
        return RunUntil([&] {
            return static_cast<std::size_t>(window.model()->rowCount()) >= logs && logs > 0;
        });
    };
    constexpr int kOpenings = 5;
    std::vector<double> openings;
    for (int i = 0; i + 1 < kOpenings; ++i) {
        window::BattlesWindow window(options);
        openings.push_back(openFromCache(window));
        RunUntil([&] { return !window.reading(); });
    }
    {
        window::BattlesWindow window(options);
        openings.push_back(openFromCache(window));
        std::sort(openings.begin(), openings.end());
        const double whole = openings[openings.size() / 2];
        Report("whole table from the cache (median of 5)", whole, 300);
        std::printf("%-44s %9.1f ms to %.1f ms\n", "  (fastest and slowest opening)",
                    openings.front(), openings.back());
        {
            // The battle index alone over the same folder and cache, with
            // the options the window gives it, for comparison: what the
            // window cannot be faster than.
            battles::BattleIndex index(window::BattlesFeed::IndexOptionsOf(options));
            std::size_t got = 0;
            const double alone = Timed([&] {
                index.run(
                    {folder.toStdString()},
                    {[&](std::vector<battles::BattleSummary>&& batch) { got += batch.size(); },
                     {},
                     {}});
            });
            std::printf("%-44s %9.1f ms   (%zu logs; the window takes %.2f times as long)\n",
                        "the battle index alone, from the cache", alone, got, whole / alone);
        }
        RunUntil([&] { return !window.reading(); });

        QTableView* table = window.BattlesTable;
        const double byMap =
            Timed([&] { table->sortByColumn(window::BattlesModel::Map, Qt::AscendingOrder); });
        Report("re-sort by map", byMap, 100);
        const double byLength =
            Timed([&] { table->sortByColumn(window::BattlesModel::Lasted, Qt::DescendingOrder); });
        Report("re-sort by length", byLength, 100);
        const double byDate =
            Timed([&] { table->sortByColumn(window::BattlesModel::Date, Qt::DescendingOrder); });
        Report("re-sort by date", byDate, 100);
        const double filter = Timed([&] { window.BattlesFilter->setText(QStringLiteral("an")); });
        std::printf("(filter \"an\" keeps %d rows)\n", window.rows()->rowCount());
        Report("filter by text", filter, 100);
        const double unfilter = Timed([&] { window.BattlesFilter->clear(); });
        Report("filter cleared", unfilter, 100);

        // The ladder is built on a worker when its page shows, and put in
        // its table when done.
        QSignalSpy shown(&window, &window::BattlesWindow::ladderShown);
        double ladderGap = 0;
        QElapsedTimer ladderClock;
        ladderClock.start();
        window.BattlesPages->setCurrentIndex(2);
        RunUntil([&] { return !shown.isEmpty(); }, &ladderGap);
        const double ladder = static_cast<double>(ladderClock.nsecsElapsed()) / 1e6;
        std::printf("the Ladder page: %zu players in %.1f ms\n", window.ladder().players.size(),
                    ladder);
        std::printf("%-44s %9.2f      goal  1.20      ratio %.2f\n",
                    "table, then Ladder page: times the table's", (whole + ladder) / whole,
                    (whole + ladder) / whole / 1.2);
        Report("longest event-loop gap, the ladder built", ladderGap, 50);
        if (!window.ladder().players.empty()) {
            const QString best = QString::fromStdString(window.ladder().players.front().name);
            const double player = Timed([&] {
                window.openPlayer(best);
                QApplication::processEvents();
            });
            Report("a player's window open", player, 100);
        }
    }
    {
        // Live: logs of the corpus copied into a folder of their own while the
        // window shows it, as the game writes one after a battle.
        const QStringList names =
            QDir(QFile::decodeName(folder))
                .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        QTemporaryDir live;
        constexpr int kShown = 20;
        constexpr int kBurst = 50;
        if (names.size() < kShown + kBurst + 1) {
            std::fputs("bench_battles: the live figures need 71 logs\n", stderr);
            return 1;
        }
        const QDir from(QFile::decodeName(folder));
        const auto copy = [&](int i, const QString& as) {
            QFile::copy(from.filePath(names[i]), live.filePath(as));
        };
        for (int i = 0; i < kShown; ++i) {
            copy(i, names[i]);
        }
        window::BattlesWindow window(options);
        window.show();
        QApplication::processEvents();
        window.setFolder(QFile::encodeName(live.path()));
        RunUntil([&] { return window.model()->rowCount() == kShown && !window.reading(); });

        QElapsedTimer clock;
        clock.start();
        copy(kShown, QStringLiteral("new.log"));
        RunUntil([&] { return window.model()->rowCount() == kShown + 1; });
        Report("a new log in the table (live)", static_cast<double>(clock.nsecsElapsed()) / 1e6,
               2000);
        clock.restart();
        for (int i = 0; i < kBurst; ++i) {
            copy(kShown + 1 + i, QStringLiteral("burst-%1.log").arg(i));
        }
        RunUntil([&] { return window.model()->rowCount() == kShown + 1 + kBurst; });
        Report("a burst of 50 new logs in the table (live)",
               static_cast<double>(clock.nsecsElapsed()) / 1e6, 2000);
        clock.restart();
        QFile::remove(live.filePath(QStringLiteral("new.log")));
        RunUntil([&] { return window.model()->rowCount() == kShown + kBurst; });
        Report("a removed log gone from the table (live)",
               static_cast<double>(clock.nsecsElapsed()) / 1e6, 2000);
    }
    {
        // Many logs gone at once: 12,000 links to logs of the corpus (the
        // same bytes without copying them), 10,000 of them removed.
        constexpr int kKept = 2000;
        constexpr int kRemoved = 10000;
        const QStringList names =
            QDir(QFile::decodeName(folder))
                .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        if (names.size() < kKept + kRemoved) {
            std::fputs("bench_battles: the removal figure needs 12,000 logs\n", stderr);
            return 1;
        }
        QTemporaryDir many;
        namespace fs = std::filesystem;
        const fs::path from(QFile::encodeName(QFile::decodeName(folder)).toStdString());
        const fs::path to(QFile::encodeName(many.path()).toStdString());
        std::vector<fs::path> links;
        for (int i = 0; i < kKept + kRemoved; ++i) {
            const std::string name = QFile::encodeName(names[i]).toStdString();
            std::error_code error;
            fs::create_hard_link(from / name, to / name, error);
            if (error) {
                fs::copy_file(from / name, to / name, error);
            }
            links.push_back(to / name);
        }
        window::BattlesWindow window(options);
        window.show();
        QApplication::processEvents();
        window.setFolder(QFile::encodeName(many.path()));
        RunUntil(
            [&] { return window.model()->rowCount() == kKept + kRemoved && !window.reading(); });
        QElapsedTimer clock;
        clock.start();
        // Every sixth log stays: the removed ones lie all over the table.
        for (int i = 0; i < kKept + kRemoved; ++i) {
            if (i % 6 != 0) {
                std::error_code error;
                fs::remove(links[static_cast<std::size_t>(i)], error);
            }
        }
        double gap = 0;
        const double gone = RunUntil([&] { return window.model()->rowCount() == kKept; }, &gap);
        std::printf("10,000 of 12,000 logs removed: the table shows it after %.0f ms\n",
                    static_cast<double>(clock.nsecsElapsed()) / 1e6);
        (void)gone;
        Report("longest event-loop gap, 10,000 logs removed", gap, 50);
    }
    const int archive = argc > 2 ? std::atoi(argv[2]) : 100000;
    return archive > 0 ? ArchiveCase(folder, archive) : 0;
}
