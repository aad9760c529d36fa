// A player's rating over his battles: mu after each battle as a line, with
// the band from mu - 3 sigma to mu + 3 sigma around it, by the battles'
// dates. The tooltip tells the battle nearest the pointer.
#pragma once

#include "window/Chart.h"

#include <QDateTime>
#include <vector>

namespace window {

class RatingChart : public Chart {
    Q_OBJECT
public:
    struct Point {
        QDateTime when;
        double mu = 0;
        double sigma = 0;
    };

    explicit RatingChart(QWidget* parent = nullptr);

    void setPoints(std::vector<Point> points);
    const std::vector<Point>& points() const { return points_; }

    // date,mu,sigma,rating, one line a battle.
    std::string csv() const override;
    QString toolTipAt(const QPoint& pos) const override;

protected:
    void applyPalette() override;

private:
    std::vector<Point> points_;
    QCPGraph* low_;
    QCPGraph* high_;
    QCPGraph* mu_;
};

} // namespace window
