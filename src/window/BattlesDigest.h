// What the Battles window's pages make of the rows its filter shows: the
// statistics by player, unit type and map, and the ladder. Both follow the
// rows a moment after they change, but only while a page wants them, and
// are made on workers. Everything is told by signals, so that a test needs
// no window.
//
// The ladder's compact records of the rows are made on a worker as the
// rows arrive, each row once, so that a ladder of the rows shown only rates
// their battles.
#pragma once

#include "ladder/Ladder.h"
#include "window/BattlesModel.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>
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
    // wanted anew are counted soon; a ladder wanted anew is built soon when
    // the rows changed since it was last built.
    void setStatisticsWanted(bool wanted);
    void setLadderWanted(bool wanted);
    bool statisticsWanted() const { return statisticsWanted_; }
    bool ladderWanted() const { return ladderWanted_; }

    // The rows changed (the filter's own changes are seen without this):
    // what is wanted follows when due.
    void rowsChanged();

    // Counts the statistics now, on the event loop, rather than when due;
    // a count under way on a worker is dropped.
    void updateStatistics();
    // Counts the statistics on a worker; statisticsUpdated() tells when
    // they show.
    void countStatisticsSoon();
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
    // The ladder last built (null before the first): the players' ranks,
    // ratings and counts, without their histories and encounters.
    const std::shared_ptr<const ladder::Ladder>& builtLadder() const { return ladder_; }

    // The whole record (history, opponents, partners; no units: see
    // withUnits) of the player `name` (UTF-8) over the rows of the ladder
    // built last (built now when none was); none when he has no battle on
    // it.
    std::optional<ladder::PlayerRecord> playerRecord(const std::string& name);
    // The players whose whole records come with each ladder built (whose
    // windows are open), so that playerRecord() finds them made.
    void setPlayersShown(std::vector<std::string> names);

    // The rows the filter shows, in its order, held rather than copied.
    std::vector<std::shared_ptr<const BattlesModel::Row>> shownRows() const;

signals:
    // The statistics' models show figures counted anew.
    void statisticsUpdated();
    // builtLadder() is a ladder built anew.
    void ladderBuilt();

private:
    // The ladder's records of the rows, shared with the workers.
    struct Fold;
    // A ladder made of the rows shown, with the records of the players
    // shown.
    struct Built;
    // The statistics of some rows.
    struct Counted;
    static std::shared_ptr<Counted>
    Count(const std::vector<std::shared_ptr<const BattlesModel::Row>>& rows,
          const std::shared_ptr<const std::vector<std::string>>& types);
    void showStatistics(const std::shared_ptr<Counted>& counted);
    static std::shared_ptr<const Built>
    Build(const std::shared_ptr<Fold>& fold,
          const std::vector<std::shared_ptr<const BattlesModel::Row>>& rows,
          const std::vector<std::string>& players);

    void showLadder(std::shared_ptr<const Built> built);
    // Folds in rows that arrived or changed, on a worker.
    // `whole`: the rows are all of the model's, in its order.
    void foldSoon(std::vector<std::shared_ptr<const BattlesModel::Row>> rows, bool whole);
    void foldNext();
    void foldAllAnew();
    std::vector<std::shared_ptr<const BattlesModel::Row>> allRows() const;
    // The rows shown, in the model's order.
    std::vector<std::shared_ptr<const BattlesModel::Row>> shownModelRows() const;

    const BattlesModel* model_;
    const BattlesFilterModel* rows_;
    StatsModel* playerStats_;
    StatsModel* unitStats_;
    StatsModel* mapStats_;
    QTimer* timer_;
    bool statisticsWanted_ = false;
    bool ladderWanted_ = false;
    std::shared_ptr<const ladder::Ladder> ladder_;
    std::shared_ptr<const Built> built_;
    std::vector<std::string> playersShown_;
    std::shared_ptr<Fold> fold_;
    // Rows waiting for the worker that folds them, whether it is at work,
    // and the rows folded so far, live or gone.
    std::vector<std::shared_ptr<const BattlesModel::Row>> unfolded_;
    bool unfoldedWhole_ = false;
    bool folding_ = false;
    std::size_t folded_ = 0;
    bool ladderStale_ = true;
    // Counts ladders asked for; one built for an earlier ask is dropped.
    unsigned ladderGeneration_ = 0;
    // The same for the statistics.
    unsigned statisticsGeneration_ = 0;
};

} // namespace window
