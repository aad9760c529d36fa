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
    // A child's key ends as its parent's does: "/", or "\" below a Windows
    // drive letter.
    const char separator = parent.endsWith('\\') ? '\\' : '/';
    try {
        // DirData reads the folder once and moves to it, so FileList ends
        // on the expanded folder; the children are looked into without
        // moving it.
        DirData->setPathBytes(parent);
        const int count = DirData->listCount();
        for (int i = 0; i < count; ++i) {
            const QByteArray name = DirData->listBytes(i).mid(parent.size());
            const QByteArray path = parent + name + separator;
            QTreeWidgetItem* child =
                DirTree->addNode(node, path, window::DecodeFileName(name), ImageList::kFolder);
            try {
                if (DirList::HasSubfolders(path)) {
                    DirTree->addPlaceholder(child);
                    DirTree->setExpandedImage(child, ImageList::kOpenFolder);
                }
            } catch (const ControlError&) {
                // A subfolder that cannot be opened stays a leaf; its
                // siblings are still read, unless the folder itself has
                // gone meanwhile (a medium taken out).
                DirList::CheckOpens(parent);
            }
        }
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
