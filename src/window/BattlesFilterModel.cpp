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
    // Every sort of all the rows begins and ends so, whatever its column,
    // order or ties: the places are worked out anew for it, at once.
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        forgetPlaces();
        sortingAll_ = true;
    });
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] { sortingAll_ = false; });
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forgetPlaces(); });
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
    const auto a = static_cast<std::size_t>(left.row());
    const auto b = static_cast<std::size_t>(right.row());
    const std::uint64_t generation = battles_->generation() + 1;
    if (placesOf_ == generation && left.column() == placesColumn_ && !places_.empty()) {
        return places_[a] < places_[b];
    }
    if (left.column() != sortColumn()) {
        return before(left.row(), right.row(), left.column());
    }
    if (placesOf_ != generation) {
        forgetPlaces();
        placesOf_ = generation;
    }
    // Rows that come in are sorted among themselves: a few comparisons,
    // made key by key. A sort of all of them compares each row with many;
    // there, or past a few comparisons a row, the places pay.
    if (!sortingAll_ && ++compared_ <= 2 * static_cast<std::size_t>(battles_->rowCount())) {
        return before(left.row(), right.row(), left.column());
    }
    placeAll();
    placesColumn_ = left.column();
    return places_[a] < places_[b];
}

void BattlesFilterModel::forgetPlaces() const {
    places_.clear();
    placesColumn_ = -1;
    compared_ = 0;
}

void BattlesFilterModel::placeAll() const {
    const auto rows = static_cast<std::size_t>(battles_->rowCount());
    const bool dynamic = dynamicSortFilter();
    const int column = sortColumn();
    // Rows alike in the column: the newer battle first, then by file (or,
    // while rows pour in, in the order they came), as before() has it; the
    // same for every column, so kept while the rows stay. Rows of one date
    // that pour in need none: they keep their order.
    const bool inTurn = column == BattlesModel::Date && !dynamic;
    if (!inTurn && (tiesOf_ != battles_->generation() + 1 || tiesDynamic_ != dynamic ||
                    ties_.size() != rows)) {
        struct Tie {
            std::int64_t playedAt;
            std::uint32_t file;
            std::uint32_t row;
        };
        const std::vector<std::uint32_t>* files =
            dynamic ? &battles_->sortRanks(BattlesModel::File) : nullptr;
        std::vector<Tie> order(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            order[r] = {battles_->playedAt(static_cast<int>(r)), files ? (*files)[r] : 0U,
                        static_cast<std::uint32_t>(r)};
        }
        std::sort(order.begin(), order.end(), [this, dynamic](const Tie& x, const Tie& y) {
            if (x.playedAt != y.playedAt) {
                return x.playedAt > y.playedAt;
            }
            if (x.file != y.file) {
                return x.file < y.file;
            }
            if (dynamic) {
                const std::string_view f = battles_->file(static_cast<int>(x.row));
                const std::string_view g = battles_->file(static_cast<int>(y.row));
                if (f != g) {
                    return f < g;
                }
            }
            return x.row < y.row;
        });
        ties_.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            ties_[order[i].row] = static_cast<std::uint32_t>(i);
        }
        tiesOf_ = battles_->generation() + 1;
        tiesDynamic_ = dynamic;
    }
    // Then by the column, ascending in this order (the view turns it round
    // for a descending sort); a log that did not read last, and ties the
    // other way round, when descending, so that the view shows them as an
    // ascending sort would.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    struct Item {
        std::uint64_t key;
        std::uint32_t tie;
        std::uint32_t row;
        bool first;
    };
    // Signed numbers in an order that holds among unsigned ones.
    const auto flipped = [](std::int64_t n) {
        return static_cast<std::uint64_t>(n) ^ (std::uint64_t{1} << 63);
    };
    const std::vector<std::uint32_t>* ranks =
        column == BattlesModel::Date || column == BattlesModel::Lasted
            ? nullptr
            : &battles_->sortRanks(column);
    std::vector<Item> order(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const int row = static_cast<int>(r);
        std::uint64_t key = 0;
        if (column == BattlesModel::Date) {
            key = flipped(battles_->playedAt(row));
        } else if (column == BattlesModel::Lasted) {
            key = flipped(battles_->lasted(row));
        } else {
            key = (*ranks)[r];
        }
        const std::uint32_t place = inTurn ? static_cast<std::uint32_t>(r) : ties_[r];
        const std::uint32_t tie = ascending ? place : static_cast<std::uint32_t>(rows - 1 - place);
        order[r] = {key, tie, static_cast<std::uint32_t>(r), battles_->valid(row) == ascending};
    }
    std::sort(order.begin(), order.end(), [](const Item& x, const Item& y) {
        if (x.first != y.first) {
            return x.first;
        }
        if (x.key != y.key) {
            return x.key < y.key;
        }
        return x.tie < y.tie;
    });
    places_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        places_[order[i].row] = static_cast<std::uint32_t>(i);
    }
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
