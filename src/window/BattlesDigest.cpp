#include "window/BattlesDigest.h"

#include "battles/Statistics.h"
#include "window/BattlesFilterModel.h"
#include "window/OnWorker.h"
#include "window/StatsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <mutex>
#include <span>
#include <unordered_map>

namespace window {

namespace {

// How often at most the statistics follow rows that keep coming.
constexpr int kStatisticsDelayMs = 300;

// Records of rows gone that the fold keeps before it starts anew: beyond
// as many as there are rows, and this many.
constexpr std::size_t kFoldSlack = 4096;

// What the Ladder page shows of a player: no history or encounters, which
// his window asks for alone.
ladder::LadderOptions PageOptions() {
    ladder::LadderOptions options;
    options.withHistory = false;
    options.withBattles = false;
    options.withEncounters = false;
    return options;
}

} // namespace

struct BattlesDigest::Fold {
    using RowPointer = std::shared_ptr<const BattlesModel::Row>;

    // A row folded in, and its number in the builder.
    struct Entry {
        Entry() = default;
        Entry(const RowPointer& of, std::size_t n) : row(of), at(of.get()), number(n) {}

        std::weak_ptr<const BattlesModel::Row> row;
        const BattlesModel::Row* at = nullptr;
        std::size_t number = 0;
    };

    // Whether `entry` is of `row`. A row gone may have left its address to
    // a new one, but not its count of holders, which the entry keeps alive;
    // rows that shared one count would still differ by address.
    static bool Holds(const Entry& entry, const RowPointer& row) {
        return entry.at == row.get() && !entry.row.owner_before(row) &&
               !row.owner_before(entry.row);
    }

    // The number of `row` in the builder, folded in now when it was not;
    // under the lock.
    std::size_t numberOf(const RowPointer& row) {
        auto [at, isNew] = numbers.try_emplace(row.get());
        Entry& entry = at->second;
        if (!isNew && Holds(entry, row)) {
            return entry.number;
        }
        entry = Entry(row, builder.added());
        // The ladder takes the players' figures, which a row holds; their
        // units are read for a player's window alone.
        builder.add(BattlesModel::SummaryOf(*row, nullptr));
        return entry.number;
    }

    std::mutex lock;
    ladder::LadderBuilder builder;
    std::unordered_map<const BattlesModel::Row*, Entry> numbers;
    // The rows of the last ladder in their order, or those folded since in
    // the order they came (which is the model's as they arrive): the next
    // ladder's mostly stand where they stand here, and are found here
    // first.
    std::vector<Entry> lastRows;
};

struct BattlesDigest::Built {
    std::shared_ptr<const ladder::Ladder> ladder;
    // What it was made of: the fold, and the rows' numbers in it.
    std::shared_ptr<Fold> fold;
    std::vector<std::size_t> logs;
    std::size_t folded = 0; // rows in the fold, live or gone
    std::unordered_map<std::string, ladder::PlayerRecord> records;
};

std::shared_ptr<const BattlesDigest::Built>
BattlesDigest::Build(const std::shared_ptr<Fold>& fold, const std::vector<Fold::RowPointer>& rows,
                     const std::vector<std::string>& players) {
    auto built = std::make_shared<Built>();
    built->fold = fold;
    built->logs.reserve(rows.size());
    const std::lock_guard<std::mutex> hold(fold->lock);
    fold->lastRows.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Fold::Entry& last = fold->lastRows[i];
        if (!Fold::Holds(last, rows[i])) {
            last = {rows[i], fold->numberOf(rows[i])};
        }
        built->logs.push_back(last.number);
    }
    built->folded = fold->builder.added();
    built->ladder =
        std::make_shared<const ladder::Ladder>(fold->builder.ladderOf(built->logs, PageOptions()));
    for (const std::string& name : players) {
        if (auto record = fold->builder.recordOf(built->logs, name)) {
            built->records.emplace(name, std::move(*record));
        }
    }
    return built;
}

BattlesDigest::BattlesDigest(const BattlesModel* model, const BattlesFilterModel* rows,
                             QObject* parent)
    : QObject(parent), model_(model), rows_(rows),
      playerStats_(new StatsModel(battles::StatsBy::Player, this)),
      unitStats_(new StatsModel(battles::StatsBy::Unit, this)),
      mapStats_(new StatsModel(battles::StatsBy::Map, this)), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(kStatisticsDelayMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (statisticsWanted_) {
            countStatisticsSoon();
        }
        if (ladderStale_ && ladderWanted_) {
            buildLadderSoon();
        }
    });
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(rows_, signal, this, &BattlesDigest::rowsChanged);
    }
    connect(rows_, &QAbstractItemModel::modelReset, this, &BattlesDigest::rowsChanged);
    connect(rows_, &QAbstractItemModel::dataChanged, this, &BattlesDigest::rowsChanged);
    connect(rows_, &QAbstractItemModel::layoutChanged, this, &BattlesDigest::rowsChanged);

    // Every row is folded as it arrives, whether the ladder is wanted yet
    // or not: a few bytes a row, and no wait when it is.
    const auto foldRows = [this](int first, int last) {
        std::vector<Fold::RowPointer> arrived;
        arrived.reserve(static_cast<std::size_t>(last - first + 1));
        for (int r = first; r <= last; ++r) {
            arrived.push_back(model_->shared(r));
        }
        foldSoon(std::move(arrived), false);
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [foldRows](const QModelIndex&, int first, int last) { foldRows(first, last); });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [foldRows](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Rows replaced change all of their data; a highlight, one role.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) {
                    foldRows(from.row(), to.row());
                }
            });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->rowCount() == 0) {
            foldAllAnew(); // another folder: the records so far are of rows gone
        } else {
            foldSoon(allRows(), true);
        }
    });
    foldAllAnew();
}

