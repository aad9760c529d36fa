#include "window/BattlesCharts.h"

#include "battles/Formats.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace window {

namespace {

QChartView* MakeView(const char* name, const QString& title, QWidget* parent) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// Replaces the chart's bars: one set per name in `sets`, one category each.
void ShowBars(QChartView* view, const QStringList& categories,
              const std::vector<std::pair<QString, QList<qreal>>>& sets) {
    QChart* chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    auto* series = new QBarSeries;
    qreal top = 0;
    for (const auto& [name, values] : sets) {
        auto* set = new QBarSet(name);
        set->append(values);
        series->append(set);
        for (const qreal v : values) {
            top = std::max(top, v);
        }
    }
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    names->setLabelsAngle(-45);
    chart->addAxis(names, Qt::AlignBottom);
    series->attachAxis(names);
    auto* counts = new QValueAxis;
    counts->setRange(0, top > 0 ? top : 1);
    counts->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
}

} // namespace

BattlesCharts* BattlesCharts::Make(QWidget* parent) {
    return new BattlesCharts(parent);
}

BattlesCharts::BattlesCharts(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wins_ = MakeView("ChartWins", tr("Wins and losses of the players with most battles"), this);
    units_ = MakeView("ChartUnits", tr("Kills and losses of the unit types fielded most"), this);
    layout->addWidget(wins_);
    layout->addWidget(units_);
}

void BattlesCharts::show(const battles::Statistics& players, const battles::Statistics& units) {
    QStringList names;
    QList<qreal> wins, losses;
    for (std::size_t i = 0; i < players.players.size() && i < kBars; ++i) {
        const battles::PlayerStats& p = players.players[i];
        names << QString::fromStdString(battles::TextFromLog(p.player));
        wins << static_cast<qreal>(p.wins);
        losses << static_cast<qreal>(p.losses);
    }
    ShowBars(wins_, names, {{tr("Wins"), wins}, {tr("Losses"), losses}});

    QStringList types;
    QList<qreal> kills, lost;
    for (std::size_t i = 0; i < units.units.size() && i < kBars; ++i) {
        const battles::UnitStats& u = units.units[i];
        types << QString::fromStdString(battles::TextFromLog(u.unit));
        kills << static_cast<qreal>(u.kills);
        lost << static_cast<qreal>(u.losses);
    }
    ShowBars(units_, types, {{tr("Kills"), kills}, {tr("Losses"), lost}});
}

} // namespace window
