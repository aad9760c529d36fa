#include "window/BattlesFeed.h"

#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "platform/Processors.h"
#include "window/FileNames.h"
#include "window/FolderWatcher.h"
#include "window/OnWorker.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace window {

namespace {

// How many of the newest logs are watched for writes in place; the folders
// themselves tell of logs that appear or vanish.
constexpr std::size_t kWatchedLogs = 256;
// Read rows go into the table a portion at a time, each with one insert,
// at most one portion every so many milliseconds: the proxy and the views
// pay for an insert with a pass over all the rows, so thousands at once
// cost far less than a few hundred at a time, and a portion takes the
// event loop a few milliseconds.
constexpr std::size_t kPortion = 8192;
constexpr int kDrainPauseMs = 10;

} // namespace

FolderDiff Diff(std::span<const std::pair<std::string, platform::FileStamp>> listing,
                std::span<const RowStamp> rows) {
    std::unordered_map<std::string_view, std::size_t> rowOf;
    rowOf.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rowOf.emplace(rows[i].file, i);
    }
    std::vector<char> onDisk(rows.size(), 0);
    FolderDiff diff;
    for (const auto& [file, stamp] : listing) {
        const auto found = rowOf.find(file);
        if (found == rowOf.end()) {
            diff.added.push_back(file);
            continue;
        }
        onDisk[found->second] = 1;
        // A row keeps its log's size and modification time only.
        const platform::FileStamp& shown = rows[found->second].stamp;
        if (shown.size != stamp.size || shown.modified != stamp.modified) {
            diff.changed.push_back(file);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (onDisk[i] == 0) {
            diff.gone.emplace_back(rows[i].file);
        }
    }
    return diff;
}

// What the workers and the feed share. The feed may go first: then `owner`
// is null and what the workers still make is dropped.
struct BattlesFeed::Shared : std::enable_shared_from_this<Shared> {
    using Rows = std::vector<std::unique_ptr<BattlesModel::Row>>;
    // Rows read but not yet in the table. Summaries from the cache are made
    // into rows (keys, compact bytes) on the index's own workers as they
    // decode them; those the index hands over as summaries, on a few
    // workers of the feed's; so that the event loop only puts them in, in
    // portions.
    struct RawBatch {
        unsigned generation = 0;
        QByteArray base;
        std::shared_ptr<BattlesModel::Pools> pools;
        std::vector<battles::BattleSummary> summaries;
        // The run's end: its rows' keys are ranked.
        bool last = false;
        // Its place among the batches, in which their rows go in.
        std::uint64_t place = 0;
    };

    std::mutex lock;
    BattlesFeed* owner = nullptr;
    unsigned generation = 0;
    std::deque<RawBatch> raw;
    // Workers making rows, and at most how many.
    unsigned preparers = 0;
    unsigned mostPreparers = 1;
    // The places of the next batch to come and of the next to go in, and
    // the batches made that wait for an earlier one.
    std::uint64_t nextPlace = 0;
    std::uint64_t nextIn = 0;
    std::map<std::uint64_t, std::pair<RawBatch, Rows>> made;
    // Rows made on the index's workers, by the order of their batch's first
    // summary, until the batch itself comes.
    std::unordered_map<std::size_t, Rows> decoded;
    Rows pending;
    bool drainPosted = false;

    // Runs `call` on the feed's thread while the feed lives; `lock` held.
    template <typename Call> void post(Call call) {
        if (owner != nullptr) {
            QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
        }
    }

    // Drops every batch to come and being made; `lock` held.
    void forget() {
        raw.clear();
        made.clear();
        decoded.clear();
        pending.clear();
        nextIn = nextPlace;
    }

    // Rows of `generation` made on a worker of the index: kept for their
    // batch.
    void keep(unsigned of, std::size_t firstOrder, Rows&& rows) {
        const std::lock_guard<std::mutex> hold(lock);
        if (of == generation && owner != nullptr) {
            decoded[firstOrder] = std::move(rows);
        }
    }

