// The Battles window's charts drawn with Qt Charts: the part the window loads
// when it first makes them (see BattlesCharts.h).
#include "window/BattlesCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace window {

namespace {

QChartView* MakeView(const char* name, const char* title, QWidget* parent) {
    auto* chart = new QChart;
    // The title arrives as source text and is looked up here at run time; the context must match
    // the one in the translation files, or the source text is shown.
    chart->setTitle(QCoreApplication::translate("window::BattlesCharts", title));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The view takes ownership of the chart, and the parent that of the view.
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// Replaces the chart's bars: one set per name in `bars`, one category each.
void ShowBars(QChartView* view, const BattlesCharts::Bars& bars) {
    QChart* chart = view->chart();
    // This deletes the old series with their sets but leaves the axes, which would otherwise pile
    // up with each update.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        // removeAxis() hands the axis back to the caller, so it has to be deleted here.
        delete axis;
    }
    auto* series = new QBarSeries;
    qreal top = 0;
    for (const auto& [name, values] : bars.sets) {
        auto* set = new QBarSet(name);
        set->append(values);
        series->append(set);
        for (const qreal v : values) {
            top = std::max(top, v);
        }
    }
    // The series must be in the chart before an axis is attached to it, and each axis must be
    // added to the chart before it is attached.
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(bars.categories);
    names->setLabelsAngle(-45);
    chart->addAxis(names, Qt::AlignBottom);
    series->attachAxis(names);
    auto* counts = new QValueAxis;
    // Sets of {3, 7} and {5, 2} give an axis from 0 to 7; with no values or only zeros it runs to
    // 1, so that the range is not empty.
    counts->setRange(0, top > 0 ? top : 1);
    counts->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
}

// Keeps one view per chart, both children of this widget, and rebuilds each from its own bars
// whenever showBars() is called.
class ChartsPart final : public BattlesCharts {
public:
    explicit ChartsPart(QWidget* parent) : BattlesCharts(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        wins_ = MakeView("ChartWins", "Wins and losses of the players with most battles", this);
        units_ = MakeView("ChartUnits", "Kills and losses of the unit types fielded most", this);
        layout->addWidget(wins_);
        layout->addWidget(units_);
    }

    QChartView* winsChart() const override { return wins_; }
    QChartView* unitsChart() const override { return units_; }

protected:
    void showBars(const Bars& wins, const Bars& units) override {
        ShowBars(wins_, wins);
        ShowBars(units_, units);
    }

private:
    QChartView* wins_ = nullptr;
    QChartView* units_ = nullptr;
};

} // namespace

} // namespace window

// C linkage keeps the name unmangled, so that it can be found by that string in the loaded
// library; renaming it breaks the lookup. The parent owns the widget returned, or the caller when
// the parent is null.
extern "C" Q_DECL_EXPORT window::BattlesCharts* battlelog_make_charts(QWidget* parent) {
    return new window::ChartsPart(parent);
}
