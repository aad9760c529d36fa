// A second floor for the start-up benchmark: a bare Qt window at the
// viewer's size holding one line of text, which costs what any window with
// text costs first (loading the font configuration and a font).
#include "FirstShowReport.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(780, 570);
    QLabel label(QStringLiteral("Battle Log Viewer"), &window);
    label.move(8, 8);
    const benchwindow::FirstShowReport report(&window);
    window.show();
    return QApplication::exec();
}
