/*
 * Presents a set of statistics as a flat, read-only table. setStatistics turns the figures into
 * cells once, and data only picks from those cells, while the columns and their titles come from
 * StatsColumns for the grouping in stats_. Views and proxies read the same cell through different
 * roles, as text to show or as a value to sort by.
 */
#include "window/StatsModel.h"

namespace window {

namespace {

QVariant CellValue(const battles::Cell& cell, bool sorting) {
    if (const auto* number = std::get_if<std::int64_t>(&cell)) {
        // As text "10" would sort before "9"; as a number it comes after.
        return sorting ? QVariant::fromValue<qlonglong>(*number)
                       : QVariant(QString::number(*number));
    }
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return QString::fromStdString(*text);
    }
    if (const auto* flag = std::get_if<bool>(&cell)) {
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString();
}

} // namespace

StatsModel::StatsModel(battles::StatsBy by, QObject* parent) : QAbstractTableModel(parent) {
    // Set before any figures arrive, so that the empty table already has its columns and headings.
    stats_.by = by;
}

int StatsModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

int StatsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(battles::StatsColumns(stats_.by).size());
}

QVariant StatsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    // The column was checked against StatsColumns, so each row of cells_ must be as long as that
    // list.
    const battles::Cell& cell =
        cells_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return CellValue(cell, false);
    case kSortRole:
        return CellValue(cell, true);
    case Qt::TextAlignmentRole:
        if (battles::StatsColumns(stats_.by)[static_cast<std::size_t>(index.column())].number) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    default:
        return {};
    }
}

QVariant StatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const auto columns = battles::StatsColumns(stats_.by);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        static_cast<std::size_t>(section) < columns.size()) {
        return QString::fromStdString(columns[static_cast<std::size_t>(section)].title);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void StatsModel::setStatistics(battles::Statistics stats) {
    // The reset encloses both changes, as new figures may alter the rows, and stats_ and cells_
    // must agree when views read again.
    beginResetModel();
    stats_ = std::move(stats);
    cells_ = battles::StatsCells(stats_);
    endResetModel();
}

} // namespace window
