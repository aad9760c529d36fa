// One table of statistics (by player, by unit type or by map) over the
// battles a BattlesFilterModel shows, with the figures and columns of the
// battle index's statistics. Numbers sort as numbers through kSortRole.
#pragma once

#include "battles/Formats.h"
#include "battles/Statistics.h"

#include <QAbstractTableModel>
#include <vector>

namespace window {

class StatsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value a proxy sorts by: a number for number columns, else the text.
    static constexpr int kSortRole = Qt::UserRole;

    explicit StatsModel(battles::StatsBy by, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    battles::StatsBy by() const { return stats_.by; }
    // The figures on show.
    const battles::Statistics& statistics() const { return stats_; }
    // Shows `stats` (of this model's grouping) instead.
    void setStatistics(battles::Statistics stats);

private:
    battles::Statistics stats_;
    std::vector<std::vector<battles::Cell>> cells_;
};

} // namespace window
