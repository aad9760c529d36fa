// What the tables of the viewer's windows share: copying a selection as
// text, and a cell's whole text as its tooltip when the column cuts it.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QTableView;

namespace window {

// The selected rows of `view` as tab-separated text in their order on show,
// the headings first; the empty text when no row is selected. Tabs and
// line breaks inside a cell become spaces.
QString SelectedRowsText(const QTableView& view);
// Puts SelectedRowsText(view) on the clipboard; with no row selected the
// clipboard stays as it is.
void CopySelectedRows(const QTableView& view);

// Draws cells as usual; a cell whose text the column cuts has its whole
// text as its tooltip (a tooltip of the model's own comes first).
class WholeTextTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when `text` does not fit into the cell `option` lays out.
    static bool Cut(const QStyleOptionViewItem& option, const QString& text);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

} // namespace window
