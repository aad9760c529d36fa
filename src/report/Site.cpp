/*
 * Builds the HTML text of the index, player and battle pages by appending to one growing string,
 * and hands finished pages to a folder writer. The three page functions share a small builder that
 * escapes text as it goes in, while the helpers above them turn dates, lengths and optional
 * numbers into short strings. SiteWriter gives out file names and passes its own name lookup into
 * the page functions, so that links and written files agree. Its constructor puts down the shared
 * files and subfolders first, pages may follow, and finish() comes last.
 */
#include "Site.h"

#include "Html.h"
#include "RatingChart.h"
#include "battles/Formats.h"
#include "text/Escapes.h"

#include <algorithm>
#include <cstdio>

namespace report {
namespace {

using battles::BattleDateTime;
using battles::BattleSummary;
using battles::PlayerSummary;
using battles::UnitSummary;

// Forbids inline scripts, inline event handlers and inline styles, and any
// load from elsewhere: only the site's own style sheet and script run. A
// page opened from disk has no origin of its own for 'self' to match in
// every browser, hence "file:" beside it (a page from a web host can never
// load a file: address).
constexpr std::string_view kPolicy =
    "default-src 'none'; script-src 'self' file:; style-src 'self' file:; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

// Pads to at least two digits: 7 gives "07", while 123 stays whole. The buffer holds any 32-bit
// int with its sign.
std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Year first and zeros in front, so these texts sort as the dates do. 48 bytes hold even three
// ints of full length and the dashes.
std::string DayText(const BattleDateTime& d) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// Each part has two digits, so that dateCell can cut the seconds off by keeping the first five
// characters.
std::string ClockText(const BattleDateTime& d) {
    return TwoDigits(d.hour) + ":" + TwoDigits(d.minute) + ":" + TwoDigits(d.second);
}

// "2003-01-23T17:49:45", which orders as the dates do.
std::string IsoText(const BattleDateTime& d) {
    return DayText(d) + "T" + ClockText(d);
}

// Hours are neither padded nor wrapped at a day. 3725 seconds give 3725 / 3600 = 1, 3725 / 60 % 60
// = 2 and 3725 % 60 = 5, so "1:02:05".
std::string LastedText(std::int64_t seconds) {
    return std::to_string(seconds / 3600) + ":" + TwoDigits(static_cast<int>(seconds / 60 % 60)) +
           ":" + TwoDigits(static_cast<int>(seconds % 60));
}

// A missing number becomes empty text, which keeps it apart from a real zero, "0".
std::string Number(std::optional<std::int64_t> n) {
    return n ? std::to_string(*n) : std::string();
}

// Computes in double, since integer division would drop the fraction: 1 of 4 hands 25.0 to
// Decimal. With a whole of zero there is no share to show, so the text is empty and nothing is
// divided.
std::string Percent(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? Decimal(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1)
                     : std::string();
}

// Seconds since 1970 of a date taken as UTC.
std::int64_t Seconds(const BattleDateTime& d) {
    // PlayedAtSeconds takes a whole summary, so the date travels in one that is otherwise left at
    // its defaults.
    BattleSummary s;
    s.date = d;
    return battles::PlayedAtSeconds(s);
}

// Collects one page's markup in order. The constructor writes everything up to <main>, the chained
// calls append the body, and take() closes the page. Nothing checks that tags match: whoever opens
// one through raw() must close it. Choose the method by the text's kind: raw() for finished
// markup, text() for UTF-8, log() for a log's bytes.
class Page {
public:
    // `root` leads from the page to the site's top folder ("" or "../").
    Page(std::string_view title, std::string_view siteTitle, std::string_view root) : root_(root) {
        // Room for 16 KiB up front saves the first few regrowths; a longer page still grows as
        // needed.
        out_.reserve(1 << 14);
        out_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<meta http-equiv=\"Content-Security-Policy\" content=\"";
        // The policy must stand before the style sheet and script tags, because a policy in a meta
        // element does not cover what precedes it.
        out_ += kPolicy;
        out_ += "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
                "<meta name=\"generator\" content=\"battlelog report\">\n<title>";
        // The index passes an empty title and shows the site's title alone. Other pages put their
        // own title and a dash before it.
        if (!title.empty()) {
            text::AppendHtml(out_, title);
            out_ += " \xE2\x80\x94 "; // an em dash
        }
        text::AppendHtml(out_, siteTitle);
        out_ += "</title>\n<link rel=\"stylesheet\" href=\"";
        out_ += root_;
        out_ += "style.css\">\n<script src=\"";
        out_ += root_;
        // With defer the script runs after the page is parsed, so the tables below already exist
        // by then.
        out_ += "site.js\" defer></script>\n</head>\n<body>\n<header><nav><a href=\"";
        out_ += root_;
        out_ += "index.html\">";
        text::AppendHtml(out_, siteTitle);
        out_ += "</a></nav></header>\n<main>\n";
    }

