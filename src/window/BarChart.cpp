/*
 * Draws counts as horizontal bars, one row for each name and in it one bar for each set. setBars()
 * keeps the names and sets and rebuilds the plot from them; labels, ranges and colours follow from
 * that. Row r stands for names_[r], the key r on the vertical axis and counts[r] in each set,
 * while bars_ and sets_ match by index. The tooltip and the CSV read the stored data and not the
 * plot, so they have the full names and exact counts.
 */
#include "window/BarChart.h"

#include "battles/Formats.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace window {

namespace {

// The share of a row that its bars take together.
constexpr double kRowFill = 0.8;

// Ticks on whole numbers only, none between them.
class CountTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override {
        // Rounds the proposed step up to a whole number: 0.5 becomes 1 and 2.5 becomes 3.
        return std::max(1.0, std::ceil(QCPAxisTicker::getTickStep(range)));
    }
    int getSubTickCount(double /*tickStep*/) override { return 0; }
};

} // namespace

BarChart::BarChart(const QString& heading, QWidget* parent)
    : Chart(parent), heading_(heading), group_(new QCPBarsGroup(this)) {
    // Absolute spacing is in pixels, so the gap between the bars of a row stays one pixel at any
    // size.
    group_->setSpacingType(QCPBarsGroup::stAbsolute);
    group_->setSpacing(1);
    // The names down the left, the first at the top.
    yAxis->setRangeReversed(true);
    yAxis->setTickLength(0, 0);
    yAxis->setSubTicks(false);
    yAxis->grid()->setVisible(false);
    xAxis->setTicker(QSharedPointer<CountTicker>::create());
    xAxis->setNumberFormat(QStringLiteral("f"));
    xAxis->setNumberPrecision(0);
    setBars({}, {});
}

void BarChart::setBars(const QStringList& names, std::vector<Set> sets) {
    // This deletes the old bars, so the pointers in bars_ are dead from here and are cleared at
    // once.
    clearPlottables();
    bars_.clear();
    names_ = names;
    sets_ = std::move(sets);
    const int rows = static_cast<int>(names_.size());
    QVector<double> keys(rows);
    for (int r = 0; r < rows; ++r) {
        keys[r] = r;
    }
    std::int64_t top = 0;
    for (const Set& set : sets_) {
        // The vertical axis is given as the key axis, which lays the bars on their side. The plot
        // owns them, and bars_ only points to them.
        auto* bars = new QCPBars(yAxis, xAxis);
        bars->setName(set.label);
        // Widths are in rows: two sets get 0.4 each, which leaves a fifth of the row as a gap to
        // the next.
        bars->setWidth(kRowFill / static_cast<double>(std::max<std::size_t>(sets_.size(), 1)));
        bars->setBarsGroup(group_);
        QVector<double> values(rows);
        // A set shorter than the names leaves the remaining rows at 0, and counts beyond the last
        // name are ignored.
        for (int r = 0; r < rows && static_cast<std::size_t>(r) < set.counts.size(); ++r) {
            values[r] = static_cast<double>(set.counts[static_cast<std::size_t>(r)]);
            top = std::max(top, set.counts[static_cast<std::size_t>(r)]);
        }
        // "true" says that the keys are already sorted, as they are when counted up from 0.
        bars->setData(keys, values, true);
        bars_.push_back(bars);
    }
    // Each row is centred on its whole number and reaches half a unit to both sides: three rows
    // need -0.5 to 2.5. With no names the range is still one row high.
    yAxis->setRange(-0.5, std::max(rows, 1) - 0.5);
    // Room beyond the longest bar, and an axis of at least 0 to 1.
    xAxis->setRange(0, std::max(1.0, static_cast<double>(top) * 1.05));
    labelNames();
    recolour();
}

QString BarChart::shownName(int row) const {
    // Read back from the axis, so this is the name as shortened by labelNames(), or empty for a
    // row without a label.
    const QSharedPointer<QCPAxisTickerText> ticker =
        yAxis->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? ticker->ticks().value(row) : QString();
}

void BarChart::labelNames() {
    const QFontMetrics metrics(yAxis->tickLabelFont());
    // Names may take two fifths of the widget's width but get at least 60 pixels: 200 of 500, and
    // 60 of 100.
    const int room = std::max(60, width() * 2 / 5);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int r = 0; r < names_.size(); ++r) {
        ticker->addTick(r, metrics.elidedText(names_[r], Qt::ElideRight, room));
    }
    yAxis->setTicker(ticker);
}

int BarChart::rowAt(const QPoint& pos) const {
    if (names_.isEmpty() || !axisRect()->rect().contains(pos)) {
        return -1;
    }
    const double key = yAxis->pixelToCoord(pos.y());
    // Rows are centred on whole numbers, so the nearest one is the row under the point: 1.4 is row
    // 1. At the outer edges rounding can give -1 or one past the last row, which the next test
    // turns away.
    const long row = std::lround(key);
    if (row < 0 || row >= names_.size() || std::abs(key - static_cast<double>(row)) > 0.5) {
        return -1;
    }
    return static_cast<int>(row);
}

QPoint BarChart::barCentre(int row, std::size_t set) const {
    // `row` can serve as the data index because the keys run from 0 without gaps. `set` must be a
    // valid index, or at() throws.
    const QPointF end = bars_.at(set)->dataPixelPosition(row);
    // Halfway between the zero line and the bar's end: with zero at x = 100 and the end at 300,
    // the centre is at 200.
    return QPointF((end.x() + xAxis->coordToPixel(0)) / 2, end.y()).toPoint();
}

std::string BarChart::csv() const {
    std::vector<battles::Column> columns{
        {heading_.toStdString(), heading_.toStdString(), false, true}};
    for (const Set& set : sets_) {
        columns.push_back({set.label.toStdString(), set.label.toStdString(), true, false});
    }
    std::string text = battles::CsvHeader(columns);
    for (int r = 0; r < names_.size(); ++r) {
        std::vector<battles::Cell> cells{names_[r].toStdString()};
        for (const Set& set : sets_) {
            const auto at = static_cast<std::size_t>(r);
            // Writes 0 where the set has no count for this row, the same value the chart draws
            // there.
            cells.emplace_back(at < set.counts.size() ? set.counts[at] : std::int64_t{0});
        }
        text += battles::CsvLine(cells);
    }
    return text;
}

QString BarChart::toolTipAt(const QPoint& pos) const {
    const int row = rowAt(pos);
    if (row < 0) {
        return {};
    }
    // The full name, which the axis may show shortened.
    QStringList lines{names_[row]};
    const QLocale locale;
    for (const Set& set : sets_) {
        const auto at = static_cast<std::size_t>(row);
        lines << tr("%1: %2").arg(set.label, locale.toString(static_cast<qlonglong>(
                                                 at < set.counts.size() ? set.counts[at] : 0)));
    }
    return lines.join(QLatin1Char('\n'));
}

void BarChart::applyPalette() {
    Chart::applyPalette();
    // Bounded by both lists, as a bar takes its tone from the set at the same index.
    for (std::size_t i = 0; i < bars_.size() && i < sets_.size(); ++i) {
        const QColor fill = colour(sets_[i].tone);
        bars_[i]->setBrush(fill);
        bars_[i]->setPen(QPen(fill.darker(130)));
    }
}

void BarChart::resizeEvent(QResizeEvent* event) {
    // The room for names depends on the width, so they are shortened anew before the base class
    // handles the resize.
    labelNames();
    Chart::resizeEvent(event);
}

} // namespace window
