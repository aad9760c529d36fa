// What the Battles window's pages show, written as CSV files into a folder
// as the command line writes them: the rows the filter shows (as `battlelog
// export`), the statistics (as `battlelog stats --format csv`) or the ladder
// (as `battlelog ladder --format csv`). With `forExcel`, each file begins
// with UTF-8's byte-order mark. No window is needed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace window {

class BattlesDigest;
class BattlesFeed;
class BattlesFilterModel;

class BattlesExporter {
public:
    enum class What { Rows, Statistics, Ladder };

    // Over the rows `rows` shows of the model of `feed` (which also reads
    // the logs again when rows are not enough), with the statistics and
    // ladder of `digest`; all must outlive the exporter.
    BattlesExporter(BattlesFeed& feed, const BattlesFilterModel& rows, BattlesDigest& digest);

    // The names of the files `what` writes.
    static QStringList Files(What what);
    // Those of them that stand in `folder` already.
    static QStringList Standing(What what, const QString& folder);

    // Writes `what` into `folder` (bytes), made when missing. False, with
    // the reason in `error`, when that fails.
    bool write(What what, const QByteArray& folder, QString& error, bool forExcel = false);

    // battles.csv, players.csv and units.csv: the rows the filter shows, in
    // its order.
    bool rows(const QByteArray& folder, QString& error, bool forExcel = false) const;
    // stats-player.csv, stats-unit.csv and stats-map.csv, counted anew.
    bool statistics(const QByteArray& folder, QString& error, bool forExcel = false);
    // ladder.csv, built now when the rows changed.
    bool ladder(const QByteArray& folder, QString& error, bool forExcel = false);

private:
    BattlesFeed& feed_;
    const BattlesFilterModel& rows_;
    BattlesDigest& digest_;
};

} // namespace window