    // Call it once and last: it moves the text out and leaves the builder without a page. The
    // explicit move is needed because a returned member, unlike a local variable, would be copied.
    std::string take() {
        out_ += "</main>\n</body>\n</html>\n";
        return std::move(out_);
    }

    // Appends without escaping, so it takes markup, or numbers and dates formatted here, but not
    // names or other text from a log.
    Page& raw(std::string_view markup) {
        out_ += markup;
        return *this;
    }
    Page& text(std::string_view utf8) {
        // The method's own name does not get in the way here: a name before :: is looked up among
        // namespaces and types, not functions.
        text::AppendHtml(out_, utf8);
        return *this;
    }
    // For bytes as the log holds them. Text already turned into UTF-8 belongs in text() instead.
    Page& log(std::string_view bytes) {
        AppendLogHtml(out_, bytes);
        return *this;
    }
    // <a href="ROOT + folder + file">text</a>, or the text alone without a file.
    Page& link(std::string_view folder, std::string_view file, std::string_view utf8) {
        // A player without a page has an empty file name; his name is then still shown, just not
        // linked.
        if (file.empty()) {
            return text(utf8);
        }
        out_ += "<a href=\"";
        out_ += root_;
        out_ += folder;
        // The file name goes into a quoted attribute, so it is escaped too. The root and folder
        // are fixed texts from this code and go in as they are.
        text::AppendHtml(out_, file);
        out_ += "\">";
        text::AppendHtml(out_, utf8);
        out_ += "</a>";
        return *this;
    }
    Page& playerLink(const PageOf& playerPage, std::string_view name) {
        return link("players/", playerPage(name), name);
    }
    // Writes the names in the given order with commas between them; an empty list leaves the cell
    // empty.
    Page& players(const PageOf& playerPage, std::span<const std::string> names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                raw(", ");
            }
            playerLink(playerPage, names[i]);
        }
        return *this;
    }
    // <th scope="col"> headings of a table; a title beginning with "#" is a
    // number column (right-aligned, sorted as numbers).
    Page& headings(std::initializer_list<std::string_view> titles) {
        // Writes the heading row alone. The caller opens <tbody> afterwards, and tableEnd() closes
        // it.
        out_ += "<thead><tr>";
        for (std::string_view t : titles) {
            // The mark is cut off before the title is shown: "#Win %" becomes a number column
            // headed "Win %".
            const bool number = t.starts_with('#');
            out_ += number ? "<th scope=\"col\" class=\"num\">" : "<th scope=\"col\">";
            text(number ? t.substr(1) : t);
            out_ += "</th>";
        }
        out_ += "</tr></thead>\n";
        return *this;
    }
    // The value is not escaped; callers pass digits or the result of Percent, which may be empty.
    Page& numberCell(std::string_view value) {
        out_ += "<td class=\"num\">";
        out_ += value;
        out_ += "</td>";
        return *this;
    }
    Page& numberCell(std::int64_t value) { return numberCell(std::to_string(value)); }
    // A date cell that sorts by the full date and time.
    Page& dateCell(const std::optional<BattleDateTime>& date, std::string_view page) {
        // A battle without a date keeps its link, under a fixed text, and has an empty sort value.
        if (!date) {
            out_ += "<td class=\"date\" data-v=\"\">";
            link("battles/", page, "(no date)");
        } else {
            // The sort value keeps the seconds that the visible text drops: 17:49:45 is shown as
            // 17:49, yet two battles within one minute still sort in order.
            out_ += "<td class=\"date\" data-v=\"" + IsoText(*date) + "\">";
            link("battles/", page, DayText(*date) + " " + ClockText(*date).substr(0, 5));
        }
        out_ += "</td>";
        return *this;
    }
    // Begins a table that needs headings(), an opening <tbody>, the rows and then tableEnd(), in
    // that order. The id goes in unescaped and must be unique on its page; an empty caption is
    // left out.
    Page& tableStart(std::string_view id, std::string_view caption, bool find) {
        out_ += "<div class=\"scroll\"><table id=\"";
        out_ += id;
        out_ += find ? "\" class=\"sortable\" data-find>\n" : "\" class=\"sortable\">\n";
        if (!caption.empty()) {
            out_ += "<caption>";
            text(caption);
            out_ += "</caption>\n";
        }
        return *this;
    }
    Page& tableEnd() {
        out_ += "</tbody></table></div>\n";
        return *this;
    }
    // One term and its value, to be placed inside a <dl> that the caller opens and closes.
    Page& figure(std::string_view term, std::string_view value) {
        out_ += "<div><dt>";
        text(term);
        out_ += "</dt><dd>";
        text(value);
        out_ += "</dd></div>";
        return *this;
    }

private:
    // A view, not a copy: the text behind it must outlive the page. The callers pass string
    // literals, which do.
    std::string_view root_;
    std::string out_;
};

