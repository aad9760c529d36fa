// A player's rating over time as an inline SVG picture: his mu after each
// battle, the band from mu - 3 sigma to mu + 3 sigma around it, and the
// band's lower edge, mu - 3 sigma, which is the rating the ladder ranks by.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace report {

struct RatingPoint {
    std::int64_t when = 0; // seconds since 1970-01-01 (the battle's date taken as UTC)
    double mu = 0;
    double sigma = 0;
};

// The <svg> element for `points` (oldest first), titled `title` (UTF-8,
// escaped here). Time runs left to right; a single point, or points at one
// time, stand in the middle. Styled by the site's classes (chart-*), so that
// it follows the page's light or dark colours.
std::string RatingChartSvg(std::span<const RatingPoint> points, std::string_view title);

} // namespace report
