// The ladder's tables as models: the Ladder page (rank, player, rating,
// battles, wins, losses, win %, last battle) and a player's history,
// opponents, partners and units. Numbers sort as numbers through kSortRole.
#pragma once

#include "ladder/Ladder.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

namespace window {

// A table of texts with a sort value for each cell, filled at once.
class LadderTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole;

    struct Cell {
        QString text;
        QVariant sort; // a number for number columns, else the text
    };

    LadderTableModel(QStringList headings, std::vector<bool> numbers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setRows(std::vector<std::vector<Cell>> rows);
    const std::vector<Cell>& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }

private:
    QStringList headings_;
    std::vector<bool> numbers_;
    std::vector<std::vector<Cell>> rows_;
};

// Texts as the ladder's tables show them.
QString RatingText(double value);
QString PercentText(std::int64_t part, std::int64_t whole);
QString DateTimeText(const battles::BattleDateTime& date, bool withTime);

// The Ladder page's rows.
std::vector<std::vector<LadderTableModel::Cell>> LadderRows(const ladder::Ladder& table);
// A player's tables.
std::vector<std::vector<LadderTableModel::Cell>> HistoryRows(const ladder::PlayerRecord& player);
std::vector<std::vector<LadderTableModel::Cell>>
EncounterRows(const std::vector<ladder::Encounter>& encounters);
std::vector<std::vector<LadderTableModel::Cell>>
UnitRows(const std::vector<ladder::UnitRow>& units);

// Makes the models, with their headings.
LadderTableModel* MakeLadderModel(QObject* parent);
LadderTableModel* MakeHistoryModel(QObject* parent);
LadderTableModel* MakeEncounterModel(QObject* parent);
LadderTableModel* MakeUnitModel(QObject* parent);

// The ladder as `battlelog ladder --format csv` writes it.
std::string LadderCsv(const ladder::Ladder& table);

} // namespace window