// The cells must keep the order of the headings that IndexPage gives the battles table, as nothing
// else ties them together.
void BattleRow(Page& page, const BattleLine& b, const PageOf& playerPage) {
    page.raw("<tr>").dateCell(b.date, b.page);
    page.raw("<td>").text(b.map).raw("</td><td>").text(b.type).raw("</td><td>").text(b.style);
    page.raw("</td><td>").players(playerPage, b.attackers).raw("</td><td>");
    page.players(playerPage, b.defenders).raw("</td><td>").text(b.winner).raw("</td>");
    if (b.lastedSeconds) {
        // The sort value is the plain count of seconds, since as text "10:00:00" would come before
        // "2:00:00".
        page.raw("<td class=\"num\" data-v=\"" + std::to_string(*b.lastedSeconds) + "\">")
            .raw(LastedText(*b.lastedSeconds))
            .raw("</td>");
    } else {
        // An unknown length gets -1, below any real one, so that it still has a number to sort by.
        page.raw("<td class=\"num\" data-v=\"-1\"></td>");
    }
    page.raw("</tr>\n");
}

// Serves both opponents and partners on a player's page, so the two calls must give different ids.
// Rows stay in the caller's order.
void VersusTable(Page& page, std::string_view id, std::string_view caption,
                 std::span<const VersusLine> rows, const PageOf& playerPage) {
    page.tableStart(id, caption, false)
        .headings({"Player", "#Battles", "#Wins", "#Losses", "#Win %"});
    page.raw("<tbody>\n");
    for (const auto& r : rows) {
        page.raw("<tr><th scope=\"row\">").playerLink(playerPage, r.player).raw("</th>");
        page.numberCell(r.battles).numberCell(r.wins).numberCell(r.losses);
        page.numberCell(Percent(r.wins, r.battles)).raw("</tr>\n");
    }
    page.tableEnd();
}

// The caption line of a player in a battle, as the viewer writes it:
// "Attacker Bob (Rank 3)  WON the game with 12 kills, 0 captures and 5 deaths!"
void PlayerLine(Page& page, const BattleSummary& battle, const PlayerSummary& p,
                std::string_view siteName, const PageOf& playerPage) {
    // The result is not stored with the player; it follows from his stance and the side the battle
    // names as victor.
    const bool won = battles::StanceWon(p.stance, battle.victoryFor);
    page.raw("<p class=\"line\">").log(p.stance).raw(" ");
    if (!siteName.empty()) {
        // The page is found by the site's name for him, but the link shows the name as this
        // battle's log has it, turned into UTF-8 because link() expects that.
        page.link("players/", playerPage(siteName), battles::TextFromLog(p.name));
    } else {
        page.log(p.name);
    }
    page.raw(" (Rank ").raw(Number(p.generalsRank)).raw(") ");
    page.raw(won ? "<span class=\"won\">WON</span>" : "<span class=\"lost\">LOST</span>");
    page.raw(" the game with ").raw(Number(p.enemyKilled)).raw(" kills, ");
    // The deaths in the sentence are menKilled, his own men lost, while the kills before them are
    // enemyKilled.
    page.raw(Number(p.enemyCaptured)).raw(" captures and ").raw(Number(p.menKilled));
    page.raw(" deaths!</p>\n");
}

