/*
 * Turns a unit grid into tab-separated text in two passes: the first finds the last column holding
 * text, the second writes every row up to it.
 */
#include "window/UnitTableText.h"

#include "window/FlexGrid.h"

#include <QStringList>

namespace window {

namespace {

QString CellText(QString text) {
    for (QChar& ch : text) {
        if (ch == u'\t' || ch == u'\n' || ch == u'\r') {
            ch = u' ';
        }
    }
    return text;
}

} // namespace

QString GridAsTabSeparated(const FlexGrid& grid) {
    int lastCol = -1;
    for (int row = 0; row < grid.rows(); ++row) {
        // Scans from the right and stops at the furthest column found so far, so lastCol can only
        // grow.
        for (int col = grid.cols() - 1; col > lastCol; --col) {
            if (!grid.textMatrix(row, col).isEmpty()) {
                lastCol = col;
                break;
            }
        }
    }
    QString out;
    for (int row = 0; lastCol >= 0 && row < grid.rows(); ++row) {
        QStringList cells;
        for (int col = 0; col <= lastCol; ++col) {
            cells << CellText(grid.textMatrix(row, col));
        }
        out += cells.join(u'\t');
        out += u'\n';
    }
    return out;
}

} // namespace window
