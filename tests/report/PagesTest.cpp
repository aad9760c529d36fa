// The pages show what the viewer and the ladder show, as text only.
#include "battles/Formats.h"
#include "logreading/ParseLog.h"
#include "report/PageNames.h"
#include "report/RatingChart.h"
#include "report/Site.h"

#include <gtest/gtest.h>
#include <numeric>
#include <sstream>

namespace report {
namespace {

using battles::BattleSummary;

// Checks the HTML and SVG that the page functions return as strings, by searching the text instead
// of parsing it. Markup is planted in names, a map and titles, and must come out escaped: any of
// it that leaked would show up as a tag. ExpectSoundPage applies the rules common to whole pages,
// and each test then looks for its own content. Order is tested by comparing the positions at
// which pieces are found.
constexpr std::string_view kHostile = "<img src=x onerror=alert(1)>";

// Parses a sample battle and overwrites the second player's name and the map with markup;
// everything else stays as the log gave it. at(1) throws if the log yields fewer than two players.
BattleSummary Sample() {
    const auto result = logreading::ParseLogFile(std::string(SAMPLES_DIR) + "/2v2.log");
    BattleSummary s = battles::SummarizeBattle(result.record, result.error);
    s.players.at(1).name = std::string(kHostile);
    s.map = "</script><script>alert(2)</script>";
    return s;
}

// The search resumes one character after the last match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// The tags of `page` (from "<" to ">"), as they stand.
std::vector<std::string> Tags(const std::string& page) {
    std::vector<std::string> tags;
    for (auto at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        // The "+ 1" takes in the closing bracket: with "<" at 4 and ">" at 6, the tag is 3
        // characters long.
        tags.push_back(page.substr(at, page.find('>', at) - at + 1));
    }
    return tags;
}

// The common frame of every page: valid HTML5's head, the policy, and
// headers with scopes.
void ExpectSoundPage(const std::string& page) {
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << page.substr(0, 80);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                        "'none'; script-src 'self' file:; style-src 'self' file:; img-src 'self'"),
              std::string::npos);
    EXPECT_EQ(Count(page, "<title>"), 1U);
    for (const std::string& tag : Tags(page)) {
        // The space after "<th" keeps "<thead>" out of this check.
        if (tag.starts_with("<th ") || tag == "<th>") {
            EXPECT_TRUE(tag.find(" scope=\"col\"") != std::string::npos ||
                        tag.find(" scope=\"row\"") != std::string::npos)
                << tag;
        }
        // A name or map that was not escaped would appear here as a tag of its own.
        EXPECT_FALSE(tag.starts_with("<img") || tag == "<script>") << tag;
        // Finds event attributes such as " onerror=". It looks at the whole tag, so an attribute
        // value with a word that begins with "on" after a space fails as well.
        EXPECT_EQ(tag.find(" on"), std::string::npos) << tag;
    }
    // Together with the ban on a bare "<script>" above, this leaves a single script tag, and one
    // that carries attributes.
    EXPECT_EQ(Count(page, "<script"), 1U);
}

