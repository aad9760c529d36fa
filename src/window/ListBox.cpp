/*
 * Makes a single-selection list raise one click() for each choice. Selection changes reach
 * onSelectionChanged(), which compares the row with lastIndex_; changes made from code run under
 * quiet_ and then record the new row, and setListIndex() emits click() itself. A press on the row
 * already selected changes no selection, so mousePressEvent() deals with it.
 */
#include "window/ListBox.h"

#include <QMouseEvent>

namespace window {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &ListBox::onSelectionChanged);
}

void ListBox::clearItems() {
    quiet_ = true;
    clear();
    quiet_ = false;
    // Forgotten along with the items, so that choosing the same row number in a refilled list
    // counts as a change.
    lastIndex_ = -1;
}

void ListBox::addItemText(const QString& text) {
    quiet_ = true;
    addItem(text);
    quiet_ = false;
    lastIndex_ = listIndex();
}

void ListBox::addItemTexts(const QStringList& texts) {
    quiet_ = true;
    addItems(texts);
    quiet_ = false;
    lastIndex_ = listIndex();
}

int ListBox::listCount() const {
    return count();
}

QString ListBox::listText(int i) const {
    const QListWidgetItem* entry = item(i);
    return entry != nullptr ? entry->text() : QString();
}

int ListBox::listIndex() const {
    // The selection is asked and not currentRow(), because clearSelection() leaves the current row
    // as it was.
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.first());
}

void ListBox::setListIndex(int i) {
    quiet_ = true;
    if (i >= 0 && i < count()) {
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
    }
    // The state is settled before click() goes out, since a handler may call back into this list.
    quiet_ = false;
    lastIndex_ = listIndex();
    if (lastIndex_ >= 0) {
        emit click();
    }
}

void ListBox::setListIndexQuietly(int i) {
    quiet_ = true;
    if (i >= 0 && i < count()) {
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
    }
    quiet_ = false;
    lastIndex_ = listIndex();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    // Taken before the base class acts: a press that moves the selection has raised click()
    // through onSelectionChanged() already and must not raise it again below.
    const int before = listIndex();
    QListWidget::mousePressEvent(event);
    // A press on the item already selected changes no selection, yet it is a
    // click all the same: the item is read anew.
    if (event->button() == Qt::LeftButton && before >= 0 && listIndex() == before) {
        const QModelIndex hit = indexAt(event->position().toPoint());
        if (hit.isValid() && hit.row() == before) {
            emit click();
        }
    }
}

void ListBox::onSelectionChanged() {
    if (quiet_) {
        return;
    }
    const int now = listIndex();
    if (now == lastIndex_) {
        return;
    }
    lastIndex_ = now;
    if (now >= 0) {
        emit click();
    }
}

} // namespace window
