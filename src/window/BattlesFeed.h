// The Battles window's rows without the window: the logs of a folder (and
// of its subfolders when asked) read by the battle index on worker threads
// into a BattlesModel, and kept up to date while logs appear, change or
// vanish. Everything is told by signals, so that a test needs no window.
//
// Nothing here ever waits on the event loop's thread: an index that is no
// longer wanted is cancelled and ends on a worker, and so does a look at the
// folder.
#pragma once

#include "battles/BattleIndex.h"
#include "platform/FileStamp.h"
#include "window/BattlesModel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace window {

class FolderWatcher;

// A row of the table as the folder's logs are compared with it: its size
// and modification time (the rest of a stamp is not kept in a row).
struct RowStamp {
    std::string_view file;
    platform::FileStamp stamp;
};

// What a look at a folder asks of the table: the logs to read (new ones
// first, then changed ones, each in the listing's order) and the rows whose
// logs are gone.
struct FolderDiff {
    std::vector<std::string> added;
    std::vector<std::string> changed;
    std::vector<std::string> gone;
};

FolderDiff Diff(std::span<const std::pair<std::string, platform::FileStamp>> listing,
                std::span<const RowStamp> rows);

class BattlesFeed : public QObject {
    Q_OBJECT
public:
    // Reads with `options` (its cache, its threads; `recursive` for the
    // subfolders) into a model of its own.
    explicit BattlesFeed(battles::IndexOptions options = {}, QObject* parent = nullptr);
    // Returns at once: a reading under way ends on a worker.
    ~BattlesFeed() override;

    BattlesModel* model() const { return model_; }

    // The options a feed made with `options` runs the index with.
    static battles::IndexOptions IndexOptionsOf(battles::IndexOptions options);

    // Shows the logs of `folder` (bytes), reading them anew when it is not
    // the folder on show. The empty folder shows nothing.
    void setFolder(const QByteArray& folder);
    QByteArray folder() const { return folder_; }
    // Also the subfolders' logs; a change reads the folder anew.
    void setRecursive(bool recursive);
    bool recursive() const { return options_.recursive; }
    // True when `folder`'s logs are on show: the folder on show, or one of
    // its subfolders while they are read too.
    bool covers(const QByteArray& folder) const;

    // Reads the whole folder anew.
    void readAll();
    // Looks at the folder again: reads the logs that are new or changed and
    // drops the rows of those gone. Runs by itself when the folder changes.
    void rescan();

    // True while logs are read or the folder is looked at.
    bool reading() const;
    // True while the whole folder is read (not only logs that changed).
    bool readingAll() const { return index_ != nullptr && fullRead_; }
    // Logs read so far and in all, while the whole folder is read.
    std::size_t done() const { return done_; }
    std::size_t total() const { return total_; }

    FolderWatcher* watcher() const { return watcher_; }

signals:
    // A reading of the whole folder began (the table was emptied).
    void started();
    // Logs read so far and in all of a whole folder's reading.
    void progress(qulonglong done, qulonglong total);
    // Rows came into the table (new or replaced ones).
    void rowsArrived(int count);
    // A look at the folder found logs new and changed, now in the table,
    // and `gone` rows removed.
    void changed(const QList<QByteArray>& added, const QList<QByteArray>& changedLogs, int gone);
    // A reading ended; `problem` says why the folder gave no log, when that
    // is so (it cannot be read), else it is empty.
    void finished(const QString& problem);
    // The cache could not be used as it was (damaged rows read again, a
    // newer build's file left alone): one line for the user.
    void cacheNotice(const QString& text);

private:
    struct Shared;
    struct Run;
    struct Listing;

    void startIndex(std::vector<std::string> paths, bool full);
    void retireIndex();
    void drain();
    void onProgress(unsigned generation, std::size_t done, std::size_t total);
    void onFinished(unsigned generation, const QString& problem);
    void onListing(unsigned generation, const std::shared_ptr<Listing>& listing);
    void tellChanges();

    battles::IndexOptions options_;
    QByteArray folder_;
    BattlesModel* model_;
    FolderWatcher* watcher_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Run> index_;
    // Counts readings; results of an earlier one are dropped.
    unsigned generation_ = 0;
    bool listing_ = false;
    bool rescanWanted_ = false;
    bool fullRead_ = false;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    FolderDiff pendingChanges_;
    // Ends the look at the folder under way.
    std::shared_ptr<std::atomic<bool>> listingCancelled_;
};

} // namespace window