// The unit table as the viewer shows it: a column per unit and one of
// totals, a row per measure.
void UnitTable(Page& page, const PlayerSummary& p, std::size_t number) {
    // The number, counted from 1 over the battle's players, keeps the table ids apart on one page.
    // Each row below must write a label, one cell per unit and a total cell, or the columns slip.
    page.raw("<div class=\"scroll\"><table class=\"units\" id=\"units-" + std::to_string(number) +
             "\">\n<caption>Units of ")
        .log(p.name)
        .raw("</caption>\n<thead><tr><th scope=\"col\">Unit</th>");
    // Units are headed by their place, but a leader or general takes a title instead of his
    // number: a general in second place gives 1, General, 3. Being King is tested first and wins
    // over being a general.
    for (std::size_t c = 1; c <= p.units.size(); ++c) {
        const UnitSummary& u = p.units[c - 1];
        page.raw("<th scope=\"col\">")
            .raw(u.factionLeader ? "King"
                 : u.general     ? "General"
                                 : std::to_string(c))
            .raw("</th>");
    }
    page.raw("<th scope=\"col\" class=\"total\">Total</th></tr></thead>\n<tbody>\n");
    // For a row of log texts. A total has no meaning here, but its empty cell is still written to
    // fill the column.
    const auto textRow = [&](std::string_view label, auto field) {
        page.raw("<tr><th scope=\"row\">").raw(label).raw("</th>");
        for (const auto& u : p.units) {
            page.raw("<td>").log(field(u)).raw("</td>");
        }
        page.raw("<td class=\"total\"></td></tr>\n");
    };
    // Describes one row by pointers to members, so that a single function can draw all the
    // measures. playerTotal is read only when summed is false and must not be null then; summed
    // rows leave it null.
    struct NumberRow {
        std::string_view label;
        std::string_view rowClass;
        std::int32_t UnitSummary::*field;
        bool summed;
        std::optional<std::int64_t> PlayerSummary::*playerTotal;
    };
    const auto numberRow = [&](const NumberRow& row) {
        page.raw("<tr");
        if (!row.rowClass.empty()) {
            page.raw(" class=\"").raw(row.rowClass).raw("\"");
        }
        page.raw("><th scope=\"row\">").raw(row.label).raw("</th>");
        // Adding in 64 bits avoids signed overflow on the way. The total then keeps the low 32
        // bits, so 2147483647 + 1 is shown as -2147483648.
        std::int64_t sum = 0;
        for (const auto& u : p.units) {
            page.raw("<td>").raw(std::to_string(u.*row.field)).raw("</td>");
            sum += u.*row.field;
        }
        // The sums are 32-bit, as the viewer's; two rows show the player's
        // own totals instead.
        const std::string total =
            row.summed ? std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(sum)))
                       : Number(p.*row.playerTotal);
        page.raw("<td class=\"total\">").raw(total).raw("</td></tr>\n");
    };
    // The stated return type hands over a view into the unit, which lives in p.units and so
    // outlasts the call.
    textRow("Type", [](const UnitSummary& u) -> std::string_view { return u.type; });
    const auto numberText = [](std::int32_t UnitSummary::*field) {
        return [field](const UnitSummary& u) { return std::to_string(u.*field); };
    };
    // These describe quality rather than amounts, so they are not added up and do not go through
    // numberRow.
    for (const auto& [label, field] :
         {std::pair{"Valor", &UnitSummary::valor}, std::pair{"Weapon", &UnitSummary::weapon},
          std::pair{"Armor", &UnitSummary::armour}}) {
        page.raw("<tr><th scope=\"row\">").raw(label).raw("</th>");
        for (const auto& u : p.units) {
            page.raw("<td>").raw(numberText(field)(u)).raw("</td>");
        }
        page.raw("<td class=\"total\"></td></tr>\n");
    }
    // The rows appear in this order. Men Routed and Men Captured take the player's own totals,
    // which may be missing and then leave the total cell empty.
    for (const NumberRow& row : {
             NumberRow{"Army Size", "", &UnitSummary::men, true, nullptr},
             NumberRow{"Army Cost", "", &UnitSummary::cost, true, nullptr},
             NumberRow{"Total Kills", "kills", &UnitSummary::kills, true, nullptr},
             NumberRow{"Total Losses", "losses", &UnitSummary::losses, true, nullptr},
             NumberRow{"Friendly Kills", "", &UnitSummary::friendlyKills, true, nullptr},
             NumberRow{"Men Routed", "", &UnitSummary::routed, false, &PlayerSummary::menRouted},
             NumberRow{"Men Killed", "", &UnitSummary::killed, true, nullptr},
             NumberRow{"Men Captured", "", &UnitSummary::captured, false,
                       &PlayerSummary::menCaptured},
             NumberRow{"Men Remaining", "", &UnitSummary::remaining, true, nullptr},
         }) {
        numberRow(row);
    }
    page.raw("</tbody></table></div>\n");
}

} // namespace

