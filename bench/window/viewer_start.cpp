// The viewer's start, as its main does it, reporting its first shown window.
// The program's folder (where it finds LogPath.INI) comes from
// BENCH_PROGRAM_FOLDER, so that a run never touches the real settings.
#include "FirstShowReport.h"
#include "platform/ProgramFolder.h"
#include "window/MainWindow.h"
#include "window/MessageBoxHandler.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* folder = std::getenv("BENCH_PROGRAM_FOLDER"); folder != nullptr) {
        platform::SetProgramFolderOverride(std::string(folder));
    }
    QApplication app(argc, argv);
    const window::MessageBoxHandler messages;
    window::frmMain::StartOptions options;
    options.fillAfterFirstPaint = true;
    window::MainWindow window(options);
    const benchwindow::FirstShowReport report(&window);
    window.show();
    return QApplication::exec();
}
