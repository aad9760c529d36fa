// A list box of texts (PlayerList, and the base of FileList): items in the
// order added, one selected at most, and a click event raised once for each
// choice of an item, whether by the mouse, by the keyboard or from code.
#pragma once

#include <QListWidget>

namespace window {

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Removes all items; raises no click.
    void clearItems();
    // Adds `text` as the last item.
    void addItemText(const QString& text);
    // Adds `texts` as the last items, in order, in one insertion.
    void addItemTexts(const QStringList& texts);
    // The number of items and the text of item i (from 0).
    int listCount() const;
    QString listText(int i) const;

    // The index of the selected item, or -1 when none is.
    int listIndex() const;
    // Selects item `i` (-1 selects none) and, when an item is then selected,
    // raises click() before returning, also when it was selected already.
    void setListIndex(int i);
    // Selects item `i` (-1 selects none) without raising click(): for a list
    // read again that keeps the user's choice on show.
    void setListIndexQuietly(int i);

signals:
    // The user or the code chose an item: a mouse press on an item (also on
    // the one already selected), a move of the selection with the keyboard,
    // or setListIndex. Raised once for each.
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onSelectionChanged();

    // Set while the list changes from code, so that the change itself raises
    // no click.
    bool quiet_ = false;
    // The selected row as last reported, to tell a real change from a
    // repeated signal.
    int lastIndex_ = -1;
};

} // namespace window