// Expects the ladder already in rank order, as its rows are written as given. The battles come
// oldest first and are turned round below.
std::string IndexPage(std::string_view title, std::span<const LadderLine> ladder,
                      std::span<const BattleLine> battleLines, const PageOf& playerPage) {
    Page page("", title, "");
    page.raw("<h1>").text(title).raw("</h1>\n<p class=\"summary\">");
    page.raw(std::to_string(ladder.size())).raw(ladder.size() == 1 ? " player, " : " players, ");
    page.raw(std::to_string(battleLines.size()))
        .raw(battleLines.size() == 1 ? " battle" : " battles");
    // Both stay empty until a dated battle is met, and are set together, so testing first is
    // enough before reading last. Undated battles are counted in the summary but do not affect the
    // range.
    std::optional<BattleDateTime> first;
    std::optional<BattleDateTime> last;
    for (const auto& b : battleLines) {
        if (b.date) {
            first = first ? std::min(*first, *b.date) : *b.date;
            last = last ? std::max(*last, *b.date) : *b.date;
        }
    }
    if (first) {
        page.raw(", from ").raw(DayText(*first)).raw(" to ").raw(DayText(*last));
    }
    page.raw(".</p>\n<h2 id=\"ladder-heading\">Ladder</h2>\n");
    // The escaped bytes are a minus sign in UTF-8. The space after them matters: a hex digit
    // directly behind \x92 would be read as part of the escape.
    page.tableStart("ladder", "Ranked by rating (mu \xE2\x88\x92 3 sigma), highest first", true);
    page.headings(
        {"#Rank", "Player", "#Rating", "#Battles", "#Wins", "#Losses", "#Win %", "Last battle"});
    page.raw("<tbody>\n");
    for (const auto& row : ladder) {
        page.raw("<tr>").numberCell(static_cast<std::int64_t>(row.rank));
        page.raw("<th scope=\"row\">").playerLink(playerPage, row.player).raw("</th>");
        // Sorts by a finer value than it shows, so that players whose ratings look equal once
        // rounded still fall in the right order.
        page.raw("<td class=\"num\" data-v=\"" + Decimal(row.rating, 6) + "\">")
            .raw(Decimal(row.rating, 1))
            .raw("</td>");
        page.numberCell(row.battles).numberCell(row.wins).numberCell(row.losses);
        page.numberCell(Percent(row.wins, row.battles));
        // Needs no separate sort value, because the day text itself orders by date. It is empty
        // for a player without a last date.
        page.raw("<td class=\"date\">").raw(row.last ? DayText(*row.last) : "").raw("</td></tr>\n");
    }
    page.tableEnd();
    page.raw("<h2 id=\"battles-heading\">Battles</h2>\n");
    page.tableStart("battles", "Every battle once, newest first", true);
    page.headings({"Date", "Map", "Type", "Style", "Attackers", "Defenders", "Winner", "#Lasted"});
    page.raw("<tbody>\n");
    for (auto b = battleLines.rbegin(); b != battleLines.rend(); ++b) {
        BattleRow(page, *b, playerPage);
    }
    page.tableEnd();
    return page.take();
}