    // Takes `batch` in: its rows as made already on a worker of the index,
    // else queued for the feed's workers; `lock` held, as `hold`.
    void take(RawBatch&& batch, std::unique_lock<std::mutex>& hold) {
        if (!batch.summaries.empty()) {
            const auto found = decoded.find(batch.summaries.front().order);
            if (found != decoded.end() && found->second.size() == batch.summaries.size()) {
                Rows rows = std::move(found->second);
                decoded.erase(found);
                batch.place = nextPlace++;
                batch.summaries = {};
                const std::uint64_t place = batch.place;
                made.emplace(place, std::make_pair(std::move(batch), std::move(rows)));
                advance(hold);
                return;
            }
        }
        push(std::move(batch));
    }

    // Queues `batch` and starts a worker for it when fewer than the most
    // are at work; `lock` held. Workers end when no batch waits, so that
    // none holds a thread of the pool while there is nothing to do.
    void push(RawBatch&& batch) {
        batch.place = nextPlace++;
        raw.push_back(std::move(batch));
        if (preparers < mostPreparers) {
            ++preparers;
            OnWorker([self = shared_from_this()] { self->prepare(); });
        }
    }

    // Moves the batches made that come next into `pending`, in the order
    // they came; `lock` held, as `hold`, which the ranking at a run's end
    // lets go meanwhile.
    void advance(std::unique_lock<std::mutex>& hold) {
        bool moved = false;
        for (auto next = made.find(nextIn); next != made.end(); next = made.find(nextIn)) {
            auto [done, doneRows] = std::move(next->second);
            made.erase(next);
            ++nextIn;
            if (done.last) {
                // Every row of the run has its keys now: they are ranked
                // here, so that a sort on the event loop finds them in
                // order. The run's end waits for this.
                hold.unlock();
                done.pools->rankAll();
                hold.lock();
                continue;
            }
            if (pending.empty()) {
                pending = std::move(doneRows);
            } else {
                pending.insert(pending.end(), std::make_move_iterator(doneRows.begin()),
                               std::make_move_iterator(doneRows.end()));
            }
            moved = true;
        }
        if (moved && !drainPosted && owner != nullptr) {
            drainPosted = true;
            post([feed = owner] { feed->drain(); });
        }
    }

    // Makes rows of the batches that wait, until none does.
    void prepare() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (owner == nullptr || raw.empty()) {
                --preparers;
                return;
            }
            RawBatch batch = std::move(raw.front());
            raw.pop_front();
            hold.unlock();
            Rows rows = BattlesModel::prepare(batch.summaries, batch.base, *batch.pools);
            batch.summaries = {};
            hold.lock();
            if (batch.place < nextIn) {
                continue; // of a reading no longer wanted
            }
            const std::uint64_t place = batch.place;
            made.emplace(place, std::make_pair(std::move(batch), std::move(rows)));
            advance(hold);
        }
    }

    // True while rows are still to come into `pending`; `lock` held.
    bool busy() const { return !raw.empty() || preparers > 0 || !made.empty(); }
};

// One run of the battle index. Started and ended on workers: its start
// and its end (which waits for its thread) never hold up the event loop.
struct BattlesFeed::Run {
    explicit Run(const battles::IndexOptions& options) : index(options) {}

    std::mutex lock;
    bool retired = false;
    battles::BattleIndex index;
};

// What a look at the folder found: each log with its stamp, the folders to
// watch and the newest logs.
struct BattlesFeed::Listing {
    std::vector<std::pair<std::string, platform::FileStamp>> logs;
    QList<QByteArray> folders;
    QList<QByteArray> newest;
    // What it asks of the table as it stood when the look began.
    FolderDiff diff;
    bool failed = false;
};

BattlesFeed::BattlesFeed(battles::IndexOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), model_(new BattlesModel(this)),
      watcher_(new FolderWatcher(this)), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    // A few workers make rows, enough to keep up with the index's threads
    // reading from the cache.
    shared_->mostPreparers = std::clamp(platform::BackgroundThreadCount() / 2, 1U, 8U);
    battles::IndexOptions details = IndexOptionsOf(options_);
    details.unitTotals = false;
    details.playerFigures = false;
    details.recursive = false;
    model_->setDetailsOptions(std::move(details));
    connect(watcher_, &FolderWatcher::changed, this, &BattlesFeed::rescan);
}

