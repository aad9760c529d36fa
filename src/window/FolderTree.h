// The folder tree (DirTree) and its node pictures (IilTree). Each node has a
// key (empty for a placeholder), a text, an image index into the image list
// and, optionally, an image for its expanded state. A key is the bytes of a
// folder's path, kept as they are even where they are not UTF-8.
#pragma once

#include <QTreeWidget>

class QKeyEvent;

namespace window {

class ImageList;

class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The node pictures (IilTree), owned by the tree.
    ImageList* images() const;

    // Adds a node as the last child of `parent`, or as the last root node
    // when `parent` is null, with `key`, `text` and image index `image`
    // (ImageList::kNone for no picture), and returns it. The tree owns it.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QByteArray& key, const QString& text,
                             int image);

    // Adds a placeholder (empty key and text, no picture) as the last child
    // of `parent`: it stands for children not read yet and gives the parent
    // an expand button.
    QTreeWidgetItem* addPlaceholder(QTreeWidgetItem* parent);

    // Gives `node` image index `image` while it is expanded (kNone: the
    // same picture as when collapsed).
    void setExpandedImage(QTreeWidgetItem* node, int image);

    // Removes `node` and its children from the tree and deletes them.
    void removeNode(QTreeWidgetItem* node);

    // A node's key, the key as text (bytes that are not UTF-8 shown as
    // replacement characters), its text, image index and image index while
    // expanded (kNone when it has none); empty and kNone for a null node.
    static QByteArray keyBytes(const QTreeWidgetItem* node);
    static QString key(const QTreeWidgetItem* node);
    static QString text(const QTreeWidgetItem* node);
    static int image(const QTreeWidgetItem* node);
    static int expandedImage(const QTreeWidgetItem* node);

    // The first child of `node`, or null when it has none.
    static QTreeWidgetItem* firstChild(const QTreeWidgetItem* node);

signals:
    // The user (or code) expanded `node`: once for each expansion, whether
    // by the expand button, a double-click, the keyboard or a call such as
    // expandItem() or QTreeWidgetItem::setExpanded(true).
    void expandRequested(QTreeWidgetItem* node);
    // The user clicked `node`, or moved to it with the keyboard.
    void nodeClicked(QTreeWidgetItem* node);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPicture(QTreeWidgetItem* node, bool expanded);

    // Made on first use (images()).
    mutable ImageList* images_ = nullptr;
};

} // namespace window
