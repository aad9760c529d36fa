#include "window/BattlesCharts.h"

#include "battles/Formats.h"

#include <QCoreApplication>
#include <QLibrary>

namespace window {

namespace {

QString Text(const char* source) {
    return QCoreApplication::translate("window::BattlesCharts", source);
}

} // namespace

BattlesCharts* BattlesCharts::Make(QWidget* parent) {
#ifdef BATTLELOG_CHARTS_PART
    using Maker = BattlesCharts* (*)(QWidget*);
    // Loaded once and kept: the charts' code stays in use while they show.
    static const Maker make = []() -> Maker {
        QLibrary part(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/" BATTLELOG_CHARTS_PART));
        return reinterpret_cast<Maker>(part.resolve("battlelog_make_charts"));
    }();
    return make != nullptr ? make(parent) : nullptr;
#else
    (void)parent;
    return nullptr;
#endif
}

void BattlesCharts::show(const battles::Statistics& players, const battles::Statistics& units) {
    Bars wins;
    QList<qreal> won, lost;
    for (std::size_t i = 0; i < players.players.size() && i < kBars; ++i) {
        const battles::PlayerStats& p = players.players[i];
        wins.categories << QString::fromStdString(battles::TextFromLog(p.player));
        won << static_cast<qreal>(p.wins);
        lost << static_cast<qreal>(p.losses);
    }
    wins.sets = {{Text("Wins"), won}, {Text("Losses"), lost}};

    Bars types;
    QList<qreal> kills, losses;
    for (std::size_t i = 0; i < units.units.size() && i < kBars; ++i) {
        const battles::UnitStats& u = units.units[i];
        types.categories << QString::fromStdString(battles::TextFromLog(u.unit));
        kills << static_cast<qreal>(u.kills);
        losses << static_cast<qreal>(u.losses);
    }
    types.sets = {{Text("Kills"), kills}, {Text("Losses"), losses}};
    showBars(wins, types);
}

} // namespace window
