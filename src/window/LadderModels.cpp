/*
 * Turns ladder records into table cells and into CSV text. Each row function walks one list of
 * records and pairs the shown text of a cell with a value to sort by, while the matching Make
 * function supplies the headings and the alignment flags. The two are joined by position alone, so
 * a column that is added, moved or removed has to change in the cells, the headings and the flags
 * together. setRows() then swaps the whole table inside a model reset.
 */
#include "window/LadderModels.h"

#include "text/Escapes.h"

#include <QLocale>
#include <cstdio>

namespace window {

namespace {

using Cell = LadderTableModel::Cell;
using Rows = std::vector<std::vector<Cell>>;

QString Utf8(const std::string& text) {
    // The size is passed along, so a zero byte inside the text does not end it early.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Cell Text(const QString& text) {
    // The sort value is case-folded, so "anna" and "Anna" sort as equals.
    return {text, text.toCaseFolded()};
}

Cell Number(std::int64_t n) {
    // Sorting by the number keeps 9 before 10, which the texts would turn round.
    return {QString::number(n), QVariant::fromValue<qlonglong>(n)};
}

Cell Real(double value, const QString& text) {
    // The value stays unrounded for sorting: 24.96 and 25.04 both show as 25.0 yet keep their
    // order.
    return {text, value};
}

QString Names(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list << Utf8(name);
    }
    return list.join(QStringLiteral(", "));
}

double DateKey(const battles::BattleDateTime& d) {
    // Packs a date into one number that grows with time, two digits for each part after the year:
    // year 2000, month 3, day 14, 09:05:07 becomes 20000314090507. A double holds whole numbers of
    // this size exactly.
    return ((((d.year * 100.0 + d.month) * 100 + d.day) * 100 + d.hour) * 100 + d.minute) * 100 +
           d.second;
}

// Six decimals at most, without the zeros at the end: as `battlelog ladder
// --format csv` writes a rating.
std::string Decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        // The point ends the loop and then goes itself: 25.500000 becomes 25.5 and 25.000000
        // becomes 25. The test for a point keeps the zeros of a text without one.
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A tiny negative such as -0.0000001 is printed as -0.000000 and trimmed to -0; the sign is
    // dropped here.
    return text == "-0" ? "0" : text;
}

} // namespace

// `numbers` needs one flag for each heading, since data() looks a column up in it without a check
// of its own.
LadderTableModel::LadderTableModel(QStringList headings, std::vector<bool> numbers, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)), numbers_(std::move(numbers)) {}

int LadderTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children; a count other than 0 here would let a view take the table
    // for a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LadderTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant LadderTableModel::data(const QModelIndex& index, int role) const {
    // The column is checked against the headings and not against the row itself, so each row given
    // to setRows() must have a cell for every heading.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const Cell& cell =
        rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case kSortRole:
        // A sorter has to ask for this role: by the shown text, a rating of 9.5 would come after
        // 10.0.
        return cell.sort;
    case Qt::TextAlignmentRole:
        if (numbers_[static_cast<std::size_t>(index.column())]) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    default:
        return {};
    }
}