// The history refers to battles by their index in battleLines, so the caller must pass the same
// list, in the same order, that the indices were made for.
std::string PlayerPage(std::string_view title, const PlayerPageData& player,
                       std::span<const BattleLine> battleLines, const PageOf& playerPage) {
    const LadderLine& line = player.line;
    Page page(line.player, title, "../");
    page.raw("<h1>").text(line.player).raw("</h1>\n<dl class=\"figures\">");
    page.figure("Rank", std::to_string(line.rank));
    page.figure("Rating", Decimal(line.rating, 1));
    page.figure("mu", Decimal(line.mu, 2));
    page.figure("sigma", Decimal(line.sigma, 2));
    page.figure("Battles", std::to_string(line.battles));
    page.figure("Wins", std::to_string(line.wins));
    page.figure("Losses", std::to_string(line.losses));
    page.figure("Win %", Percent(line.wins, line.battles));
    page.figure("Kills", std::to_string(player.kills));
    page.figure("Deaths", std::to_string(player.deaths));
    page.raw("</dl>\n<h2 id=\"rating-heading\">Rating</h2>\n<figure id=\"rating-chart\">");
    // Gathers the chart's points from the history, oldest first. An undated battle takes the time
    // of the point before it, or 0 when it is the first, so that it does not step back in time.
    std::vector<RatingPoint> points;
    points.reserve(player.history.size() + 1);
    for (const auto& h : player.history) {
        const BattleLine& b = battleLines[h.battle];
        const std::int64_t when =
            b.date ? Seconds(*b.date) : (points.empty() ? 0 : points.back().when);
        // The starting rating is put at the first battle's time, so three battles give four
        // points, the first two at one moment. An empty history gives no points at all.
        if (points.empty()) {
            points.push_back({when, player.startMu, player.startSigma});
        }
        points.push_back({when, h.mu, h.sigma});
    }
    // The title is passed unescaped because the chart escapes it; the result is markup already and
    // goes in raw.
    page.raw(RatingChartSvg(points, "Rating of " + line.player + " over time"));
    page.raw("<figcaption>mu after each battle (solid line), the band from mu \xE2\x88\x92 3 "
             "sigma to mu + 3 sigma, and the rating, mu \xE2\x88\x92 3 sigma (dashed "
             "line).</figcaption></figure>\n");

    page.raw("<h2 id=\"history-heading\">History</h2>\n");
    page.tableStart("history", "His battles, newest first", true);
    page.headings({"Date", "Map", "Side", "Result", "Partners", "Opponents", "#Rating"});
    page.raw("<tbody>\n");
    for (auto h = player.history.rbegin(); h != player.history.rend(); ++h) {
        const BattleLine& b = battleLines[h->battle];
        page.raw("<tr>").dateCell(b.date, b.page).raw("<td>").text(b.map).raw("</td><td>");
        page.text(h->side).raw("</td>");
        page.raw(h->won ? "<td class=\"won\">won</td>" : "<td class=\"lost\">lost</td>");
        page.raw("<td>").players(playerPage, h->partners).raw("</td><td>");
        page.players(playerPage, h->opponents).raw("</td>");
        // The rating he held after that battle, worked out from the history line: mu 28 and sigma
        // 5 give 28 - 15 = 13.
        page.raw("<td class=\"num\">").raw(Decimal(h->mu - 3 * h->sigma, 1)).raw("</td></tr>\n");
    }
    page.tableEnd();
    page.raw("<h2 id=\"opponents-heading\">Opponents</h2>\n");
    VersusTable(page, "opponents", "His wins and losses when facing each player", player.opponents,
                playerPage);
    page.raw("<h2 id=\"partners-heading\">Partners</h2>\n");
    VersusTable(page, "partners", "His wins and losses when siding with each player",
                player.partners, playerPage);
    page.raw("<h2 id=\"units-heading\">Units</h2>\n");
    page.tableStart("units", "The units he fielded, by type", false);
    page.headings({"Unit", "#Fielded", "#Kills", "#Losses", "#Cost"});
    page.raw("<tbody>\n");
    for (const auto& u : player.units) {
        page.raw("<tr><th scope=\"row\">").text(u.unit).raw("</th>");
        page.numberCell(u.fielded).numberCell(u.kills).numberCell(u.losses).numberCell(u.cost);
        page.raw("</tr>\n");
    }
    page.tableEnd();
    return page.take();
}

