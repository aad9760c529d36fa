// The viewer's start, as its main does it, reporting its first shown window.
// The program's folder (where it finds LogPath.INI) comes from
// BENCH_PROGRAM_FOLDER, so that a run never touches the real settings.
#include "FirstShowReport.h"
#include "platform/ProgramFolder.h"
#include "window/MessageBoxHandler.h"
#include "window/frmMain.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    if (const char* folder = std::getenv("BENCH_PROGRAM_FOLDER"); folder != nullptr) {
        platform::SetProgramFolderOverride(std::string(folder));
    }
    QApplication app(argc, argv);
    const window::MessageBoxHandler messages;
    window::frmMain form;
    const benchwindow::FirstShowReport report(&form);
    form.show();
    return QApplication::exec();
}
