// The Battles window: every log of the folder that the main window's file
// list shows (and of its subfolders when asked), as a sortable, filterable
// table that a BattlesFeed fills and keeps up to date while logs appear,
// change or vanish; and pages of statistics and charts, and of the ladder,
// that a BattlesDigest makes of the rows the filter shows. The window builds
// the widgets and wires them to those parts.
#pragma once

#include "battles/BattleIndex.h"
#include "battles/BattleSummary.h"
#include "battles/Statistics.h"
#include "ladder/Ladder.h"
#include "window/BattlesDigest.h"
#include "window/BattlesExporter.h"
#include "window/BattlesModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSettings;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace window {

class BalanceDialog;
class BattlesCharts;
class LadderTableModel;
class PlayerWindow;
class SortInTurns;
class BattlesFeed;
class BattlesFilterModel;
class StatsModel;

class BattlesWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own (named "BattlesWindow") over `parent`. `options`
    // are the index's (its cache file, its threads); whether it reads
    // subfolders follows BattlesSubfolders.
    explicit BattlesWindow(battles::IndexOptions options = {}, QWidget* parent = nullptr);
    ~BattlesWindow() override;

    // Shows the logs of `folder` (bytes), reading them anew when it is not
    // the folder on show. The empty folder shows nothing.
    void setFolder(const QByteArray& folder);
    QByteArray folder() const;
    // True when `folder`'s logs are on show: it is the folder on show, or
    // one of its subfolders while they are read too.
    bool covers(const QByteArray& folder) const;

    // True while logs are being read.
    bool reading() const;

    // The selected rows of the Battles table as tab-separated text, a
    // heading line first; the empty text when none is selected.
    QString selectedRowsText() const;
    // The table Edit > Copy copies from: the one that has (or last had) the
    // focus on the page on show, else that page's first table.
    QTableView* copySource() const;
    // Puts the selected rows of copySource() on the clipboard; with none
    // selected the clipboard stays as it is.
    void copy();

    // True when the statistics page is on show.
    bool showingStatistics() const;
    // True when the ladder page is on show.
    bool showingLadder() const;

    // The ladder of the rows the filter shows, built now when rows changed
    // since it was last built.
    const ladder::Ladder& ladder();
    // Builds the ladder now, on the event loop, rather than on a worker
    // when due.
    void updateLadder();
    // Opens (or raises) the window of the player `name` (as the ladder
    // names him); null, with a word in the status bar, when he has no
    // battle on the ladder.
    PlayerWindow* openPlayer(const QString& name);
    // The fair sides dialog over the ladder (one, made on first use).
    BalanceDialog* showFairSides();
    // Writes the ladder as ladder.csv into `folder`, as `battlelog ladder
    // --format csv` writes it.
    bool exportLadder(const QByteArray& folder, QString& error, bool forExcel = false);
    // Writes the rows the filter shows, in their order, as battles.csv,
    // players.csv and units.csv into `folder`, as `battlelog export` does
    // (with `forExcel`, each file begins with UTF-8's byte-order mark).
    // False, with the reason in `error`, when that fails.
    bool exportRows(const QByteArray& folder, QString& error, bool forExcel = false) const;
    // Writes the statistics on show as stats-player.csv, stats-unit.csv and
    // stats-map.csv into `folder`, each as `battlelog stats --format csv`
    // writes it. False, with the reason in `error`, when that fails.
    bool exportStatistics(const QByteArray& folder, QString& error, bool forExcel = false);
    // The files an export from the page on show writes.
    QStringList exportFiles() const;
    // Asks for a folder (a dialog named "ExportDialog", not modal to the
    // program) and exports the statistics when their page is on show, else
    // the rows. Files that stand there already are replaced only after a
    // yes in a box named "ExportReplace"; the status bar then says what was
    // written where, and a failure is shown in a box named "ExportError".
    void chooseExport(bool forExcel = false);
    // Exports into `folder` as chooseExport does once it is chosen.
    void exportInto(const QString& folder, bool forExcel);

    // Keeps the window's size, place, page, sort and subfolder choice in
    // `settings`, and takes them back from there.
    void saveState(QSettings& settings) const;
    void restoreState(QSettings& settings);

    // Recomputes the statistics and charts now rather than when due.
    void updateStatistics();

    // The controls, under fixed names.
    QLineEdit* BattlesFilter = nullptr;
    QComboBox* BattlesWinner = nullptr;
    QCheckBox* BattlesSubfolders = nullptr;
    QDateEdit* BattlesSince = nullptr;
    QDateEdit* BattlesUntil = nullptr;
    QComboBox* BattlesFormat = nullptr;
    QTableView* BattlesTable = nullptr;
    QProgressBar* BattlesProgress = nullptr;
    QLabel* BattlesCount = nullptr;
    // Under the pages: what was written, what arrived, what cannot be read.
    QStatusBar* BattlesStatus = nullptr;
    QTabWidget* BattlesPages = nullptr;
    QTableView* StatsByPlayer = nullptr;
    QTableView* StatsByUnit = nullptr;
    QTableView* StatsByMap = nullptr;
    QTableView* LadderTable = nullptr;

    BattlesFeed* feed() const { return feed_; }
    BattlesModel* model() const { return model_; }
    BattlesFilterModel* rows() const { return proxy_; }
    // The statistics and the ladder of the rows the filter shows.
    BattlesDigest* digest() const { return digest_; }
    StatsModel* playerStats() const { return digest_->playerStats(); }
    StatsModel* unitStats() const { return digest_->unitStats(); }
    StatsModel* mapStats() const { return digest_->mapStats(); }
    // The charts of the statistics page.
    BattlesCharts* charts() const { return charts_; }

signals:
    // The user asked to see the log `file` (a double-click or Enter on its
    // row).
    void showLogRequested(const QByteArray& file);
    // A reading of the folder, or of the logs that changed in it, has ended.
    void readingFinished();
    // The Ladder page shows a ladder built anew.
    void ladderShown();
    // A player's window was made (its state may be restored).
    void playerWindowOpened(PlayerWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFilters(QVBoxLayout* layout);
    void buildPages(QVBoxLayout* layout);
    void buildStatusBar(QVBoxLayout* layout);
    // Connects the controls, the feed and the digest.
    void wire();
    void buildTable(QWidget* page);
    void buildStatistics(QWidget* page);
    void buildLadder(QWidget* page);
    void activatePlayer(const QModelIndex& index);
    void showLadder();
    // Tells the digest what the pages and windows on show want of it.
    void tellWants();
    BattlesExporter::What shownExport() const;
    void onStarted();
    void onProgress(qulonglong done, qulonglong total);
    void onFinished(const QString& problem);
    void announceArrivals(const QList<QByteArray>& added, const QList<QByteArray>& changed);
    void showCount();
    void activateRow(const QModelIndex& index);

    BattlesFeed* feed_;
    BattlesModel* model_;
    BattlesFilterModel* proxy_;
    BattlesDigest* digest_;
    BattlesExporter exporter_;
    BattlesCharts* charts_ = nullptr;
    LadderTableModel* ladderModel_;
    QHash<QString, QPointer<PlayerWindow>> players_;
    BalanceDialog* balance_ = nullptr;
    SortInTurns* sortInTurns_;
    // Ends the highlight of logs that arrived while the window was open.
    QTimer* freshTimer_;
};

} // namespace window
