// The Battles window: every log of the folder that the main window's file
// list shows (and of its subfolders when asked), as a sortable, filterable
// table read by the battle index on worker threads, kept up to date while
// logs appear, change or vanish; and a page of statistics and charts over
// the rows the filter shows.
#pragma once

#include "battles/BattleIndex.h"
#include "battles/BattleSummary.h"
#include "battles/Statistics.h"
#include "window/BattlesModel.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSettings;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;

namespace window {

class BattlesCharts;
class BattlesFilterModel;
class FolderWatcher;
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
    QByteArray folder() const { return folder_; }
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
    QTableView* BattlesTable = nullptr;
    QProgressBar* BattlesProgress = nullptr;
    QLabel* BattlesCount = nullptr;
    // Under the pages: what was written, what arrived, what cannot be read.
    QStatusBar* BattlesStatus = nullptr;
    QTabWidget* BattlesPages = nullptr;
    QTableView* StatsByPlayer = nullptr;
    QTableView* StatsByUnit = nullptr;
    QTableView* StatsByMap = nullptr;

    BattlesModel* model() const { return model_; }
    BattlesFilterModel* rows() const { return proxy_; }
    StatsModel* playerStats() const { return playerStats_; }
    StatsModel* unitStats() const { return unitStats_; }
    StatsModel* mapStats() const { return mapStats_; }
    // The charts of the statistics page.
    BattlesCharts* charts() const { return charts_; }

signals:
    // The user asked to see the log `file` (a double-click or Enter on its
    // row).
    void showLogRequested(const QByteArray& file);
    // A reading of the folder, or of the logs that changed in it, has ended.
    void readingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listing;

    void buildTable(QWidget* page);
    void buildStatistics(QWidget* page);
    void readAll();
    void readFiles(std::vector<std::string> files);
    void startIndex(std::vector<std::string> paths, bool full);
    void drain();
    void onProgress(unsigned generation, std::size_t done, std::size_t total);
    void onFinished(unsigned generation, std::string problem);
    void announceArrivals();
    void rescan();
    void onListing(unsigned generation, std::shared_ptr<Listing> listing);
    void showCount();
    void statisticsDue();
    void activateRow(const QModelIndex& index);

    battles::IndexOptions options_;
    QByteArray folder_;
    BattlesModel* model_;
    BattlesFilterModel* proxy_;
    StatsModel* playerStats_;
    StatsModel* unitStats_;
    StatsModel* mapStats_;
    BattlesCharts* charts_ = nullptr;
    FolderWatcher* watcher_;
    QTimer* statsTimer_;

    QTimer* resortTimer_;
    // Ends the highlight of logs that arrived while the window was open.
    QTimer* freshTimer_;
    // The logs of the reading under way that were not in the table, and
    // those that changed.
    std::vector<std::string> arriving_;
    std::vector<std::string> changing_;

    std::unique_ptr<battles::BattleIndex> index_;
    // Rows read but not yet in the table. The index's thread adds to them;
    // the window takes them in portions, so that a flood of rows from the
    // cache never holds up the event loop for long.
    // Between the two, a thread of the window's own makes the summaries into
    // rows (texts, sort keys), so that the event loop only puts them in.
    struct RawBatch {
        unsigned generation = 0;
        QByteArray base;
        std::vector<battles::BattleSummary> summaries;
    };
    void prepareRows();
    std::mutex pendingLock_;
    std::condition_variable rawCame_;
    std::deque<RawBatch> raw_;
    bool preparing_ = false;
    bool stopPreparing_ = false;
    std::vector<std::unique_ptr<BattlesModel::Row>> pending_;
    unsigned pendingGeneration_ = 0;
    bool drainPosted_ = false;
    std::thread preparer_;
    std::thread lister_;
    // Counts readings; results of an earlier one are dropped.
    unsigned generation_ = 0;
    bool rescanWanted_ = false;
    bool fullRead_ = false;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
};

} // namespace window
