// battlelog-viewer: the desktop viewer of battle logs.
#include "ProjectInfo.h"
#include "window/MessageBoxHandler.h"
#include "window/frmMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(project::kAppName));
    QApplication::setApplicationVersion(QString::fromUtf8(project::kVersion));
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(project::kAppId));
    const window::MessageBoxHandler messages;
    window::frmMain form;
    form.show();
    return QApplication::exec();
}
