// The viewer's main window: frmMain as its central part, unchanged, under a
// menu bar (File, Edit, View, Help). The window is frmMain's size plus the
// bar's height, keeps frmMain's caption and icon, and closing it unloads
// frmMain.
#pragma once

#include "battles/BattleIndex.h"
#include "window/frmMain.h"

#include <QByteArray>
#include <QMainWindow>

class QAction;
class QCloseEvent;
class QShowEvent;

namespace window {

class BattlesWindow;
class FolderWatcher;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds frmMain with `options` (its Form_Load runs) and the menus. The
    // window is named "MainWindow". `index` is how the Battles window reads
    // logs (its cache file, its threads).
    explicit MainWindow(frmMain::StartOptions options = {}, battles::IndexOptions index = {});

    // The form in the middle of the window.
    frmMain* form() const { return form_; }

    // File > Open Folder...: opens a folder dialog (named "OpenFolderDialog",
    // not modal to the program) whose choice goes to openFolder.
    void chooseFolder();
    // Shows `folder` as a click on it in the tree does: DirData takes it and
    // passes it on to FileList. A folder that cannot be read changes nothing
    // and gives false.
    bool openFolder(const QByteArray& folder);
    // Shows the log `file` as a click on it in FileList does, after moving
    // FileList to its folder. False when the folder cannot be read or the
    // file is not listed there (not a "*.log" file, hidden, gone).
    bool openLog(const QByteArray& file);

    // Edit > Copy: the shown player's whole unit table, with its row labels,
    // as tab-separated text on the clipboard; when the Battles window is the
    // active one, its selected rows.
    void copy();
    // View > Battles: opens the Battles window over FileList's folder.
    void showBattles();
    // The Battles window, once opened; null before.
    BattlesWindow* battles() const { return battles_; }
    // View > Refresh: lists FileList's folder again, keeping the selected
    // file and the scroll position.
    void refresh();
    // Help > About: the program's name, version and licence, in a box named
    // "AboutBox" that does not block.
    void about();

    // The menu actions, under fixed names.
    QAction* actOpenFolder = nullptr; // Ctrl+O
    QAction* actExport = nullptr;
    QAction* actQuit = nullptr;    // Ctrl+Q
    QAction* actCopy = nullptr;    // Ctrl+C
    QAction* actBattles = nullptr; // Ctrl+B
    QAction* actRefresh = nullptr; // F5
    QAction* actAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    // FileList moved to another folder (or was first filled).
    void folderShown();

    frmMain* form_;
    battles::IndexOptions index_;
    BattlesWindow* battles_ = nullptr;
    // Lists FileList's folder again when files come or go in it.
    FolderWatcher* fileListWatcher_;
    bool centred_ = false;
};

} // namespace window
