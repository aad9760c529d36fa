// The viewer's main window: frmMain as its central part, unchanged, under a
// menu bar (File, Edit, View, Help) and above a status bar that names the
// folder or log on show. The window is frmMain's size plus the bars'
// heights, keeps frmMain's caption and icon, and closing it unloads
// frmMain. A log or folder dropped on it opens.
#pragma once

#include "battles/BattleIndex.h"
#include "window/frmMain.h"

#include <QByteArray>
#include <QMainWindow>
#include <memory>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QSettings;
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
    ~MainWindow() override;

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
    // Opens a dropped folder as openFolder does, or a dropped log as openLog
    // does. False when it is neither or cannot be opened.
    bool openDropped(const QByteArray& path);

    // What the status bar says: the folder on show, or the log's full path
    // once one is open.
    QString statusText() const;
    // File > Recent Folders: the folders shown last, the newest first.
    QList<QByteArray> recentFolders() const;

    // Edit > Copy: the shown player's whole unit table, with its row labels,
    // as tab-separated text on the clipboard; when the Battles window is the
    // active one, its selected rows.
    void copy();
    // View > Battles: opens the Battles window over FileList's folder.
    void showBattles();
    // View > Fair Sides...: the Battles window's fair sides dialog.
    void showFairSides();
    // "Show player" on PlayerList: the window of the player selected there,
    // on the ladder of the Battles window's folder.
    void showPlayer();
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
    QAction* actExportExcel = nullptr;
    QMenu* menuRecentFolders = nullptr;
    QAction* actQuit = nullptr;    // Ctrl+Q
    QAction* actCopy = nullptr;    // Ctrl+C
    QAction* actBattles = nullptr; // Ctrl+B
    QAction* actFairSides = nullptr;
    QAction* actShowPlayer = nullptr; // PlayerList's context menu
    QAction* actRefresh = nullptr;    // F5
    QAction* actAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void fillRecentFolders();
    // FileList moved to another folder (or was first filled).
    void folderShown();
    void showWhere();
    // The viewer's settings, opened on first use; null when there are none.
    QSettings* settings();

    frmMain* form_;
    battles::IndexOptions index_;
    BattlesWindow* battles_ = nullptr;
    // Lists FileList's folder again when files come or go in it.
    FolderWatcher* fileListWatcher_;
    QLabel* where_;
    std::unique_ptr<QSettings> settings_;
    bool settingsOpened_ = false;
    // The folder the tree opens to at the start and on File > Open Folder.
    bool revealWanted_ = true;
    bool centred_ = false;
};

} // namespace window
