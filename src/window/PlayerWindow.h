// A player's own window: his place on the ladder in one line, his battles
// (double-click one to see its log), whom he met as opponent and partner,
// his units, and his rating over time.
#pragma once

#include "ladder/Ladder.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QSettings;
class QTabWidget;
class QTableView;

namespace window {

class LadderTableModel;
class RatingChart;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    // The window (named "PlayerWindow") of `record`, one of the `players`
    // players of the ladder.
    PlayerWindow(const ladder::PlayerRecord& record, std::size_t players,
                 QWidget* parent = nullptr);

    QString player() const { return player_; }
    // Shows `record` anew (a ladder built again).
    void setRecord(const ladder::PlayerRecord& record, std::size_t players);
    const ladder::PlayerRecord& record() const { return record_; }

    // Keeps the window's size, place, page and sort in `settings`, and
    // takes them back from there.
    void saveState(QSettings& settings) const;
    void restoreState(QSettings& settings);

    // The summary line: rank, rating, battles, wins and losses, win %,
    // kills, deaths.
    QLabel* PlayerSummary = nullptr;
    QTabWidget* PlayerPages = nullptr;
    QTableView* PlayerHistory = nullptr;
    QTableView* PlayerOpponents = nullptr;
    QTableView* PlayerPartners = nullptr;
    QTableView* PlayerUnits = nullptr;
    RatingChart* PlayerRatingChart = nullptr;

signals:
    // A double-click or Enter on a battle: its log (the copy that counts).
    void showLogRequested(const QByteArray& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activateBattle(const QModelIndex& index);

    QString player_;
    ladder::PlayerRecord record_;
    LadderTableModel* history_;
    LadderTableModel* opponents_;
    LadderTableModel* partners_;
    LadderTableModel* units_;
};

} // namespace window
