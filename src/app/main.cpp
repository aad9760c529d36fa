// battlelog-viewer: the desktop viewer of battle logs.
//
//   battlelog-viewer [FOLDER | LOG | --battles FOLDER]
#include "CommandLine.h"
#include "ProjectInfo.h"
#include "window/MainWindow.h"
#include "window/MessageBoxHandler.h"
#include "window/SignalCloser.h"

#include <QApplication>
#include <QByteArray>
#include <QSessionManager>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    // Read before Qt starts, so that --help and --version need no display.
    // Each early end flushes its text itself rather than leave it to the exit.
    const app::CommandLine line =
        app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case app::CommandLine::Action::Help:
        std::fputs(app::kUsage, stdout);
        std::fflush(stdout);
        return 0;
    case app::CommandLine::Action::Version:
        std::printf("battlelog-viewer %s\n", project::kVersion);
        std::fflush(stdout);
        return 0;
    case app::CommandLine::Action::UsageError:
        std::fprintf(stderr, "battlelog-viewer: %s\nTry 'battlelog-viewer --help'.\n",
                     line.error.c_str());
        std::fflush(stderr);
        return 2;
    case app::CommandLine::Action::Run:
        break;
    }

    window::frmMain::StartOptions options;
    options.fillAfterFirstPaint = true;
    QByteArray log;
    if (line.path) {
        if (const std::string problem = app::PathProblem(*line.path, line.battles);
            !problem.empty()) {
            std::fprintf(stderr, "battlelog-viewer: %s\n", problem.c_str());
            std::fflush(stderr);
            return 1;
        }
        // Paths stay bytes: a name that is not valid UTF-8 still opens.
        std::error_code error;
        const std::filesystem::path given = std::filesystem::absolute(*line.path, error);
        if (!error && std::filesystem::is_directory(given, error)) {
            options.folder = QByteArray::fromStdString(given.string());
        } else if (!error && std::filesystem::is_regular_file(given, error)) {
            options.folder = QByteArray::fromStdString(given.parent_path().string());
            log = QByteArray::fromStdString(given.string());
        } else {
            std::fprintf(stderr, "battlelog-viewer: no such folder or file: %s\n",
                         line.path->c_str());
            std::fflush(stderr);
            return 1;
        }
    }

    // Qt sees no arguments: a path must never be taken for one of its options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QString::fromUtf8(project::kAppName));
    QApplication::setApplicationVersion(QString::fromUtf8(project::kVersion));
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(project::kAppId));
    const window::MessageBoxHandler messages;
    window::MainWindow window(options);
    if (!log.isEmpty()) {
        QObject::connect(
            window.form(), &window::frmMain::startFinished, &window,
            [&window, log, path = *line.path] {
                if (!window.openLog(log)) {
                    std::fprintf(stderr, "battlelog-viewer: %s is not listed in its folder\n",
                                 path.c_str());
                }
            },
            Qt::SingleShotConnection);
    }
    if (line.battles) {
        QObject::connect(
            window.form(), &window::frmMain::startFinished, &window,
            [&window] { window.showBattles(); }, Qt::SingleShotConnection);
    }
    // A logout, a closed terminal or kill closes the window as its close box
    // does, and the program ends with the status of a process that signal
    // ended.
    const window::SignalCloser closer(&window);
    QObject::connect(&closer, &window::SignalCloser::caught,
                     [](int signal) { QCoreApplication::exit(128 + signal); });
    // The session manager asks before a logout; the logout may still be
    // called off, so the window stays.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.form(),
                     [form = window.form()](QSessionManager&) { form->SaveShownFolder(); });
    window.show();
    return QApplication::exec();
}