// The battle's texts are a log's bytes, unlike the UTF-8 rows of the other two pages, so they go
// through log(), logText or TextFromLog before they reach the page.
std::string BattlePage(std::string_view title, const BattleSummary& battle,
                       const PlayerNameOf& siteName, const PageOf& playerPage) {
    // Converted once, since the page title and the heading both take UTF-8; the type beside it
    // stays in bytes and goes through log().
    const std::string map = battles::TextFromLog(battle.map);
    std::string heading = map;
    if (battle.date) {
        heading += ", " + DayText(*battle.date);
    }
    Page page(heading, title, "../");
    page.raw("<h1>").text(map).raw("</h1>\n<p class=\"summary\">").log(battle.type);
    if (battle.date) {
        page.raw(", ").raw(DayText(*battle.date)).raw(" ").raw(ClockText(*battle.date));
    }
    page.raw("</p>\n");

    // The names of the players of one stance, linked to their pages.
    const auto side = [&](std::string_view stance) {
        std::string out;
        bool firstName = true;
        for (const auto& p : battle.players) {
            // Compares the stance exactly. A player with some other stance is in neither row of
            // the table, but still has his own section below.
            if (p.stance != stance) {
                continue;
            }
            if (!firstName) {
                out += ", ";
            }
            firstName = false;
            // An empty function may be passed when no player has a page; calling it would throw,
            // hence the test.
            const std::string name = siteName ? siteName(p) : std::string();
            if (name.empty()) {
                AppendLogHtml(out, p.name);
            } else {
                // Built by hand instead of with link(), because the result must be a string for
                // row() and the shown name is a log's bytes. The "../" repeats the root given to
                // the page above.
                out += "<a href=\"../players/";
                text::AppendHtml(out, playerPage(name));
                out += "\">";
                AppendLogHtml(out, p.name);
                out += "</a>";
            }
        }
        return out;
    };
    // Label and value go in as markup, so a value from the log must be escaped before it gets
    // here, as side, logText and c do.
    const auto row = [&](std::string_view label, std::string_view valueMarkup,
                         std::string_view rowClass = {}) {
        page.raw(rowClass.empty() ? "<tr>" : "<tr class=\"" + std::string(rowClass) + "\">");
        page.raw("<th scope=\"row\">").raw(label).raw("</th><td>").raw(valueMarkup);
        page.raw("</td></tr>\n");
    };
    const auto logText = [](std::string_view bytes) {
        std::string out;
        AppendLogHtml(out, bytes);
        return out;
    };
    const auto c = [&](battles::Condition condition) {
        return logText(battles::ConditionOf(battle, condition));
    };
    // The same rows are written for every battle; a value that is missing leaves its cell empty.
    page.raw("<div class=\"scroll\"><table class=\"detail\" id=\"detail\">\n<caption>");
    page.log(battle.type).raw("</caption>\n<tbody>\n");
    row("Province", logText(battle.map));
    row("Game Style", logText(battle.style));
    row("Host", logText(battle.host));
    row("Attackers", side("Attacker"), "att");
    row("Defenders", side("Defender"), "def");
    row("Winner", "<strong>" + logText(battle.victoryFor) + "</strong>");
    row("Season", c(battles::Condition::Season));
    row("Date", battle.date ? DayText(*battle.date) : std::string());
    row("Time", battle.date ? ClockText(*battle.date) : std::string());
    row("Game Lasted", battle.lastedSeconds ? LastedText(*battle.lastedSeconds) : std::string());
    row("Att. Florins", Number(battle.attackersFlorins));
    row("Def. Florins", Number(battle.defendersFlorins));
    row("Difficulty", c(battles::Condition::Difficulty));
    row("Unit Size", c(battles::Condition::UnitSize));
    row("Time Limit", c(battles::Condition::TimeLimit));
    row("Fatique", c(battles::Condition::Fatigue));
    row("Morale", c(battles::Condition::Morale));
    row("Lmt. Ammo", c(battles::Condition::LimitedAmmo));
    row("Rstr. Cam.", c(battles::Condition::RestrictedCamera));
    page.raw("</tbody></table></div>\n");
    // Unlike the rows of the table, this paragraph is left out altogether when the log gives no
    // such text.
    if (const auto ended = battles::ConditionOf(battle, battles::Condition::TerminatedHow);
        !ended.empty()) {
        page.raw("<p class=\"ended\">").log(ended).raw("</p>\n");
    }
    for (std::size_t i = 0; i < battle.players.size(); ++i) {
        const PlayerSummary& p = battle.players[i];
        const std::string name = siteName ? siteName(p) : std::string();
        // The section's label must match the id of the heading on the next line; both count from
        // 1, as the unit table's id does.
        page.raw("<section aria-labelledby=\"player-" + std::to_string(i + 1) + "\">");
        page.raw("<h2 id=\"player-" + std::to_string(i + 1) + "\">").log(p.name).raw("</h2>\n");
        PlayerLine(page, battle, p, name, playerPage);
        UnitTable(page, p, i + 1);
        page.raw("</section>\n");
    }
    return page.take();
}