BattlesFeed::~BattlesFeed() {
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->owner = nullptr;
        shared_->forget();
    }
    retireIndex();
    if (listingCancelled_) {
        *listingCancelled_ = true;
    }
}

void BattlesFeed::setFolder(const QByteArray& folder) {
    if (folder == folder_ && (index_ || model_->rowCount() > 0 || folder.isEmpty())) {
        return;
    }
    folder_ = folder;
    readAll();
}

void BattlesFeed::setRecursive(bool recursive) {
    if (recursive != options_.recursive) {
        options_.recursive = recursive;
        readAll();
    }
}

bool BattlesFeed::covers(const QByteArray& folder) const {
    if (folder_.isEmpty()) {
        return false;
    }
    if (folder == folder_) {
        return true;
    }
    // A subfolder, whichever separator joins it to the folder.
    return options_.recursive && folder.size() > folder_.size() && folder.startsWith(folder_) &&
           (platform::IsPathSeparator(folder_.back()) ||
            platform::IsPathSeparator(folder[folder_.size()]));
}

battles::IndexOptions BattlesFeed::IndexOptionsOf(battles::IndexOptions options) {
    // A row keeps its players' figures and its units summed by type: what
    // the cache gives without reading every unit.
    options.withPlayers = true;
    options.unitTotals = true;
    options.playerFigures = true;
    // The table sorts what comes: the first logs of even a large folder come
    // while it is still being listed.
    options.early = true;
    if (options.threads == 0) {
        // The index is started from a worker that gives way to the event
        // loop.
        options.threads = platform::BackgroundThreadCount();
    }
    return options;
}

bool BattlesFeed::reading() const {
    return index_ != nullptr || listing_;
}

void BattlesFeed::readAll() {
    ++generation_;
    retireIndex();
    if (listingCancelled_) {
        *listingCancelled_ = true;
    }
    listing_ = false;
    rescanWanted_ = false;
    pendingChanges_ = {};
    watcher_->clear();
    model_->clear();
    model_->setBaseFolder(folder_);
    done_ = total_ = 0;
    if (folder_.isEmpty()) {
        return;
    }
    // Until the first look at the folder has named them all, the folder
    // itself is watched.
    watcher_->watch({folder_});
    fullRead_ = true;
    emit started();
    startIndex({folder_.toStdString()}, true);
}

void BattlesFeed::retireIndex() {
    if (!index_) {
        return;
    }
    // Cancelled on a worker: the lock waits for a start under way, and the
    // index's end waits for its thread.
    OnWorker([run = std::move(index_)] {
        const std::lock_guard<std::mutex> hold(run->lock);
        run->retired = true;
        run->index.cancel();
    });
    index_.reset();
}

