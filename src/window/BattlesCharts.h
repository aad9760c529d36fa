// The charts of the Battles window's statistics: "ChartWins", the wins and
// losses of the 15 players with most battles, and "ChartUnits", the kills
// and losses of the 15 unit types fielded most, as bars. They need Qt
// Charts, which a part of its own (battlelog-charts) draws with: the window
// loads it when it first makes its charts, so that the viewer's start does
// not wait for Qt Charts to load. A build without Qt Charts, or without the
// part, has no charts.
#pragma once

#include "battles/Statistics.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

class QChartView;

namespace window {

class BattlesCharts : public QWidget {
public:
    // How many players and unit types the charts show.
    static constexpr int kBars = 15;

    // The bars of one chart: one category per name, and per set its label and
    // one value a category.
    struct Bars {
        QStringList categories;
        std::vector<std::pair<QString, QList<qreal>>> sets;
    };

    // The charts over `parent`, or null where there are none.
    static BattlesCharts* Make(QWidget* parent);

    // Shows the first kBars rows of `players` and `units` (most battles and
    // most fielded first).
    void show(const battles::Statistics& players, const battles::Statistics& units);

    virtual QChartView* winsChart() const = 0;
    virtual QChartView* unitsChart() const = 0;

protected:
    explicit BattlesCharts(QWidget* parent) : QWidget(parent) {}

    // Replaces the bars of the two charts.
    virtual void showBars(const Bars& wins, const Bars& units) = 0;
};

} // namespace window