BattlesDigest::~BattlesDigest() = default;

void BattlesDigest::setStatisticsWanted(bool wanted) {
    const bool anew = wanted && !statisticsWanted_;
    statisticsWanted_ = wanted;
    if (anew) {
        countStatisticsSoon();
    }
}

void BattlesDigest::setLadderWanted(bool wanted) {
    const bool anew = wanted && !ladderWanted_;
    ladderWanted_ = wanted;
    if (anew && ladderStale_) {
        buildLadderSoon();
    }
}

void BattlesDigest::rowsChanged() {
    ladderStale_ = true;
    if ((statisticsWanted_ || ladderWanted_) && !timer_->isActive()) {
        timer_->start();
    }
}

void BattlesDigest::foldAllAnew() {
    fold_ = std::make_shared<Fold>();
    folded_ = 0;
    foldSoon(allRows(), true);
}

std::vector<std::shared_ptr<const BattlesModel::Row>> BattlesDigest::allRows() const {
    std::vector<Fold::RowPointer> rows;
    rows.reserve(static_cast<std::size_t>(model_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r) {
        rows.push_back(model_->shared(r));
    }
    return rows;
}

void BattlesDigest::foldSoon(std::vector<Fold::RowPointer> rows, bool whole) {
    if (whole) {
        unfolded_.clear();
        unfoldedWhole_ = true;
    }
    if (unfolded_.empty()) {
        unfolded_ = std::move(rows);
    } else {
        unfolded_.insert(unfolded_.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
    }
    if (!folding_) {
        foldNext();
    }
}

void BattlesDigest::foldNext() {
    // Records of rows gone pile up as rows change: once they outnumber the
    // rows, the fold starts anew (which folds every row again, soon).
    if (folded_ > 2 * static_cast<std::size_t>(model_->rowCount()) + kFoldSlack) {
        fold_ = std::make_shared<Fold>();
        folded_ = 0;
        unfolded_ = allRows();
        unfoldedWhole_ = true;
    }
    if (unfolded_.empty() && !unfoldedWhole_) {
        folding_ = false;
        return;
    }
    folding_ = true;
    // One worker at a time: the fold takes one row after another anyway.
    OnWorker([fold = fold_, rows = std::move(unfolded_), whole = unfoldedWhole_,
              digest = QPointer<BattlesDigest>(this)] {
        std::size_t folded = 0;
        // A few hundred rows at a time, so that a ladder or a player's
        // record asked for meanwhile, on the event loop too, waits little.
        constexpr std::size_t kRowsAtOnce = 512;
        for (std::size_t from = 0; from < rows.size() || (whole && from == 0);
             from += kRowsAtOnce) {
            const std::lock_guard<std::mutex> hold(fold->lock);
            if (whole && from == 0) {
                fold->lastRows.clear();
            }
            const std::size_t to = std::min(rows.size(), from + kRowsAtOnce);
            for (std::size_t i = from; i < to; ++i) {
                fold->lastRows.push_back({rows[i], fold->numberOf(rows[i])});
            }
            folded = fold->builder.added();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [digest, fold, folded] {
            if (digest == nullptr) {
                return;
            }
            if (fold == digest->fold_) {
                digest->folded_ = std::max(digest->folded_, folded);
            }
            digest->foldNext();
        });
    });
    unfolded_.clear();
    unfoldedWhole_ = false;
}

std::vector<std::shared_ptr<const BattlesModel::Row>> BattlesDigest::shownModelRows() const {
    std::vector<Fold::RowPointer> shown;
    shown.reserve(static_cast<std::size_t>(rows_->rowCount()));
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (rows_->shows(r)) {
            shown.push_back(model_->shared(r));
        }
    }
    return shown;
}

std::vector<std::shared_ptr<const BattlesModel::Row>> BattlesDigest::shownRows() const {
    std::vector<std::shared_ptr<const BattlesModel::Row>> shown;
    shown.reserve(static_cast<std::size_t>(rows_->rowCount()));
    for (int r = 0; r < rows_->rowCount(); ++r) {
        shown.push_back(model_->shared(rows_->mapToSource(rows_->index(r, 0)).row()));
    }
    return shown;
}

struct BattlesDigest::Counted {
    battles::Statistics players;
    battles::Statistics units;
    battles::Statistics maps;
};

std::shared_ptr<BattlesDigest::Counted>
BattlesDigest::Count(const std::vector<std::shared_ptr<const BattlesModel::Row>>& rows,
                     const std::shared_ptr<const std::vector<std::string>>& types) {
    battles::StatsTally players(battles::StatsBy::Player);
    battles::StatsTally units(battles::StatsBy::Unit);
    battles::StatsTally maps(battles::StatsBy::Map);
    for (const auto& row : rows) {
        const battles::BattleSummary battle = BattlesModel::SummaryOf(*row, types);
        players.add(battle);
        units.add(battle);
        maps.add(battle);
    }
    auto counted = std::make_shared<Counted>();
    counted->players = players.result();
    counted->units = units.result();
    counted->maps = maps.result();
    return counted;
}

void BattlesDigest::updateStatistics() {
    // A ladder that is due still follows.
    if (!(ladderStale_ && ladderWanted_)) {
        timer_->stop();
    }
    ++statisticsGeneration_; // a count under way on a worker is dropped
    // The rows first: the unit types' list taken after them names all of
    // theirs.
    const auto rows = shownModelRows();
    showStatistics(Count(rows, model_->pools()->types()));
}

void BattlesDigest::countStatisticsSoon() {
    const unsigned generation = ++statisticsGeneration_;
    // Counted on a worker, like the ladder: a row's units are decoded for
    // it, which over a league's logs takes longer than a turn of the event
    // loop may.
    auto rows = shownModelRows();
    OnWorker([rows = std::move(rows), types = model_->pools()->types(), generation,
              digest = QPointer<BattlesDigest>(this)]() mutable {
        std::shared_ptr<Counted> counted = Count(rows, types);
        rows.clear();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [digest, generation, counted] {
            if (digest != nullptr && generation == digest->statisticsGeneration_ &&
                digest->statisticsWanted_) {
                digest->showStatistics(counted);
            }
        });
    });
}

