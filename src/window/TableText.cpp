/*
 * Turns a table's selection into text for the clipboard, and shows a tooltip where a column is too
 * narrow for its cell. SelectedRowsText reads through the view's own model and header, so the copy
 * follows the sort, column order and hidden columns on show; CopySelectedRows only passes its
 * result on. WholeTextTips works by itself as a delegate, with Cut deciding whether a tip is
 * needed.
 */
#include "window/TableText.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <algorithm>

namespace window {

namespace {

// A tab or line break left in a cell would read as a new column or row. Each is replaced singly,
// so "\r\n" gives two spaces.
QString Cell(QString text) {
    for (QChar& ch : text) {
        if (ch == u'\t' || ch == u'\n' || ch == u'\r') {
            ch = u' ';
        }
    }
    return text;
}

} // namespace

QString SelectedRowsText(const QTableView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr || view.selectionModel() == nullptr) {
        return {};
    }
    QModelIndexList chosen = view.selectionModel()->selectedRows();
    if (chosen.isEmpty()) {
        return {};
    }
    // The selection model lists rows in no promised order, such as that of the clicks, so they are
    // put in order here.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // The columns in the order the header shows them.
    std::vector<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The header maps a place on screen to the model's column, which differ once the user has
        // moved a column.
        const int c = header->logicalIndex(visual);
        if (!header->isSectionHidden(c)) {
            columns.push_back(c);
        }
    }
    QStringList lines;
    QStringList heading;
    for (const int c : columns) {
        heading << Cell(model->headerData(c, Qt::Horizontal).toString());
    }
    lines << heading.join(u'\t');
    for (const QModelIndex& index : chosen) {
        QStringList cells;
        for (const int c : columns) {
            cells << Cell(index.siblingAtColumn(c).data().toString());
        }
        lines << cells.join(u'\t');
    }
    // The last row ends with a line break too, so text pasted after it starts on a new line.
    return lines.join(u'\n') + u'\n';
}

void CopySelectedRows(const QTableView& view) {
    if (const QString text = SelectedRowsText(view); !text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

bool WholeTextTips::Cut(const QStyleOptionViewItem& option, const QString& text) {
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    // The item view style's text margin, on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // With a margin of 3, a text 95 pixels wide needs 101 and counts as cut in a cell of 100.
    return option.fontMetrics.horizontalAdvance(text) + 2 * margin > option.rect.width();
}

bool WholeTextTips::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event != nullptr && event->type() == QEvent::ToolTip && index.isValid() &&
        !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        QStyleOptionViewItem laid = option;
        // Fills in the item's own font, so that Cut measures the text as it is drawn.
        initStyleOption(&laid, index);
        if (!text.isEmpty() && Cut(laid, text)) {
            QToolTip::showText(event->globalPos(), text, view, option.rect);
            return true;
        }
    }
    // Tips of the model's own and other help events take the usual way.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace window
