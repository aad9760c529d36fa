/*
 * Draws a rating history as SVG text: a band of three sigmas around mu, a line along its lower
 * edge, a line for mu, and a labelled grid. The value range is settled first and widened to whole
 * grid steps, because the vertical positions are scaled by it. Points must come in order of time,
 * since the first and last set the ends of the time axis. Without points only the title and a grid
 * from 0 to 50 are drawn.
 */
#include "RatingChart.h"

#include "Html.h"
#include "text/Escapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace report {
namespace {

// The margins leave a plot of 584 by 218. The viewBox text below repeats 640 and 260, so it must
// change along with these.
constexpr double kWidth = 640;
constexpr double kHeight = 260;
constexpr double kLeft = 44;
constexpr double kRight = 12;
constexpr double kTop = 12;
constexpr double kBottom = 30;

// "2003-01-23" of seconds since 1970 (UTC), without the C library's time
// zone or range limits.
std::string DayText(std::int64_t seconds) {
    // Rounds down before 1970 too: second -1 gives day -1, which is 1969-12-31, where plain
    // division would give day 0.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // From days since 1970 to the civil date (proleptic Gregorian).
    days += 719468;
    // An era is 400 years, or 146097 days. Years are counted from 1 March, so that a leap day
    // comes last.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For 1970-01-01, `doy` is 306 and `mp` is 10, which gives day
    // 1, month 1, and the year is raised by one.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return text;
}

// A step for about `wanted` grid lines over `span`: 1, 2 or 5 times a power
// of ten.
double NiceStep(double span, int wanted) {
    // `span` must be above zero for the logarithm. A span of 20 with 5 wanted gives 4, so the step
    // is 5; a span of 43 gives 8.6, so it is 10.
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    return 10 * power;
}

} // namespace

std::string RatingChartSvg(std::span<const RatingPoint> points, std::string_view title) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const auto& p : points) {
        low = std::min(low, p.mu - 3 * p.sigma);
        high = std::max(high, p.mu + 3 * p.sigma);
    }
    // An infinite bound would leave no usable scale.
    if (points.empty() || !std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 50;
    }
    // Keeps the span above zero, for NiceStep and for the division in `y`.
    if (high - low < 1) {
        low -= 0.5;
        high += 0.5;
    }
    const double step = NiceStep(high - low, 5);
    // With bounds 3 and 46 the step is 10 and the range becomes 0 to 50.
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;

    const std::int64_t first = points.empty() ? 0 : points.front().when;
    const std::int64_t last = points.empty() ? 0 : points.back().when;
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const auto x = [&](std::int64_t when) {
        // A single time would divide by zero, so it goes to the middle of the plot.
        if (last <= first) {
            return kLeft + plotWidth / 2;
        }
        return kLeft +
               plotWidth * static_cast<double>(when - first) / static_cast<double>(last - first);
    };
    // SVG counts downwards, so `high` lies at the top margin.
    const auto y = [&](double value) { return kTop + plotHeight * (high - value) / (high - low); };
    const auto point = [&](std::string& out, double px, double py) {
        out += Decimal(px, 1);
        out += ',';
        out += Decimal(py, 1);
        out += ' ';
    };

    std::string svg;
    svg.reserve(1024 + points.size() * 40);
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 260\" role=\"img\" "
           "aria-labelledby=\"rating-chart-title\"><title id=\"rating-chart-title\">";
    text::AppendHtml(svg, title);
    svg += "</title>\n";
    // Grid lines and their values.
    for (double v = low; v <= high + step / 2; v += step) {
        const std::string py = Decimal(y(v), 1);
        svg += "<line class=\"chart-grid\" x1=\"" + Decimal(kLeft, 1) + "\" x2=\"" +
               Decimal(kWidth - kRight, 1) + "\" y1=\"" + py + "\" y2=\"" + py + "\"/>";
        // The span is at least 1, so the step is at least 0.2 and one decimal tells the labels
        // apart.
        svg += "<text class=\"chart-text\" x=\"" + Decimal(kLeft - 6, 1) + "\" y=\"" +
               Decimal(y(v) + 4, 1) + "\" text-anchor=\"end\">" + Decimal(v, step < 1 ? 1 : 0) +
               "</text>\n";
    }
    if (!points.empty()) {
        const std::string base = Decimal(kHeight - 10, 1);
        svg += "<text class=\"chart-text\" x=\"" + Decimal(kLeft, 1) + "\" y=\"" + base + "\">" +
               DayText(first) + "</text>";
        if (last > first) {
            svg += "<text class=\"chart-text\" x=\"" + Decimal(kWidth - kRight, 1) + "\" y=\"" +
                   base + "\" text-anchor=\"end\">" + DayText(last) + "</text>";
        }
        // The polygon below would have no width here, so a bar 12 wide is centred on the point.
        if (last <= first) {
            // All at one time: the band of the last as a bar.
            const auto& p = points.back();
            svg += "\n<rect class=\"chart-band\" x=\"" + Decimal(x(p.when) - 6, 1) + "\" y=\"" +
                   Decimal(y(p.mu + 3 * p.sigma), 1) + "\" width=\"12\" height=\"" +
                   Decimal(y(p.mu - 3 * p.sigma) - y(p.mu + 3 * p.sigma), 1) + "\"/>";
        }
        svg += "\n<polygon class=\"chart-band\" points=\"";
        for (const auto& p : points) {
            point(svg, x(p.when), y(p.mu + 3 * p.sigma));
        }
        // Going back along the lower edge closes the outline without crossing it.
        for (auto p = points.rbegin(); p != points.rend(); ++p) {
            point(svg, x(p->when), y(p->mu - 3 * p->sigma));
        }
        // Turns the space left by the last `point` into the closing quote. This needs at least one
        // point, or it would overwrite the opening quote.
        svg.back() = '"';
        svg += "/>\n<polyline class=\"chart-rating\" points=\"";
        for (const auto& p : points) {
            point(svg, x(p.when), y(p.mu - 3 * p.sigma));
        }
        svg.back() = '"';
        svg += "/>\n<polyline class=\"chart-mu\" points=\"";
        for (const auto& p : points) {
            point(svg, x(p.when), y(p.mu));
        }
        svg.back() = '"';
        svg += "/>\n";
        // Lines at a single time have no width to show, so a dot marks the last mu.
        if (points.size() == 1 || last <= first) {
            const auto& p = points.back();
            svg += "<circle class=\"chart-dot\" cx=\"" + Decimal(x(p.when), 1) + "\" cy=\"" +
                   Decimal(y(p.mu), 1) + "\" r=\"3\"/>\n";
        }
    }
    svg += "</svg>";
    return svg;
}

} // namespace report
