// The charts of the Battles window's statistics: "ChartWins", the wins and
// losses of the 15 players with most battles, and "ChartUnits", the kills
// and losses of the 15 unit types fielded most, as bars side by side.
#pragma once

#include "battles/Statistics.h"

#include <QWidget>

namespace window {

class BarChart;

// The version of QCustomPlot, which draws the charts.
QString ChartLibraryVersion();

class BattlesCharts : public QWidget {
    Q_OBJECT
public:
    // How many players and unit types the charts show.
    static constexpr int kBars = 15;

    explicit BattlesCharts(QWidget* parent = nullptr);

    // Shows the first kBars rows of `players` and `units` (most battles and
    // most fielded first).
    void show(const battles::Statistics& players, const battles::Statistics& units);

    BarChart* winsChart() const { return wins_; }
    BarChart* unitsChart() const { return units_; }

private:
    BarChart* wins_;
    BarChart* units_;
};

} // namespace window
