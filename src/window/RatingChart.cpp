/*
 * Draws a series of ratings as three graphs over time: mu as a line, and two outer graphs with the
 * space between them filled. setPoints keeps the points and derives the graphs from them; csv and
 * toolTipAt read the kept points, not the graphs, so they give sigma as well. The rating in both
 * is mu - 3 sigma, the lower edge of the band.
 */
#include "window/RatingChart.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace window {

// The graph added last is drawn on top, so the line of mu lies over the band.
RatingChart::RatingChart(QWidget* parent)
    : Chart(parent), low_(addGraph()), high_(addGraph()), mu_(addGraph()) {
    setObjectName(QStringLiteral("PlayerRatingChart"));
    setTitle(tr("Rating (mu and mu \u00B1 3 sigma)"));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    ticker->setDateTimeSpec(Qt::UTC);
    xAxis->setTicker(ticker);
    // The fill belongs to high_ and reaches down to low_; it shows through the brush that
    // applyPalette gives high_.
    high_->setChannelFillGraph(low_);
    low_->setName(tr("mu - 3 sigma"));
    high_->setName(tr("mu + 3 sigma"));
    mu_->setName(tr("mu"));
    mu_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 4));
    recolour();
}

void RatingChart::setPoints(std::vector<Point> points) {
    points_ = std::move(points);
    QVector<double> x;
    QVector<double> mu;
    QVector<double> low;
    QVector<double> high;
    for (const Point& p : points_) {
        x << static_cast<double>(p.when.toSecsSinceEpoch());
        mu << p.mu;
        // With mu 25 and sigma 8 the band runs from 1 to 49.
        low << p.mu - 3 * p.sigma;
        high << p.mu + 3 * p.sigma;
    }
    // The last argument tells the plot that x already ascends, so points must come in order of
    // date.
    mu_->setData(x, mu, true);
    low_->setData(x, low, true);
    high_->setData(x, high, true);
    rescaleAxes();
    // One battle spans no time, so the axis shows a day (86400 seconds) on either side of it.
    if (x.size() == 1) {
        xAxis->setRange(x.front() - 86400, x.front() + 86400);
    }
    // Leaves a margin above and below: a range of 10 to 30 becomes 9 to 31.
    yAxis->scaleRange(1.1, yAxis->range().center());
    replot();
}

std::string RatingChart::csv() const {
    std::string text = "date,mu,sigma,rating\r\n";
    char line[128];
    for (const Point& p : points_) {
        std::snprintf(line, sizeof line, "%s,%.4f,%.4f,%.4f\r\n",
                      p.when.toString(Qt::ISODate).toUtf8().constData(), p.mu, p.sigma,
                      p.mu - 3 * p.sigma);
        text += line;
    }
    return text;
}

QString RatingChart::toolTipAt(const QPoint& pos) const {
    // The search below needs at least one point to return.
    if (points_.empty() || !axisRect()->rect().contains(pos)) {
        return {};
    }
    const double at = xAxis->pixelToCoord(pos.x());
    std::size_t nearest = 0;
    double best = INFINITY;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double gap = std::abs(static_cast<double>(points_[i].when.toSecsSinceEpoch()) - at);
        // Only the distance in time counts, not the height; of two equally near battles the
        // earlier in the list wins.
        if (gap < best) {
            best = gap;
            nearest = i;
        }
    }
    const Point& p = points_[nearest];
    return tr("%1\nmu %2, sigma %3\nrating %4")
        .arg(p.when.toString(QStringLiteral("yyyy-MM-dd hh:mm")))
        .arg(p.mu, 0, 'f', 2)
        .arg(p.sigma, 0, 'f', 2)
        .arg(p.mu - 3 * p.sigma, 0, 'f', 1);
}

void RatingChart::applyPalette() {
    Chart::applyPalette();
    const QColor line = colour(Tone::Plain);
    QColor band = line;
    band.setAlpha(60);
    mu_->setPen(QPen(line, 2));
    low_->setPen(QPen(band));
    high_->setPen(QPen(band));
    high_->setBrush(band);
}

} // namespace window
