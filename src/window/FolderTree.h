// The folder tree (DirTree) and its node pictures (IilTree). Each node has a
// key (empty for a placeholder), a text, an image index into the image list
// and, optionally, an image for its expanded state.
#pragma once

#include <QTreeWidget>

namespace window {

class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

signals:
    // The user (or code) expanded `node`.
    void expandRequested(QTreeWidgetItem* node);
    // The user clicked `node`.
    void nodeClicked(QTreeWidgetItem* node);
};

} // namespace window