QVariant LadderTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headings_.size()) {
        return headings_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void LadderTableModel::setRows(std::vector<std::vector<Cell>> rows) {
    // The reset tells views that everything they hold about the table, model indexes included, is
    // void. References got from row() do not outlive the change either.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString RatingText(double value) {
    return QString::number(value, 'f', 1);
}

QString PercentText(std::int64_t part, std::int64_t whole) {
    // Without a whole there is no share, so the text is empty rather than 0%. Otherwise 2 of 3
    // gives 67%.
    if (whole <= 0) {
        return {};
    }
    return QString::number(100.0 * static_cast<double>(part) / static_cast<double>(whole), 'f', 0) +
           u'%';
}

QString DateTimeText(const battles::BattleDateTime& d, bool withTime) {
    // Parts are padded with zeros, so year 2000, month 3, day 4 reads 2000-03-04. Seconds are not
    // shown, though DateKey() still sorts by them.
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(d.year, 4, 10, QLatin1Char('0'))
                       .arg(d.month, 2, 10, QLatin1Char('0'))
                       .arg(d.day, 2, 10, QLatin1Char('0'));
    if (withTime) {
        text += QStringLiteral(" %1:%2")
                    .arg(d.hour, 2, 10, QLatin1Char('0'))
                    .arg(d.minute, 2, 10, QLatin1Char('0'));
    }
    return text;
}

Rows LadderRows(const ladder::Ladder& table) {
    Rows rows;
    rows.reserve(table.players.size());
    for (const ladder::PlayerRecord& p : table.players) {
        // With no battles the share sorts as 0 while PercentText() leaves the cell empty.
        const double share =
            p.battles > 0 ? static_cast<double>(p.wins) / static_cast<double>(p.battles) : 0;
        // The order is that of MakeLadderModel()'s headings. The last battle shows only its day,
        // yet its key includes the time, so two battles of one day still sort apart.
        rows.push_back({Number(static_cast<std::int64_t>(p.rank)), Text(Utf8(p.name)),
                        Real(p.rating.value(), RatingText(p.rating.value())), Number(p.battles),
                        Number(p.wins), Number(p.losses),
                        Real(share, PercentText(p.wins, p.battles)),
                        Real(DateKey(p.last), DateTimeText(p.last, false))});
    }
    return rows;
}

Rows HistoryRows(const ladder::PlayerRecord& player) {
    Rows rows;
    rows.reserve(player.history.size());
    for (const ladder::HistoryEntry& h : player.history) {
        rows.push_back({Real(DateKey(h.date), DateTimeText(h.date, true)), Text(Utf8(h.map)),
                        Text(Utf8(h.side)), Text(h.won ? QObject::tr("won") : QObject::tr("lost")),
                        Text(Names(h.partners)), Text(Names(h.opponents)),
                        Real(h.after.value(), RatingText(h.after.value()))});
    }
    return rows;
}

Rows EncounterRows(const std::vector<ladder::Encounter>& encounters) {
    Rows rows;
    rows.reserve(encounters.size());
    for (const ladder::Encounter& e : encounters) {
        const double share =
            e.battles > 0 ? static_cast<double>(e.wins) / static_cast<double>(e.battles) : 0;
        // The order is that of MakeEncounterModel(). Opponents and partners can share these rows,
        // as both are lists of encounters.
        rows.push_back({Text(Utf8(e.player)), Number(e.battles), Number(e.wins), Number(e.losses),
                        Real(share, PercentText(e.wins, e.battles))});
    }
    return rows;
}

Rows UnitRows(const std::vector<ladder::UnitRow>& units) {
    Rows rows;
    rows.reserve(units.size());
    for (const ladder::UnitRow& u : units) {
        // For example, 12 kills at a cost of 4,800 florins give 2.5. A unit without a cost sorts
        // as 0 and shows an empty cell.
        const double per =
            u.cost > 0 ? 1000.0 * static_cast<double>(u.kills) / static_cast<double>(u.cost) : 0;
        rows.push_back({Text(Utf8(u.unit)), Number(u.fielded), Number(u.kills), Number(u.losses),
                        Number(u.cost),
                        Real(per, u.cost > 0 ? QString::number(per, 'f', 1) : QString())});
    }
    return rows;
}

LadderTableModel* MakeLadderModel(QObject* parent) {
    // The flags only choose right alignment; sorting goes by the cells. The last battle is
    // therefore false here although its sort value is a number.
    return new LadderTableModel({QObject::tr("Rank"), QObject::tr("Player"), QObject::tr("Rating"),
                                 QObject::tr("Battles"), QObject::tr("Wins"), QObject::tr("Losses"),
                                 QObject::tr("Win %"), QObject::tr("Last battle")},
                                {true, false, true, true, true, true, true, false}, parent);
}

LadderTableModel* MakeHistoryModel(QObject* parent) {
    return new LadderTableModel({QObject::tr("Date"), QObject::tr("Map"), QObject::tr("Side"),
                                 QObject::tr("Result"), QObject::tr("Partners"),
                                 QObject::tr("Opponents"), QObject::tr("Rating after")},
                                {false, false, false, false, false, false, true}, parent);
}

LadderTableModel* MakeEncounterModel(QObject* parent) {
    return new LadderTableModel({QObject::tr("Player"), QObject::tr("Battles"), QObject::tr("Wins"),
                                 QObject::tr("Losses"), QObject::tr("Win %")},
                                {false, true, true, true, true}, parent);
}

LadderTableModel* MakeUnitModel(QObject* parent) {
    return new LadderTableModel({QObject::tr("Unit"), QObject::tr("Fielded"), QObject::tr("Kills"),
                                 QObject::tr("Losses"), QObject::tr("Cost"),
                                 QObject::tr("Kills per 1,000 florins")},
                                {false, true, true, true, true, true}, parent);
}

std::string LadderCsv(const ladder::Ladder& table) {
    // Unlike the table on show, the export also carries mu and sigma. The fields below must keep
    // the order of this heading line.
    std::string out = "rank,player,rating,mu,sigma,battles,wins,losses,last\r\n";
    for (const ladder::PlayerRecord& p : table.players) {
        out += std::to_string(p.rank);
        out += ',';
        // The name is the one free text in the row, so it goes through the CSV writer; the others
        // are numbers and a date.
        text::AppendCsvField(out, p.name);
        // One field at a time: GCC 12's -O3 warns falsely (-Wrestrict) on "literal" + string.
        for (const std::string& field :
             {Decimal(p.rating.value()), Decimal(p.rating.mu), Decimal(p.rating.sigma),
              std::to_string(p.battles), std::to_string(p.wins), std::to_string(p.losses),
              DateTimeText(p.last, false).toStdString()}) {
            out += ',';
            out += field;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace window
