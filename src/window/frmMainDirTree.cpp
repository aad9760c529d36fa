// The folder tree's procedures of the main window: the drives at start, the
// lazy reading of a folder's subfolders, and a click that shows a folder.
#include "window/BusyPointer.h"
#include "window/ControlError.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FolderTree.h"
#include "window/ImageList.h"
#include "window/frmMain.h"

#include <QStringList>

namespace window {

void frmMain::FillDriveTree() {
    DirTree->clear();
    for (int i = 0; i < DriveData->listCount(); ++i) {
        QTreeWidgetItem* drive =
            DirTree->addNode(nullptr, DriveData->root(i), DriveData->list(i), ImageList::kDrive);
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

    const QString parent = FolderTree::key(node);
    try {
        DirData->setPath(parent);
        // The list is taken once: DirData is pointed at every subfolder in
        // turn, and the parent may change on disk meanwhile.
        QStringList subfolders;
        for (int i = 0; i < DirData->listCount(); ++i) {
            subfolders << DirData->list(i);
        }
        for (const QString& subfolder : subfolders) {
            const QString name = subfolder.mid(parent.size());
            const QString path = parent + name + u'/';
            QTreeWidgetItem* child = DirTree->addNode(node, path, name, ImageList::kFolder);
            try {
                DirData->setPath(path);
                if (DirData->listCount() > 0) {
                    DirTree->addPlaceholder(child);
                    DirTree->setExpandedImage(child, ImageList::kOpenFolder);
                }
            } catch (const ControlError&) {
                // A subfolder that cannot be opened stays a leaf; its
                // siblings are still read.
            }
            DirData->setPath(parent);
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
    const QString key = FolderTree::key(node);
    if (key.isEmpty()) {
        return; // a placeholder stands for no folder
    }
    try {
        DirData->setPath(key);
    } catch (const ControlError&) {
        // A drive that is not ready or a folder that is gone: nothing changes.
    }
}

} // namespace window
