// The viewer's one window: its controls, its events and the three views that
// fill it (the game detail panel, the player detail and the unit table, and
// the folder tree).
#pragma once

#include "logreading/BattleRecords.h"

#include <QByteArray>
#include <QWidget>
#include <cstdint>
#include <optional>

class QCloseEvent;
class QPaintEvent;
class QShowEvent;
class QGroupBox;
class QLabel;
class QTreeWidgetItem;

namespace window {

class DirList;
class DriveList;
class FileListBox;
class FlexGrid;
class FolderTree;
class ListBox;

class frmMain : public QWidget {
    Q_OBJECT
public:
    // How the window starts.
    struct StartOptions {
        // The folder FileList shows instead of the one FindLogFolder gives
        // (which is then not looked for).
        std::optional<QByteArray> folder;
        // Lists that folder and fills the drive tree right after the window
        // is first painted instead of before it shows, so that the window
        // comes up at once also over a folder of many logs.
        bool fillAfterFirstPaint = false;
    };

    // Builds the window and its controls, then runs Form_Load, so that a
    // message shown while looking for the log folder comes before the window.
    explicit frmMain(QWidget* parent = nullptr);
    frmMain(QWidget* parent, StartOptions options);
    // Runs Form_Unload unless the window has already been closed.
    ~frmMain() override;

    // The window's events.

    // Shows the log folder in FileList, fills the folder tree and puts the
    // unit table into its empty, labelled state. With fillAfterFirstPaint the
    // list and the tree wait for finishStart().
    void Form_Load();
    // Lists the start folder and fills the drive tree if Form_Load left them
    // for after the first paint; nothing otherwise. Runs by itself after the
    // first paint, and may be called earlier.
    void finishStart();
    // True once the list and the tree have been filled.
    bool started() const { return !pendingStart_; }
    // Closes any open log, then saves the folder FileList shows. Runs once,
    // whichever way the window goes.
    void Form_Unload();
    // Saves the folder FileList shows, as Form_Unload does, and changes
    // nothing else: for a desktop logout's request to save, after which the
    // program may go on.
    void SaveShownFolder();
    // Opens the file selected in FileList and shows it; a file that has gone
    // makes the list read its folder again.
    void FileList_Click();
    // Shows the player selected in PlayerList; nothing when none is.
    void PlayerList_Click();
    // Points FileList at DirData's folder.
    void DirData_Change();

    // The folder tree (frmMainDirTree.cpp).

    // Fills DirTree with the machine's drives, each with a placeholder child.
    void FillDriveTree();
    // Reads the subfolders of `node` the first time it is expanded.
    void DirTree_Expand(QTreeWidgetItem* node);
    // Opens the tree down to `folder` and makes its node the current one,
    // reading the folders on the way without moving FileList; as far as it
    // can get when a folder on the way cannot be read.
    void RevealFolder(const QByteArray& folder);
    // Shows the folder of `node` in FileList, through DirData.
    void DirTree_NodeClick(QTreeWidgetItem* node);

    // The views.

    // Reads the log that OpenLogFile has just opened; when it reads in full,
    // keeps it as CurrentBattle, shows its header and its players and selects
    // the first player. A log that fails to parse changes nothing.
    void ShowBattle();
    // Shows player `index` of CurrentBattle: the summary in frPlayer's caption
    // and the units in grdUnits. An index outside the players does nothing.
    void ShowPlayer(std::int16_t index);
    // Empties grdUnits, gives it 18 columns and 14 rows, and writes the row
    // labels into column 0.
    void ResetUnitGrid();

    // The battle on show; empty until the first valid log.
    logreading::BattleRecord CurrentBattle;

    // The controls, under the names the rest of the program uses. The window
    // owns them all.
    FileListBox* FileList = nullptr;
    FolderTree* DirTree = nullptr;
    ListBox* PlayerList = nullptr;
    QGroupBox* frGameDetail = nullptr;
    QGroupBox* frPlayer = nullptr;
    FlexGrid* grdUnits = nullptr;
    DriveList* DriveData = nullptr;
    DirList* DirData = nullptr;

    // Caption labels of the game detail panel.
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label22 = nullptr;

    // Value labels of the game detail panel.
    QLabel* lbProv = nullptr;
    QLabel* lbStyle = nullptr;
    QLabel* lbHost = nullptr;
    QLabel* lbAtt = nullptr;
    QLabel* lbDef = nullptr;
    QLabel* lbWinner = nullptr;
    QLabel* lbSeason = nullptr;
    QLabel* lbDate = nullptr;
    QLabel* lbTime = nullptr;
    QLabel* lbLasted = nullptr;
    QLabel* lbAttkoku = nullptr;
    QLabel* lbDefkoku = nullptr;
    QLabel* lbDiff = nullptr;
    QLabel* lbSize = nullptr;
    QLabel* lbTimelmt = nullptr;
    QLabel* lbFati = nullptr;
    QLabel* lbMoral = nullptr;
    QLabel* lbLmtammo = nullptr;
    QLabel* lbRstcam = nullptr;
    QLabel* lbEnded = nullptr;

signals:
    // The list and the tree have been filled (see finishStart).
    void startFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildGameDetail();
    void buildPlayerDetail();

    StartOptions start_;
    bool pendingStart_ = false;
    // The folder to list once the start finishes; none once another folder
    // has been shown meanwhile.
    std::optional<QByteArray> pendingFolder_;
    bool unloaded_ = false;
    bool centred_ = false;
};

} // namespace window
