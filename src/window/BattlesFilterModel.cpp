#include "window/BattlesFilterModel.h"

#include "battles/BattleSummary.h"
#include "window/BattlesModel.h"
#include "window/SearchText.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <numeric>

namespace window {

BattlesFilterModel::BattlesFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void BattlesFilterModel::setSourceModel(QAbstractItemModel* model) {
    battles_ = qobject_cast<BattlesModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

// A new filter rebuilds the rows at once: letting the proxy take rows out
// and put them in range by range costs the views a pass over every row for
// each range.
void BattlesFilterModel::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        needle_ = FoldForSearch(text).toStdString();
        invalidate();
    }
}

void BattlesFilterModel::setSide(Side side) {
    if (side != side_) {
        side_ = side;
        invalidate();
    }
}

void BattlesFilterModel::setDates(const QDate& since, const QDate& until) {
    if (since == since_ && until == until_) {
        return;
    }
    since_ = since;
    until_ = until;
    // The model's seconds count as UTC, as the logs' clocks are taken.
    from_ = since_.isValid() ? QDateTime(since_, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch()
                             : std::numeric_limits<std::int64_t>::min();
    to_ = until_.isValid()
              ? QDateTime(until_.addDays(1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - 1
              : std::numeric_limits<std::int64_t>::max();
    invalidate();
}

void BattlesFilterModel::setFormat(Format format) {
    if (format != format_) {
        format_ = format;
        invalidate();
    }
}

BattlesFilterModel::Format BattlesFilterModel::FormatOf(const battles::BattleSummary& battle) {
    return FormatOf(battle.attackers.size(), battle.defenders.size());
}

BattlesFilterModel::Format BattlesFilterModel::FormatOf(std::size_t attackers,
                                                        std::size_t defenders) {
    if (attackers >= 1 && attackers <= 4 && defenders == attackers) {
        return static_cast<Format>(attackers);
    }
    return Format::Other;
}

bool BattlesFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (since_.isValid() || until_.isValid()) {
        const std::int64_t at = battles_->playedAt(sourceRow);
        if (at < from_ || at > to_) {
            return false;
        }
    }
    if (format_ != Format::Any &&
        FormatOf(static_cast<std::size_t>(battles_->attackers(sourceRow)),
                 static_cast<std::size_t>(battles_->defenders(sourceRow))) != format_) {
        return false;
    }
    if (side_ != Side::Any && !(side_ == Side::Attackers ? battles_->attackersWon(sourceRow)
                                                         : battles_->defendersWon(sourceRow))) {
        return false;
    }
    // Both texts are folded UTF-8, in which a text is found just where it is
    // found among characters.
    return text_.isEmpty() || battles_->searchText(sourceRow).find(needle_) != std::string::npos;
}

bool BattlesFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (left.column() != sortColumn()) {
        return before(left.row(), right.row(), left.column());
    }
    const std::vector<std::uint32_t>& place = places();
    return place[static_cast<std::size_t>(left.row())] <
           place[static_cast<std::size_t>(right.row())];
}

const std::vector<std::uint32_t>& BattlesFilterModel::places() const {
    const std::uint64_t generation = battles_->generation() + 1;
    const int rows = battles_->rowCount();
    if (placesOf_ != generation || placesColumn_ != sortColumn() || placesOrder_ != sortOrder() ||
        placesDynamic_ != dynamicSortFilter() || places_.size() != static_cast<std::size_t>(rows)) {
        std::vector<std::uint32_t> order(static_cast<std::size_t>(rows));
        std::iota(order.begin(), order.end(), 0U);
        const int column = sortColumn();
        std::sort(order.begin(), order.end(), [this, column](std::uint32_t a, std::uint32_t b) {
            return before(static_cast<int>(a), static_cast<int>(b), column);
        });
        places_.resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            places_[order[i]] = static_cast<std::uint32_t>(i);
        }
        placesOf_ = generation;
        placesColumn_ = sortColumn();
        placesOrder_ = sortOrder();
        placesDynamic_ = dynamicSortFilter();
    }
    return places_;
}

bool BattlesFilterModel::before(int a, int b, int column) const {
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // A log that did not read goes last whichever way the column sorts; the
    // view reverses the order for descending sorts, so say the opposite then.
    const bool aValid = battles_->valid(a);
    if (aValid != battles_->valid(b)) {
        return ascending ? aValid : !aValid;
    }
    int order = 0;
    if (column == BattlesModel::Date) {
        const auto p = battles_->playedAt(a);
        const auto q = battles_->playedAt(b);
        order = p < q ? -1 : (p > q ? 1 : 0);
    } else if (column == BattlesModel::Lasted) {
        // An unknown length counts as longer than any known.
        const auto p = battles_->lasted(a);
        const auto q = battles_->lasted(b);
        order = p < q ? -1 : (p > q ? 1 : 0);
    } else {
        const std::uint32_t p = battles_->sortRank(a, column);
        const std::uint32_t q = battles_->sortRank(b, column);
        order = p < q ? -1 : (p > q ? 1 : 0);
    }
    if (order != 0) {
        return order < 0;
    }
    // Ties: the newer battle first, then by file as shown, whichever way the
    // column sorts (the view asks the other way round for descending
    // sorts).
    const auto p = battles_->playedAt(a);
    const auto q = battles_->playedAt(b);
    if (p != q) {
        return ascending ? p > q : p < q;
    }
    if (!dynamicSortFilter()) {
        // Rows pour in and are sorted in turns: ties keep the order they
        // came in, since ranking the files of every turn's new rows would
        // cost each turn a pass over them all. The order by file follows
        // once all have come.
        return ascending ? a < b : b < a;
    }
    const std::uint32_t x = battles_->sortRank(a, BattlesModel::File);
    const std::uint32_t y = battles_->sortRank(b, BattlesModel::File);
    if (x != y) {
        return ascending ? x < y : y < x;
    }
    // Names that differ in case alone.
    const std::string_view f = battles_->file(a);
    const std::string_view g = battles_->file(b);
    return ascending ? f < g : g < f;
}

} // namespace window
