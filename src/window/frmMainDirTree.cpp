// The folder tree's procedures of the main window: the drives at start, the
// lazy reading of a folder's subfolders, and a click that shows a folder.
#include "window/BusyPointer.h"
#include "window/ControlError.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FileNames.h"
#include "window/FolderTree.h"
#include "window/ImageList.h"
#include "window/frmMain.h"

#include <QByteArray>
#include <QFile>

namespace window {

namespace {

// Adds a node for each subfolder `list` holds (the subfolders of `parent`,
// the key of `node`), with a placeholder under those that have subfolders.
void AddSubfolderNodes(FolderTree* tree, QTreeWidgetItem* node, const QByteArray& parent,
                       const DirList& list) {
    // A child's key ends as its parent's does: "/", or "\" below a Windows
    // drive letter.
    const char separator = parent.endsWith('\\') ? '\\' : '/';
    const int count = list.listCount();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = list.listBytes(i).mid(parent.size());
        const QByteArray path = parent + name + separator;
        QTreeWidgetItem* child =
            tree->addNode(node, path, window::DecodeFileName(name), ImageList::kFolder);
        try {
            if (DirList::HasSubfolders(path)) {
                tree->addPlaceholder(child);
                tree->setExpandedImage(child, ImageList::kOpenFolder);
            }
        } catch (const ControlError&) {
            // A subfolder that cannot be opened stays a leaf; its siblings
            // are still read, unless the folder itself has gone meanwhile
            // (a medium taken out).
            DirList::CheckOpens(parent);
        }
    }
}

// A folder's path as the tree's keys are compared: "/" for every
// separator, one at the end, and on Windows in one case.
QByteArray TreeKey(QByteArray path) {
    path.replace('\\', '/');
    if (!path.endsWith('/')) {
        path += '/';
    }
#ifdef _WIN32
    path = path.toLower();
#endif
    return path;
}

} // namespace

void frmMain::FillDriveTree() {
    DirTree->clear();
    for (int i = 0; i < DriveData->listCount(); ++i) {
        QTreeWidgetItem* drive =
            DirTree->addNode(nullptr, window::EncodeFileName(DriveData->root(i)),
                             DriveData->list(i), ImageList::kDrive);
        DirTree->addPlaceholder(drive);
    }
}

void frmMain::DirTree_Expand(QTreeWidgetItem* node) {
    const BusyPointer busy;
    QTreeWidgetItem* first = FolderTree::firstChild(node);
    if (first == nullptr || !FolderTree::text(first).isEmpty()) {
        return; // read before, or a node with nothing to read
    }
    DirTree->removeNode(first);

    const QByteArray parent = FolderTree::keyBytes(node);
    try {
        // DirData reads the folder once and moves to it, so FileList ends
        // on the expanded folder; the children are looked into without
        // moving it.
        DirData->setPathBytes(parent);
        AddSubfolderNodes(DirTree, node, parent, *DirData);
    } catch (const ControlError&) {
        // The node's own folder cannot be read (a drive without a medium, a
        // folder gone): it keeps what was read and can be tried again.
        DirTree->addPlaceholder(node);
        if (node->childCount() == 1) {
            // Nothing was read: fold it up again so that its expand button
            // shows and a later expansion retries.
            DirTree->collapseItem(node);
        }
    }
}

void frmMain::RevealFolder(const QByteArray& folder) {
    const QByteArray target = TreeKey(folder);
    QTreeWidgetItem* node = nullptr;
    qsizetype matched = 0;
    for (int i = 0; i < DirTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* drive = DirTree->topLevelItem(i);
        const QByteArray key = TreeKey(FolderTree::keyBytes(drive));
        if (key.size() > matched && target.startsWith(key)) {
            node = drive;
            matched = key.size();
        }
    }
    while (node != nullptr && matched < target.size()) {
        QTreeWidgetItem* first = FolderTree::firstChild(node);
        if (first != nullptr && FolderTree::text(first).isEmpty()) {
            // Read here rather than by expanding, which would move FileList
            // through every folder on the way.
            const QByteArray parent = FolderTree::keyBytes(node);
            DirList reader;
            try {
                reader.setPathBytes(parent);
            } catch (const ControlError&) {
                break;
            }
            DirTree->removeNode(first);
            try {
                AddSubfolderNodes(DirTree, node, parent, reader);
            } catch (const ControlError&) {
                DirTree->addPlaceholder(node);
                break;
            }
        }
        DirTree->expandItem(node);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && next == nullptr; ++i) {
            const QByteArray key = TreeKey(FolderTree::keyBytes(node->child(i)));
            if (!FolderTree::text(node->child(i)).isEmpty() && target.startsWith(key)) {
                next = node->child(i);
                matched = key.size();
            }
        }
        node = next;
    }
    if (node != nullptr) {
        DirTree->setCurrentItem(node);
        DirTree->scrollToItem(node);
    }
}

void frmMain::DirTree_NodeClick(QTreeWidgetItem* node) {
    const QByteArray key = FolderTree::keyBytes(node);
    if (key.isEmpty()) {
        return; // a placeholder stands for no folder
    }
    try {
        DirData->setPathBytes(key);
    } catch (const ControlError&) {
        // A drive that is not ready or a folder that is gone: nothing changes.
    }
}

} // namespace window
