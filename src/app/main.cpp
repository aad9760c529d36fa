// battlelog-viewer: the desktop viewer of battle logs.
#include "window/MessageBoxHandler.h"
#include "window/frmMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Battle Log Viewer"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    const window::MessageBoxHandler messages;
    window::frmMain form;
    form.show();
    return QApplication::exec();
}
