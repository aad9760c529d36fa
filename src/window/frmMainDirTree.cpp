// The folder tree's procedures of the main window: the drives at start, the
// lazy reading of a folder's subfolders, and a click that shows a folder.
#include "window/frmMain.h"

#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FolderTree.h"

namespace window {

void frmMain::FillDriveTree() {
    DirTree->clear();
    for (int i = 0; i < DriveData->listCount(); ++i) {
        auto* drive = new QTreeWidgetItem(DirTree, QStringList{DriveData->list(i)});
        new QTreeWidgetItem(drive);
    }
}

void frmMain::DirTree_Expand(QTreeWidgetItem* node) { (void)node; }

void frmMain::DirTree_NodeClick(QTreeWidgetItem* node) { (void)node; }

} // namespace window
