// battlelog-viewer: the desktop viewer of battle logs.
//
//   battlelog-viewer [FOLDER | LOG | --battles FOLDER]
#include "CommandLine.h"
#include "ProjectInfo.h"
#include "Start.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "window/MainWindow.h"
#include "window/MessageBoxHandler.h"
#include "window/SignalCloser.h"

#include <QApplication>
#include <QByteArray>
#include <QSessionManager>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Says why the viewer does not start, on stderr and, as a window program
// started from a desktop or Explorer has nowhere else to say it, in a box.
int FailToStart(const std::string& text, int status, char** argv) {
    std::fprintf(stderr, "battlelog-viewer: %s\n", text.c_str());
    std::fflush(stderr);
    if (app::MayHaveScreen()) {
        int qtArgc = 1;
        QApplication qt(qtArgc, argv);
        if (app::PlatformShowsWindows(QGuiApplication::platformName())) {
            const window::MessageBoxHandler boxes;
            platform::ShowMessage(text, platform::kProgramTitle, platform::MessageIcon::Critical);
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Read before Qt starts, so that --help and --version need no display.
    // Each early end flushes its text itself rather than leave it to the exit.
    // On Windows the arguments come in UTF-16, whole.
    const app::CommandLine line = app::ParseCommandLine(platform::CommandLineArguments(argc, argv));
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
        return FailToStart(line.error + "\nTry 'battlelog-viewer --help'.", 2, argv);
    case app::CommandLine::Action::Run:
        break;
    }

    window::frmMain::StartOptions options;
    options.fillAfterFirstPaint = true;
    QByteArray log;
    if (line.path) {
        if (const std::string problem = app::PathProblem(*line.path, line.battles);
            !problem.empty()) {
            return FailToStart(problem, 1, argv);
        }
        // Paths stay the program's strings: a name that is not valid UTF-8
        // still opens on Linux, and every name does on Windows.
        std::string error;
        const std::optional<app::StartPlace> place = app::ResolveStartPath(*line.path, error);
        if (!place) {
            return FailToStart(error, 1, argv);
        }
        options.folder = QByteArray::fromStdString(place->folder);
        log = QByteArray::fromStdString(place->log);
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
