#include "window/BattlesFilterModel.h"

#include "battles/BattleSummary.h"
#include "window/BattlesModel.h"

namespace window {

BattlesFilterModel::BattlesFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void BattlesFilterModel::setSourceModel(QAbstractItemModel* model) {
    battles_ = qobject_cast<BattlesModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void BattlesFilterModel::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        invalidateRowsFilter();
    }
}

void BattlesFilterModel::setSide(Side side) {
    if (side != side_) {
        side_ = side;
        invalidateRowsFilter();
    }
}

bool BattlesFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (side_ != Side::Any) {
        const battles::BattleSummary& battle = battles_->summary(sourceRow);
        const char* stance = side_ == Side::Attackers ? "Attacker" : "Defender";
        if (!battle.valid || !battles::StanceWon(stance, battle.victoryFor)) {
            return false;
        }
    }
    return text_.isEmpty() || battles_->searchText(sourceRow).contains(text_, Qt::CaseInsensitive);
}

bool BattlesFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int a = left.row();
    const int b = right.row();
    const battles::BattleSummary& x = battles_->summary(a);
    const battles::BattleSummary& y = battles_->summary(b);
    // A log that did not read goes last whichever way the column sorts; the
    // view reverses the order for descending sorts, so say the opposite then.
    if (x.valid != y.valid) {
        const bool xFirst = x.valid;
        return sortOrder() == Qt::AscendingOrder ? xFirst : !xFirst;
    }
    const int column = left.column();
    int order = 0;
    if (column == BattlesModel::Date) {
        const auto p = battles_->playedAt(a);
        const auto q = battles_->playedAt(b);
        order = p < q ? -1 : (p > q ? 1 : 0);
    } else if (column == BattlesModel::Lasted) {
        // An unknown length counts as longer than any known.
        const auto& p = x.lastedSeconds;
        const auto& q = y.lastedSeconds;
        if (p != q) {
            order = !p ? 1 : (!q ? -1 : (*p < *q ? -1 : 1));
        }
    } else {
        order = battles_->text(a, column).compare(battles_->text(b, column), Qt::CaseInsensitive);
    }
    if (order != 0) {
        return order < 0;
    }
    // Ties: the newer battle first, then by file, whichever way the column
    // sorts (the view asks the other way round for descending sorts).
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const auto p = battles_->playedAt(a);
    const auto q = battles_->playedAt(b);
    if (p != q) {
        return ascending ? p > q : p < q;
    }
    return ascending ? x.file < y.file : y.file < x.file;
}

} // namespace window