void BattlesFeed::startIndex(std::vector<std::string> paths, bool full) {
    retireIndex();
    const unsigned generation = full ? generation_ : ++generation_;
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->forget();
        shared_->generation = generation;
    }
    index_ = std::make_shared<Run>(IndexOptionsOf(options_));
    battles::IndexCallbacks callbacks;
    callbacks.decoded = [shared = shared_, generation, base = model_->baseFolder(),
                         pools = model_->pools()](std::span<battles::BattleSummary> batch) {
        {
            const std::lock_guard<std::mutex> hold(shared->lock);
            if (generation != shared->generation || shared->owner == nullptr) {
                return;
            }
        }
        const std::size_t first = batch.front().order;
        shared->keep(generation, first, BattlesModel::prepare(batch, base, *pools));
    };
    callbacks.batch = [shared = shared_, generation, base = model_->baseFolder(),
                       pools = model_->pools()](std::vector<battles::BattleSummary>&& batch) {
        std::unique_lock<std::mutex> hold(shared->lock);
        if (generation != shared->generation || shared->owner == nullptr) {
            return;
        }
        shared->take({generation, base, pools, std::move(batch)}, hold);
    };
    if (full) {
        callbacks.progress = [shared = shared_, generation](std::size_t done, std::size_t total) {
            const std::lock_guard<std::mutex> hold(shared->lock);
            shared->post([feed = shared->owner, generation, done, total] {
                feed->onProgress(generation, done, total);
            });
        };
    }
    callbacks.finished = [shared = shared_, generation, full, base = model_->baseFolder(),
                          pools = model_->pools()](const battles::IndexOutcome& outcome) {
        // A folder given that yields nothing says why; logs that vanish
        // between a look and their reading are no news.
        QString problem;
        if (!outcome.problems.empty() && outcome.logs == 0 && full) {
            problem = QString::fromStdString(outcome.problems.front().path + ": " +
                                             outcome.problems.front().message);
        }
        const QString notice = QString::fromStdString(outcome.cacheNotice);
        {
            const std::lock_guard<std::mutex> hold(shared->lock);
            if (generation == shared->generation && shared->owner != nullptr) {
                shared->push({generation, base, pools, {}, true});
            }
        }
        const std::lock_guard<std::mutex> hold(shared->lock);
        if (!notice.isEmpty()) {
            shared->post([feed = shared->owner, notice] { emit feed->cacheNotice(notice); });
        }
        shared->post(
            [feed = shared->owner, generation, problem] { feed->onFinished(generation, problem); });
    };
    OnWorker([run = index_, paths = std::move(paths), callbacks = std::move(callbacks)]() mutable {
        const std::lock_guard<std::mutex> hold(run->lock);
        if (!run->retired) {
            try {
                run->index.start(std::move(paths), std::move(callbacks));
            } catch (const std::exception&) {
                // Only a second start throws, and each run starts once.
            }
        }
    });
}

void BattlesFeed::drain() {
    std::vector<std::unique_ptr<BattlesModel::Row>> rows;
    {
        const std::lock_guard<std::mutex> hold(shared_->lock);
        if (shared_->pending.empty()) {
            shared_->drainPosted = false;
            return;
        }
        if (shared_->pending.size() <= kPortion) {
            rows = std::move(shared_->pending);
            shared_->pending.clear();
        } else {
            const auto end = shared_->pending.begin() + static_cast<std::ptrdiff_t>(kPortion);
            rows.assign(std::make_move_iterator(shared_->pending.begin()),
                        std::make_move_iterator(end));
            shared_->pending.erase(shared_->pending.begin(), end);
        }
    }
    const int count = static_cast<int>(rows.size());
    model_->upsert(std::move(rows));
    emit rowsArrived(count);
    // What comes meanwhile waits for the next portion.
    QTimer::singleShot(kDrainPauseMs, this, &BattlesFeed::drain);
}

void BattlesFeed::onProgress(unsigned generation, std::size_t done, std::size_t total) {
    if (generation != generation_) {
        return;
    }
    done_ = done;
    total_ = total;
    if (fullRead_) {
        model_->reserve(total);
    }
    emit progress(done, total);
}

void BattlesFeed::onFinished(unsigned generation, const QString& problem) {
    if (generation != generation_) {
        return;
    }
    {
        // The last rows may still wait: the end is posted after them, but
        // a portion may have been left for a later turn.
        const std::lock_guard<std::mutex> hold(shared_->lock);
        if (!shared_->pending.empty() || shared_->busy()) {
            QTimer::singleShot(1, this,
                               [this, generation, problem] { onFinished(generation, problem); });
            return;
        }
    }
    retireIndex();
    const bool full = fullRead_;
    if (!full) {
        tellChanges();
    }
    emit finished(problem);
    // After reading the whole folder, a look at it names what to watch and
    // catches what changed while it was being read; after reading changed
    // logs, only a change since calls for another look.
    if (full || rescanWanted_) {
        rescan();
    }
}

void BattlesFeed::tellChanges() {
    QList<QByteArray> added;
    QList<QByteArray> changedLogs;
    for (const auto& [files, into] : {std::pair{&pendingChanges_.added, &added},
                                      std::pair{&pendingChanges_.changed, &changedLogs}}) {
        for (const std::string& file : *files) {
            if (model_->rowOf(file) >= 0) {
                *into << QByteArray::fromStdString(file);
            }
        }
    }
    const int gone = static_cast<int>(pendingChanges_.gone.size());
    pendingChanges_ = {};
    if (!added.isEmpty() || !changedLogs.isEmpty() || gone > 0) {
        emit changed(added, changedLogs, gone);
    }
}

