// The floor of the start-up benchmark: a bare Qt window that only shows
// itself, at the viewer's size.
#include "FirstShowReport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(780, 570);
    const benchwindow::FirstShowReport report(&window);
    window.show();
    return QApplication::exec();
}