TEST(PagesTest, BattlePageShowsTheHeaderAndEachPlayersUnitsWithTotals) {
    const BattleSummary battle = Sample();
    // An empty result means the player has no page, so the name must stand without a link. The end
    // of the test relies on this for "Magnus".
    const PlayerNameOf siteName = [](const battles::PlayerSummary& p) {
        return p.name == "Magnus" ? std::string() : battles::TextFromLog(p.name);
    };
    PageNamer namer;
    // Goes through one PageNamer, which gives the same file name each time a name is asked for.
    // The test can therefore work out the expected links after the page is built.
    const PageOf page = [&](std::string_view name) { return namer.name(name, name); };
    const std::string html = BattlePage("Clan", battle, siteName, page);
    ExpectSoundPage(html);
    EXPECT_NE(html.find("&lt;/script&gt;&lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);

    // The header's captions, in the viewer's order.
    std::size_t at = 0;
    // Each search begins where the previous caption was found, so a caption out of order fails
    // just as a missing one does.
    for (const char* label :
         {"Province", "Game Style", "Host", "Attackers", "Defenders", "Winner", "Season", "Date",
          "Time", "Game Lasted", "Att. Florins", "Def. Florins", "Difficulty", "Unit Size",
          "Time Limit", "Fatique", "Morale", "Lmt. Ammo", "Rstr. Cam."}) {
        const std::string cell = std::string("<th scope=\"row\">") + label + "</th>";
        const auto found = html.find(cell, at);
        // Has to stop the test, because the position found is where the next search starts.
        ASSERT_NE(found, std::string::npos) << label;
        at = found;
    }
    EXPECT_NE(html.find("<th scope=\"row\">Season</th><td>" +
                        std::string(battles::ConditionOf(battle, battles::Condition::Season)) +
                        "</td>"),
              std::string::npos);

    // A unit table per player, with 13 rows of measures and the totals.
    EXPECT_EQ(Count(html, "<table class=\"units\""), battle.players.size());
    // The ids count from 1, so players.at(0) belongs to "units-1".
    const battles::PlayerSummary& first = battle.players.at(0);
    const std::int64_t men =
        std::accumulate(first.units.begin(), first.units.end(), std::int64_t{0},
                        [](std::int64_t n, const auto& u) { return n + u.men; });
    // Cuts out the first player's part, from its id up to that of the second, so that figures from
    // other players cannot satisfy the checks below.
    const auto table = html.substr(html.find("id=\"units-1\""),
                                   html.find("id=\"units-2\"") - html.find("id=\"units-1\""));
    EXPECT_EQ(Count(table, "<tr"), 14U);
    // The row's end is part of the text searched for, which ties the sum to the last cell of a
    // row.
    EXPECT_NE(table.find("<td class=\"total\">" + std::to_string(men) + "</td></tr>"),
              std::string::npos);
    EXPECT_NE(table.find("Men Routed</th>"), std::string::npos);
    // The figure is optional and is compared only if the battle has one.
    if (first.menRouted) {
        // Starts at the caption, so an equal total in an earlier row does not count.
        const auto routed = table.substr(table.find("Men Routed</th>"));
        EXPECT_NE(routed.find("<td class=\"total\">" + std::to_string(*first.menRouted) + "</td>"),
                  std::string::npos);
    }
    // Linked where the player has a page, plain where not.
    EXPECT_NE(html.find("<a href=\"../players/" + page(kHostile) + "\">"), std::string::npos);
    EXPECT_EQ(html.find("players/" + page("Magnus")), std::string::npos);
}

TEST(PagesTest, IndexListsTheLadderInOrderAndTheBattlesNewestFirst) {
    std::vector<LadderLine> ladder(2);
    ladder[0] = {1, "Alice", 12.5, 30, 5.8, 4, 3, 1, battles::BattleDateTime{2003, 2, 1}};
    ladder[1] = {2, std::string(kHostile), 1.25, 20, 6.25, 4, 1, 3, std::nullopt};
    // The older battle is given first, so the page can show the newer one on top only by ordering
    // them itself.
    std::vector<BattleLine> battleLines(2);
    battleLines[0].page = "old.html";
    battleLines[0].date = battles::BattleDateTime{2003, 1, 1, 10, 0, 0};
    battleLines[0].attackers = {"Alice"};
    battleLines[0].defenders = {std::string(kHostile)};
    battleLines[1].page = "new.html";
    battleLines[1].date = battles::BattleDateTime{2003, 2, 1, 10, 0, 0};
    PageNamer namer;
    const std::string html = IndexPage("A <clan>", ladder, battleLines, [&](std::string_view name) {
        return namer.name(name, name);
    });
    ExpectSoundPage(html);
    EXPECT_NE(html.find("<title>A &lt;clan&gt;</title>"), std::string::npos);
    EXPECT_LT(html.find(">Alice</a>"), html.find(">&lt;img src=x onerror=alert(1)&gt;</a>"));
    EXPECT_LT(html.find("battles/new.html"), html.find("battles/old.html"));
    // The attribute carries the figure with six decimals, while the cell shows it with one.
    EXPECT_NE(html.find("<td class=\"num\" data-v=\"12.500000\">12.5</td>"), std::string::npos);
    // Alice's 3 out of 4, as a percentage.
    EXPECT_NE(html.find("<td class=\"num\">75.0</td>"), std::string::npos);
}

// Each point is a time in seconds, mu and sigma. The band spans three sigma either way: 25 ± 25
// gives 50 and 0, 28 ± 21 gives 49 and 7, and 27 ± 18 gives 45 and 9.
TEST(PagesTest, RatingChartDrawsTheBandAroundMu) {
    const RatingPoint points[] = {{0, 25, 25.0 / 3}, {86400, 28, 7}, {3 * 86400, 27, 6}};
    const std::string svg = RatingChartSvg(points, "Rating of <b>");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(svg.find("<title id=\"rating-chart-title\">Rating of &lt;b&gt;</title>"),
              std::string::npos);
    const std::string marker = "class=\"chart-band\" points=\"";
    const auto from = svg.find(marker);
    ASSERT_NE(from, std::string::npos);
    // Takes the text between the marker and the next quote. The corners in it are separated by
    // spaces and read "x,y".
    std::istringstream list(svg.substr(from + marker.size(),
                                       svg.find('"', from + marker.size()) - from - marker.size()));
    std::vector<std::pair<double, double>> corners;
    std::string corner;
    while (list >> corner) {
        const auto comma = corner.find(',');
        corners.emplace_back(std::stod(corner.substr(0, comma)),
                             std::stod(corner.substr(comma + 1)));
    }
    // Three points give three corners on the upper edge and three on the lower. The test stops
    // here on any other number, since the indexes below need all six.
    ASSERT_EQ(corners.size(), 6U);
    // Time runs left to right over the plot, and back along the lower edge.
    EXPECT_LT(corners[0].first, corners[1].first);
    EXPECT_LT(corners[1].first, corners[2].first);
    // The outline turns at the last point, so its upper and lower corners share one x.
    EXPECT_EQ(corners[2].first, corners[3].first);
    // The upper edge (mu + 3 sigma) stands above (smaller y) the lower one.
    for (std::size_t i = 0; i < 3; ++i) {
        // The lower edge runs backwards, so corner i stands over corner 5 - i: 0 over 5, 1 over 4
        // and 2 over 3.
        EXPECT_LT(corners[i].second, corners[5 - i].second) << i;
    }
    EXPECT_NE(svg.find("class=\"chart-mu\""), std::string::npos);
    EXPECT_NE(svg.find(">1970-01-01</text>"), std::string::npos);
    // The last point lies 3 * 86400 seconds, or three days, after 1970-01-01.
    EXPECT_NE(svg.find(">1970-01-04</text>"), std::string::npos);
}

} // namespace
} // namespace report