void BattlesFeed::rescan() {
    if (folder_.isEmpty()) {
        return;
    }
    if (index_ || listing_) {
        rescanWanted_ = true;
        return;
    }
    rescanWanted_ = false;
    listing_ = true;
    const unsigned generation = generation_;
    const std::string folder = folder_.toStdString();
    const bool recursive = options_.recursive;
    listingCancelled_ = std::make_shared<std::atomic<bool>>(false);
    // The rows as they stand, held: the listing is compared with them on the
    // worker, which over a large folder takes longer than a turn of the
    // event loop may. A row that changes meanwhile is at worst read again.
    std::vector<std::shared_ptr<const BattlesModel::Row>> shown;
    shown.reserve(static_cast<std::size_t>(model_->rowCount()));
    for (int row = 0; row < model_->rowCount(); ++row) {
        shown.push_back(model_->shared(row));
    }
    OnWorker([shared = shared_, generation, folder, recursive, cancelled = listingCancelled_,
              shown = std::move(shown)]() mutable {
        auto listing = std::make_shared<Listing>();
        // The walk the index takes: links to folders followed only inside
        // the folder and once, so that a link to "/" never sends it over the
        // whole disk.
        platform::WalkOptions walk;
        walk.recursive = recursive;
        walk.stamps = true;
        walk.cancelled = cancelled.get();
        try {
            const bool ended = platform::WalkFolders(
                folder, walk,
                [&](platform::WalkedFolder&& read) {
                    listing->folders << QByteArray::fromStdString(read.path);
                    for (std::size_t i = 0; i < read.logs.size(); ++i) {
                        if (i < read.stamps.size() && read.stamps[i]) {
                            listing->logs.emplace_back(platform::JoinPath(read.path, read.logs[i]),
                                                       *read.stamps[i]);
                        }
                    }
                },
                [](const platform::WalkProblem&) {});
            listing->failed = !ended;
        } catch (const std::system_error&) {
            listing->failed = true;
        }
        std::vector<std::size_t> order(listing->logs.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const std::size_t watched = std::min(kWatchedLogs, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(watched),
                          order.end(), [&](std::size_t a, std::size_t b) {
                              return listing->logs[a].second.modified >
                                     listing->logs[b].second.modified;
                          });
        for (std::size_t i = 0; i < watched; ++i) {
            listing->newest << QByteArray::fromStdString(listing->logs[order[i]].first);
        }
        if (!listing->failed) {
            std::vector<RowStamp> rows;
            rows.reserve(shown.size());
            for (const auto& row : shown) {
                rows.push_back({row->file(), {row->size, row->modified}});
            }
            listing->diff = Diff(listing->logs, rows);
            listing->logs = {};
        }
        // The rows are let go here: the last hold of rows the table dropped
        // meanwhile frees them off the event loop.
        shown = {};
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->post(
            [feed = shared->owner, generation, listing] { feed->onListing(generation, listing); });
    });
}

void BattlesFeed::onListing(unsigned generation, const std::shared_ptr<Listing>& listing) {
    if (generation != generation_) {
        return;
    }
    listing_ = false;
    watcher_->watch(listing->folders, listing->newest);
    if (listing->failed) {
        // The folder cannot be read now (gone, say): keep what is shown.
        emit finished(QString());
        return;
    }
    FolderDiff diff = std::move(listing->diff);
    model_->remove(diff.gone);
    std::vector<std::string> toRead = diff.added;
    toRead.insert(toRead.end(), diff.changed.begin(), diff.changed.end());
    pendingChanges_ = std::move(diff);
    if (!toRead.empty()) {
        fullRead_ = false;
        startIndex(std::move(toRead), false);
        return;
    }
    tellChanges();
    if (rescanWanted_) {
        rescan();
        return;
    }
    emit finished(QString());
}

} // namespace window
