// The charts of the Battles window's statistics: "ChartWins", the wins and
// losses of the 15 players with most battles, and "ChartUnits", the kills
// and losses of the 15 unit types fielded most, as bars. They need Qt
// Charts; a build without it has no charts.
#pragma once

#include "battles/Statistics.h"

#include <QWidget>

class QChartView;

namespace window {

class BattlesCharts : public QWidget {
    Q_OBJECT
public:
    // How many players and unit types the charts show.
    static constexpr int kBars = 15;

    // The charts over `parent`, or null in a build without Qt Charts.
    static BattlesCharts* Make(QWidget* parent);

    // Shows the first kBars rows of `players` and `units` (most battles and
    // most fielded first).
    void show(const battles::Statistics& players, const battles::Statistics& units);

    QChartView* winsChart() const { return wins_; }
    QChartView* unitsChart() const { return units_; }

private:
    explicit BattlesCharts(QWidget* parent);

    QChartView* wins_ = nullptr;
    QChartView* units_ = nullptr;
};

} // namespace window
