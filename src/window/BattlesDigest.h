// What the Battles window's pages make of the rows its filter shows: the
// statistics by player, unit type and map, and the ladder. Both follow the
// rows a moment after they change, but only while a page wants them; the
// statistics are counted on the event loop, the ladder is built on a worker.
// Everything is told by signals, so that a test needs no window.
#pragma once

#include "ladder/Ladder.h"
#include "window/BattlesModel.h"

#include <QObject>
#include <memory>
#include <vector>

class QTimer;

namespace window {

class BattlesFilterModel;
class StatsModel;

class BattlesDigest : public QObject {
    Q_OBJECT
public:
    // Over the rows `rows` shows of `model`; both must outlive the digest.
    BattlesDigest(const BattlesModel* model, const BattlesFilterModel* rows,
                  QObject* parent = nullptr);
    ~BattlesDigest() override;

    // Whether a page shows the statistics, and whether anything shows the
    // ladder (its page, a player's window, the fair sides). Statistics
    // wanted anew are counted at once; a ladder wanted anew is built soon
    // when the rows changed since it was last built.
    void setStatisticsWanted(bool wanted);
    void setLadderWanted(bool wanted);
    bool statisticsWanted() const { return statisticsWanted_; }
    bool ladderWanted() const { return ladderWanted_; }

    // The rows changed (the filter's own changes are seen without this):
    // what is wanted follows when due.
    void rowsChanged();

    // Counts the statistics now rather than when due.
    void updateStatistics();
    StatsModel* playerStats() const { return playerStats_; }
    StatsModel* unitStats() const { return unitStats_; }
    StatsModel* mapStats() const { return mapStats_; }

    // The ladder of the rows shown, built now when rows changed since it was
    // last built.
    const ladder::Ladder& ladder();
    // Builds the ladder now, on the event loop, rather than on a worker when
    // due; a build under way on a worker is dropped.
    void updateLadder();
    // Builds the ladder on a worker; ladderBuilt() tells when it is done.
    void buildLadderSoon();
    // `record` with the units he fielded, read again from his battles' logs
    // (a row keeps none).
    ladder::PlayerRecord withUnits(const ladder::PlayerRecord& record) const;
    // The ladder last built (null before the first).
    const std::shared_ptr<const ladder::Ladder>& builtLadder() const { return ladder_; }

    // The rows the filter shows, in its order, held rather than copied.
    std::vector<std::shared_ptr<const BattlesModel::Row>> shownRows() const;

signals:
    // The statistics' models show figures counted anew.
    void statisticsUpdated();
    // builtLadder() is a ladder built anew.
    void ladderBuilt();

private:
    void showLadder(std::shared_ptr<const ladder::Ladder> built);

    const BattlesModel* model_;
    const BattlesFilterModel* rows_;
    StatsModel* playerStats_;
    StatsModel* unitStats_;
    StatsModel* mapStats_;
    QTimer* timer_;
    bool statisticsWanted_ = false;
    bool ladderWanted_ = false;
    std::shared_ptr<const ladder::Ladder> ladder_;
    bool ladderStale_ = true;
    // Counts ladders asked for; one built for an earlier ask is dropped.
    unsigned ladderGeneration_ = 0;
};

} // namespace window