// Returns the joined text itself, which the caller hashes for battlePage. Adding, dropping or
// reordering a field changes the keys, and so the names made from them between runs.
std::string BattleKey(const BattleSummary& b) {
    std::string key;
    const auto add = [&](std::string_view text) {
        // The length before each text keeps field borders clear: "ab" and "c" give "2:ab1:c", but
        // "a" and "bc" give "1:a2:bc". A missing number gives "0:", a zero "1:0".
        key += std::to_string(text.size());
        key += ':';
        key += text;
    };
    add(b.date ? IsoText(*b.date) : std::string());
    add(b.map);
    add(b.type);
    add(b.style);
    add(b.host);
    add(b.victoryFor);
    add(Number(b.lastedSeconds));
    // Players are added in the battle's own order, so the same players listed in another order
    // make another key.
    for (const auto& p : b.players) {
        add(p.name);
        add(p.stance);
        add(std::to_string(p.unitCount));
        add(Number(p.enemyKilled));
        add(Number(p.menKilled));
    }
    return key;
}

// The lookup in pageOf_ holds this object's address, so the writer must stay where it was made: a
// copy's lookup would still ask the first one. It returns a string of its own, not the reference
// that playerPage gives.
SiteWriter::SiteWriter(std::string folder, std::string title)
    : title_(std::move(title)), folder_(std::move(folder)),
      pageOf_([this](std::string_view name) -> std::string { return playerPage(name); }) {
    folder_.write("style.css", StyleSheet());
    folder_.write("site.js", Script());
    // Both folders are made before any page is written into them, and exist even if no page
    // follows.
    folder_.makeFolder("players");
    folder_.makeFolder("battles");
}

// The name serves both as the key and as the text to make a file name from, whereas a battle has a
// separate key for that.
const std::string& SiteWriter::playerPage(std::string_view name) {
    return players_.name(name, name);
}

// Gives a text such as "2003-01-23-1749 Kyoto", or "undated Kyoto" without a date. The clock has
// no colons, which some file systems refuse. Battles of the same minute and map share this text,
// and the key is there to tell them apart. Keep the result, as the list rows and writeBattle both
// need it.
std::string SiteWriter::battlePage(std::uint64_t key,
                                   const std::optional<battles::BattleDateTime>& date,
                                   std::string_view map) {
    std::string text = date ? DayText(*date) + "-" + TwoDigits(date->hour) + TwoDigits(date->minute)
                            : std::string("undated");
    text += " ";
    text += map;
    return battles_.once(key, text);
}

// The page must be the name that battlePage gave for this battle and that its BattleLine carries,
// or the links to it lead nowhere.
void SiteWriter::writeBattle(std::string_view page, const BattleSummary& battle,
                             const PlayerNameOf& siteName) {
    const std::string file = "battles/" + std::string(page);
    folder_.write(file, BattlePage(title_, battle, siteName, pageOf_));
}

void SiteWriter::writePlayer(const PlayerPageData& player, std::span<const BattleLine> battles) {
    // Asks for the name in the same way as the links do, so the file lands where they point.
    const std::string file = "players/" + playerPage(player.line.player);
    folder_.write(file, PlayerPage(title_, player, battles, pageOf_));
}

// Shares pageOf_ with the other pages, so a player's link here and in a battle lead to the same
// file.
void SiteWriter::writeIndex(std::span<const LadderLine> ladder,
                            std::span<const BattleLine> battles) {
    folder_.write("index.html", IndexPage(title_, ladder, battles, pageOf_));
}

// To be called after the last page: until then the site is not in its place.
void SiteWriter::finish() {
    folder_.finish();
}

} // namespace report