void BattlesDigest::showStatistics(const std::shared_ptr<Counted>& counted) {
    playerStats_->setStatistics(std::move(counted->players));
    unitStats_->setStatistics(std::move(counted->units));
    mapStats_->setStatistics(std::move(counted->maps));
    emit statisticsUpdated();
}

void BattlesDigest::updateLadder() {
    ladderStale_ = false;
    ++ladderGeneration_; // a build under way on a worker is dropped
    showLadder(Build(fold_, shownModelRows(), playersShown_));
}

void BattlesDigest::buildLadderSoon() {
    ladderStale_ = false;
    const unsigned generation = ++ladderGeneration_;
    // Built on a worker: over thousands of logs it takes longer than a turn
    // of the event loop may. The rows are held, not copied.
    OnWorker([fold = fold_, rows = shownModelRows(), players = playersShown_, generation,
              digest = QPointer<BattlesDigest>(this)]() mutable {
        std::shared_ptr<const Built> built = Build(fold, rows, players);
        rows.clear();
        // Posted to the application, which outlives the digest; the
        // pointer is looked at on the event loop's thread only.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [digest, generation, built] {
            if (digest != nullptr && generation == digest->ladderGeneration_) {
                digest->showLadder(built);
            }
        });
    });
}

void BattlesDigest::showLadder(std::shared_ptr<const Built> built) {
    if (built->fold == fold_) {
        folded_ = std::max(folded_, built->folded);
    }
    ladder_ = built->ladder;
    built_ = std::move(built);
    emit ladderBuilt();
}

std::optional<ladder::PlayerRecord> BattlesDigest::playerRecord(const std::string& name) {
    if (built_ == nullptr) {
        updateLadder();
    }
    if (const auto found = built_->records.find(name); found != built_->records.end()) {
        return found->second;
    }
    const std::lock_guard<std::mutex> hold(built_->fold->lock);
    return built_->fold->builder.recordOf(built_->logs, name);
}

void BattlesDigest::setPlayersShown(std::vector<std::string> names) {
    playersShown_ = std::move(names);
}

ladder::PlayerRecord BattlesDigest::withUnits(const ladder::PlayerRecord& record) const {
    std::vector<std::string> files;
    files.reserve(record.history.size());
    for (const ladder::HistoryEntry& battle : record.history) {
        files.push_back(battle.file);
    }
    ladder::PlayerRecord whole = record;
    whole.units = ladder::SumUnits(std::span<const battles::BattleSummary>(model_->details(files)),
                                   record.name);
    return whole;
}

const ladder::Ladder& BattlesDigest::ladder() {
    if (ladderStale_ || ladder_ == nullptr) {
        updateLadder();
    }
    return *ladder_;
}

} // namespace window
