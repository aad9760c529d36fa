// Counts as horizontal bars: one row of bars per name, the names at the left
// (whole, or shortened with "…" where a name would take more than two fifths
// of the chart's width), the first name at the top, one bar a set in each
// row, whole numbers on the count axis.
#pragma once

#include "window/Chart.h"

#include <QStringList>
#include <cstdint>
#include <vector>

namespace window {

class BarChart : public Chart {
    Q_OBJECT
public:
    // One set of bars: its label (in the legend, the tooltip and the CSV
    // header), what it stands for, and one count a name.
    struct Set {
        QString label;
        Tone tone = Tone::Plain;
        std::vector<std::int64_t> counts;
    };

    // `heading` names what the names are ("Player"): the CSV's first column.
    explicit BarChart(const QString& heading, QWidget* parent = nullptr);

    // Shows `sets` over `names`; each set has one count a name.
    void setBars(const QStringList& names, std::vector<Set> sets);

    const QStringList& names() const { return names_; }
    const std::vector<Set>& sets() const { return sets_; }
    // The bars of set `set`.
    QCPBars* bars(std::size_t set) const { return bars_.at(set); }
    // The name at the left of row `row` as shown.
    QString shownName(int row) const;
    // The row (from 0) at `pos`, or -1 where there is none.
    int rowAt(const QPoint& pos) const;
    // The point in the middle of row `row`'s bar of set `set`.
    QPoint barCentre(int row, std::size_t set) const;

    // One line a name: heading, then the sets' labels.
    std::string csv() const override;
    // The name and each set's count, for a point in a row.
    QString toolTipAt(const QPoint& pos) const override;

protected:
    void applyPalette() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fits the names at the left to the chart's width.
    void labelNames();

    QString heading_;
    QStringList names_;
    std::vector<Set> sets_;
    std::vector<QCPBars*> bars_;
    QCPBarsGroup* group_;
};

} // namespace window
