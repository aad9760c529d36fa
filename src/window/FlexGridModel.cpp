/*
 * Stores the grid's cells in one flat vector, row after row, and answers the views' questions
 * about them by role. Setters ignore positions outside the grid, store the value and then ask
 * signalNow whether to announce it or leave it to the last releaseChanges. Changes of size are not
 * held back: they are announced at once between Qt's begin and end calls, with cells_,
 * alignments_, rows_ and cols_ brought into step before the end call.
 */
#include "window/FlexGridModel.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace window {

namespace {

constexpr Qt::Alignment kDefaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

FlexGridModel::FlexGridModel(QObject* parent)
    : QAbstractTableModel(parent), fixedBack_(Qt::lightGray), fixedFore_(Qt::black) {}

int FlexGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int FlexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !contains(index.row(), index.column())) {
        return {};
    }
    // A cell's own colour wins even in the fixed row or column; next come the fixed colours, and
    // an empty QVariant leaves the choice to the view.
    const Cell& c = cell(index.row(), index.column());
    const bool fixed = index.row() == 0 || index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::BackgroundRole:
        if (c.back) {
            return *c.back;
        }
        return fixed ? QVariant(fixedBack_) : QVariant();
    case Qt::ForegroundRole:
        if (c.fore) {
            return *c.fore;
        }
        return fixed ? QVariant(fixedFore_) : QVariant();
    case Qt::TextAlignmentRole:
        return static_cast<int>(alignments_[static_cast<std::size_t>(index.column())].toInt());
    default:
        return {};
    }
}

Qt::ItemFlags FlexGridModel::flags(const QModelIndex& index) const {
    // Enabled alone lets a cell become the current one, but not be selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void FlexGridModel::setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows == rows_) {
        return;
    }
    if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        // Rows are cut or added at the end of the vector, so the cells that stay need not move:
        // with 3 columns, going from 4 rows to 2 shrinks it from 12 cells to 6. rows_ must be new
        // before the end call, when views ask for the count again.
        cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols_));
        rows_ = rows;
        endRemoveRows();
    } else {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols_));
        rows_ = rows;
        endInsertRows();
    }
}

void FlexGridModel::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == cols_) {
        return;
    }
    const bool removing = cols < cols_;
    if (removing) {
        beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
    } else {
        beginInsertColumns(QModelIndex(), cols_, cols - 1);
    }
    // A new column count moves the start of each row after the first: going from 3 columns to 5,
    // cell (1, 0) moves from place 3 to place 5. Hence the cells go into a fresh vector. cell()
    // still finds the old places by cols_, so cols_ may change only after the loop.
    std::vector<Cell> next(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols));
    const int kept = std::min(cols, cols_);
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < kept; ++c) {
            next[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                 static_cast<std::size_t>(c)] = std::move(cell(r, c));
        }
    }
    cells_ = std::move(next);
    alignments_.resize(static_cast<std::size_t>(cols), kDefaultAlignment);
    cols_ = cols;
    if (removing) {
        endRemoveColumns();
    } else {
        endInsertColumns();
    }
}

void FlexGridModel::clearCells() {
    for (Cell& c : cells_) {
        c = Cell{};
    }
    // An empty grid has no corner cells to make valid indexes from.
    if (rows_ > 0 && cols_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    }
}

QString FlexGridModel::text(int row, int col) const {
    return contains(row, col) ? cell(row, col).text : QString();
}

void FlexGridModel::setText(int row, int col, const QString& text) {
    if (contains(row, col)) {
        cell(row, col).text = text;
        cellChanged(row, col);
    }
}

std::optional<QColor> FlexGridModel::backColor(int row, int col) const {
    return contains(row, col) ? cell(row, col).back : std::nullopt;
}

std::optional<QColor> FlexGridModel::foreColor(int row, int col) const {
    return contains(row, col) ? cell(row, col).fore : std::nullopt;
}

void FlexGridModel::setBackColor(int row, int col, const QColor& color) {
    if (contains(row, col)) {
        cell(row, col).back = color;
        cellChanged(row, col);
    }
}

void FlexGridModel::setForeColor(int row, int col, const QColor& color) {
    if (contains(row, col)) {
        cell(row, col).fore = color;
        cellChanged(row, col);
    }
}

Qt::Alignment FlexGridModel::colAlignment(int col) const {
    return col >= 0 && col < cols_ ? alignments_[static_cast<std::size_t>(col)] : kDefaultAlignment;
}

void FlexGridModel::setColAlignment(int col, Qt::Alignment alignment) {
    if (col < 0 || col >= cols_) {
        return;
    }
    alignments_[static_cast<std::size_t>(col)] = alignment;
    // The row test comes first, so aligning a column without cells is not noted as a change to
    // redraw.
    if (rows_ > 0 && signalNow()) {
        emit dataChanged(index(0, col), index(rows_ - 1, col), {Qt::TextAlignmentRole});
    }
}

void FlexGridModel::setFixedColors(const QColor& back, const QColor& fore) {
    fixedBack_ = back;
    fixedFore_ = fore;
    if (rows_ > 0 && cols_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    }
}

bool FlexGridModel::contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
}

FlexGridModel::Cell& FlexGridModel::cell(int row, int col) {
    // No range check here: callers must test contains() first or loop within the size. With 4
    // columns, cell (2, 3) is at 2 * 4 + 3 = 11.
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
}

const FlexGridModel::Cell& FlexGridModel::cell(int row, int col) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                  static_cast<std::size_t>(col)];
}

void FlexGridModel::cellChanged(int row, int col) {
    if (signalNow()) {
        const QModelIndex at = index(row, col);
        emit dataChanged(at, at);
    }
}

bool FlexGridModel::signalNow() {
    // Asking has a side effect: during a hold it records that something changed. Call it only
    // after a real change, or the last release redraws the grid for nothing.
    if (holds_ > 0) {
        changedWhileHeld_ = true;
        return false;
    }
    return true;
}

void FlexGridModel::holdChanges() {
    ++holds_;
}

void FlexGridModel::releaseChanges() {
    if (holds_ == 0 || --holds_ > 0) {
        return;
    }
    // The exchange stands first so that the flag is cleared even when the grid is empty; otherwise
    // an old change would make a later hold signal without cause.
    if (std::exchange(changedWhileHeld_, false) && rows_ > 0 && cols_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    }
}

} // namespace window
