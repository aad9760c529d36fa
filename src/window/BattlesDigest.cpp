#include "window/BattlesDigest.h"

#include "battles/Statistics.h"
#include "window/BattlesFilterModel.h"
#include "window/OnWorker.h"
#include "window/StatsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <span>

namespace window {

namespace {

// How often at most the statistics follow rows that keep coming.
constexpr int kStatisticsDelayMs = 300;

// The ladder takes the players' figures, which a row holds; their units are
// read for a player's window alone.
ladder::Ladder LadderOf(const std::vector<std::shared_ptr<const BattlesModel::Row>>& rows) {
    // Folded in one row at a time: the rows' summaries never all stand in
    // memory at once.
    ladder::LadderBuilder builder;
    for (const auto& row : rows) {
        builder.add(BattlesModel::SummaryOf(*row, nullptr));
    }
    return std::move(builder).finish();
}

} // namespace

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
            updateStatistics();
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
}

BattlesDigest::~BattlesDigest() = default;

void BattlesDigest::setStatisticsWanted(bool wanted) {
    const bool anew = wanted && !statisticsWanted_;
    statisticsWanted_ = wanted;
    if (anew) {
        updateStatistics();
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

std::vector<std::shared_ptr<const BattlesModel::Row>> BattlesDigest::shownRows() const {
    std::vector<std::shared_ptr<const BattlesModel::Row>> shown;
    shown.reserve(static_cast<std::size_t>(rows_->rowCount()));
    for (int r = 0; r < rows_->rowCount(); ++r) {
        shown.push_back(model_->shared(rows_->mapToSource(rows_->index(r, 0)).row()));
    }
    return shown;
}

void BattlesDigest::updateStatistics() {
    // A ladder that is due still follows.
    if (!(ladderStale_ && ladderWanted_)) {
        timer_->stop();
    }
    battles::StatsTally players(battles::StatsBy::Player);
    battles::StatsTally units(battles::StatsBy::Unit);
    battles::StatsTally maps(battles::StatsBy::Map);
    const auto types = model_->pools()->types();
    for (int r = 0; r < rows_->rowCount(); ++r) {
        const battles::BattleSummary battle = BattlesModel::SummaryOf(
            *model_->shared(rows_->mapToSource(rows_->index(r, 0)).row()), types);
        players.add(battle);
        units.add(battle);
        maps.add(battle);
    }
    playerStats_->setStatistics(players.result());
    unitStats_->setStatistics(units.result());
    mapStats_->setStatistics(maps.result());
    emit statisticsUpdated();
}

void BattlesDigest::updateLadder() {
    ladderStale_ = false;
    ++ladderGeneration_; // a build under way on a worker is dropped
    showLadder(std::make_shared<const ladder::Ladder>(LadderOf(shownRows())));
}

void BattlesDigest::buildLadderSoon() {
    ladderStale_ = false;
    const unsigned generation = ++ladderGeneration_;
    // Built on a worker: over thousands of logs it takes longer than a turn
    // of the event loop may. The rows are held, not copied.
    OnWorker([rows = shownRows(), generation, digest = QPointer<BattlesDigest>(this)]() mutable {
        auto built = std::make_shared<const ladder::Ladder>(LadderOf(rows));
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

void BattlesDigest::showLadder(std::shared_ptr<const ladder::Ladder> built) {
    ladder_ = std::move(built);
    emit ladderBuilt();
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
