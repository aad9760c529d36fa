/*
 * Pushes a wait cursor on construction and pops it on destruction, so instances can nest.
 */
#include "BusyPointer.h"

#include <QApplication>
#include <QCursor>

namespace window {

BusyPointer::BusyPointer() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer() {
    QApplication::restoreOverrideCursor();
}

} // namespace window
