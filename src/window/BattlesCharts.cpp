/*
 * Fills two bar charts, set side by side, from tallied battle statistics. The constructor creates
 * both charts as children of the widget, without data. Each call of show() then builds a list of
 * names and two sets of counts per chart and hands them over together. Entries are taken in the
 * order they come, so the caller must have sorted them.
 */
#include "window/BattlesCharts.h"

#include "battles/Formats.h"
#include "window/BarChart.h"

#include <QHBoxLayout>

namespace window {

namespace {

BarChart* MakeChart(const char* name, const QString& heading, const QString& title,
                    QWidget* parent) {
    auto* chart = new BarChart(heading, parent);
    // The object name is not translated, so a lookup by name works in every language.
    chart->setObjectName(QLatin1String(name));
    chart->setTitle(title);
    chart->setMinimumHeight(260);
    return chart;
}

} // namespace

QString ChartLibraryVersion() {
    return QStringLiteral(QCUSTOMPLOT_VERSION_STR);
}

BattlesCharts::BattlesCharts(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wins_ = MakeChart("ChartWins", tr("Player"),
                      tr("Wins and losses of the players with most battles"), this);
    units_ = MakeChart("ChartUnits", tr("Unit"),
                       tr("Kills and losses of the unit types fielded most"), this);
    layout->addWidget(wins_);
    layout->addWidget(units_);
}

void BattlesCharts::show(const battles::Statistics& players, const battles::Statistics& units) {
    QStringList names;
    BarChart::Set won{tr("Wins"), Chart::Tone::Gain, {}};
    BarChart::Set lost{tr("Losses"), Chart::Tone::Loss, {}};
    // Stops at the shorter of the list and kBars: 4 players give 4 rows, 40 give 15, and none
    // gives empty lists that are still handed on.
    for (std::size_t i = 0; i < players.players.size() && i < kBars; ++i) {
        const battles::PlayerStats& p = players.players[i];
        // The name and both counts are appended in one pass, which keeps index i the same player
        // in all three lists.
        names << QString::fromStdString(battles::TextFromLog(p.player));
        won.counts.push_back(static_cast<std::int64_t>(p.wins));
        lost.counts.push_back(static_cast<std::int64_t>(p.losses));
    }
    wins_->setBars(names, {won, lost});

    QStringList types;
    BarChart::Set kills{tr("Kills"), Chart::Tone::Gain, {}};
    BarChart::Set losses{tr("Losses"), Chart::Tone::Loss, {}};
    for (std::size_t i = 0; i < units.units.size() && i < kBars; ++i) {
        const battles::UnitStats& u = units.units[i];
        types << QString::fromStdString(battles::TextFromLog(u.unit));
        kills.counts.push_back(static_cast<std::int64_t>(u.kills));
        losses.counts.push_back(static_cast<std::int64_t>(u.losses));
    }
    units_->setBars(types, {kills, losses});
}

} // namespace window
