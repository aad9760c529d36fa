#include "window/FolderTree.h"

#include "window/FileNames.h"
#include "window/ImageList.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>

namespace window {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kExpandedImageRole = Qt::UserRole + 2;

} // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setIconSize(QSize(ImageList::kPictureSize, ImageList::kPictureSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    // Deep or long names scroll sideways rather than being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    // The picture changes first, so that a handler that collapses the node
    // again leaves the collapsed picture.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        showPicture(node, true);
        emit expandRequested(node);
    });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* node) { showPicture(node, false); });
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node, int) { emit nodeClicked(node); });
}

ImageList* FolderTree::images() const {
    // Made on first use: looking up the desktop's icons takes a while, and a
    // window whose tree is filled after it shows should not wait for them.
    if (images_ == nullptr) {
        images_ = new ImageList(const_cast<FolderTree*>(this));
    }
    return images_;
}

QTreeWidgetItem* FolderTree::addNode(QTreeWidgetItem* parent, const QByteArray& key,
                                     const QString& text, int image) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kKeyRole, key);
    node->setData(0, kImageRole, image);
    node->setData(0, kExpandedImageRole, ImageList::kNone);
    node->setIcon(0, images()->picture(image));
    if (parent != nullptr) {
        parent->addChild(node);
    } else {
        addTopLevelItem(node);
    }
    return node;
}

QTreeWidgetItem* FolderTree::addPlaceholder(QTreeWidgetItem* parent) {
    return addNode(parent, QByteArray(), QString(), ImageList::kNone);
}

void FolderTree::setExpandedImage(QTreeWidgetItem* node, int image) {
    node->setData(0, kExpandedImageRole, image);
    showPicture(node, node->isExpanded());
}

void FolderTree::removeNode(QTreeWidgetItem* node) {
    delete node;
}

QByteArray FolderTree::keyBytes(const QTreeWidgetItem* node) {
    return node != nullptr ? node->data(0, kKeyRole).toByteArray() : QByteArray();
}

QString FolderTree::key(const QTreeWidgetItem* node) {
    return window::DecodeFileName(keyBytes(node));
}

QString FolderTree::text(const QTreeWidgetItem* node) {
    return node != nullptr ? node->text(0) : QString();
}

int FolderTree::image(const QTreeWidgetItem* node) {
    return node != nullptr ? node->data(0, kImageRole).toInt() : ImageList::kNone;
}

int FolderTree::expandedImage(const QTreeWidgetItem* node) {
    return node != nullptr ? node->data(0, kExpandedImageRole).toInt() : ImageList::kNone;
}

QTreeWidgetItem* FolderTree::firstChild(const QTreeWidgetItem* node) {
    return node != nullptr && node->childCount() > 0 ? node->child(0) : nullptr;
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* before = currentItem();
    if (event->key() == Qt::Key_Asterisk) {
        // The view would expand the whole branch below the node, and every
        // expansion reads the disk: a link that loops would never end. Expand
        // the node alone.
        if (before != nullptr) {
            expandItem(before);
        }
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
    if (QTreeWidgetItem* after = currentItem(); after != nullptr && after != before) {
        emit nodeClicked(after);
    }
}

void FolderTree::showPicture(QTreeWidgetItem* node, bool expanded) {
    const int open = expandedImage(node);
    node->setIcon(0, images()->picture(expanded && open != ImageList::kNone ? open : image(node)));
}

} // namespace window
