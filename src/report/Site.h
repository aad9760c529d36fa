// A clan's static website from its battles: index.html (the ladder and every
// battle once), a page per player (his rating over time, history,
// opponents, partners and units) and a page per battle (the header and
// each player's line and unit table), with one style sheet and one small
// script. The pages need no server and load nothing from elsewhere; every
// text from a log is escaped on its way out.
//
// The pages are made from plain rows (below) that a caller fills from the
// ladder, and from the battles' own summaries; SiteWriter puts them in a
// folder that appears only when whole.
#pragma once

#include "PageNames.h"
#include "SiteFolder.h"
#include "battles/BattleSummary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// Texts below are UTF-8 unless a comment says they are a log's bytes.

// One battle as the index and the player pages list it.
struct BattleLine {
    std::string page; // its file name in battles/
    std::optional<battles::BattleDateTime> date;
    std::string map;
    std::string type;
    std::string style;
    std::vector<std::string> attackers; // players' names on the site
    std::vector<std::string> defenders;
    std::string winner; // the "Victory for::" text
    std::optional<std::int64_t> lastedSeconds;
};

// One player's row of the ladder.
struct LadderLine {
    std::size_t rank = 0; // from 1
    std::string player;
    double rating = 0; // mu - 3 sigma
    double mu = 0;
    double sigma = 0;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::optional<battles::BattleDateTime> last;
};

// One battle of a player's history.
struct HistoryLine {
    std::size_t battle = 0; // its place in the site's battles
    std::string side;       // his stance, as the log writes it
    bool won = false;
    std::vector<std::string> partners;
    std::vector<std::string> opponents;
    // His rating after the battle.
    double mu = 0;
    double sigma = 0;
};

// His battles with or against one other player.
struct VersusLine {
    std::string player;
    std::int64_t battles = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
};

// His units of one type, over all his battles.
struct UnitLine {
    std::string unit;
    std::int64_t fielded = 0;
    std::int64_t kills = 0;
    std::int64_t losses = 0;
    std::int64_t cost = 0;
};

struct PlayerPageData {
    LadderLine line;
    std::int64_t kills = 0;
    std::int64_t deaths = 0;
    std::vector<HistoryLine> history; // oldest first
    std::vector<VersusLine> opponents;
    std::vector<VersusLine> partners;
    std::vector<UnitLine> units;
    // His rating before his first battle, the chart's start.
    double startMu = 25;
    double startSigma = 25.0 / 3;
};

// The site's name for a player in a battle (his log name, folded), or
// empty when he has no page.
using PlayerNameOf = std::function<std::string(const battles::PlayerSummary& player)>;

// The pages as text, for SiteWriter and for tests. `title` is the site's;
// `battles` are the site's battles oldest first, as rated (the index lists
// them newest first); `playerPage(name)` gives the file name in players/ of
// a player's page.
using PageOf = std::function<std::string(std::string_view name)>;

std::string IndexPage(std::string_view title, std::span<const LadderLine> ladder,
                      std::span<const BattleLine> battles, const PageOf& playerPage);
std::string PlayerPage(std::string_view title, const PlayerPageData& player,
                       std::span<const BattleLine> battles, const PageOf& playerPage);
std::string BattlePage(std::string_view title, const battles::BattleSummary& battle,
                       const PlayerNameOf& siteName, const PageOf& playerPage);

// The site's style sheet and script.
std::string_view StyleSheet();
std::string_view Script();

// The file name in battles/ of a battle: its date, map and a hash of what
// tells it from every other battle (its header and its players' names,
// sides and figures, as the log wrote them), so that it stays the same in
// every run.
std::string BattleKey(const battles::BattleSummary& battle);

// Writes a site into a SiteFolder: the style sheet and script at once, then
// pages as they are given, and the whole in place at finish().
class SiteWriter {
public:
    // Throws SiteError (refused() when `folder` is not ours to replace).
    SiteWriter(std::string folder, std::string title);

    // File names of pages, the same for the same name in every run. A
    // battle's is asked for once, by the NameHash of its BattleKey, and its
    // date and map (UTF-8).
    const std::string& playerPage(std::string_view name);
    std::string battlePage(std::uint64_t key, const std::optional<battles::BattleDateTime>& date,
                           std::string_view map);

    // Throw SiteError. `page` is the battle's battlePage.
    void writeBattle(std::string_view page, const battles::BattleSummary& battle,
                     const PlayerNameOf& siteName);
    void writePlayer(const PlayerPageData& player, std::span<const BattleLine> battles);
    void writeIndex(std::span<const LadderLine> ladder, std::span<const BattleLine> battles);
    void finish();

    std::uint64_t bytesWritten() const { return folder_.bytesWritten(); }

private:
    std::string title_;
    SiteFolder folder_;
    PageNamer players_;
    PageNamer battles_;
    PageOf pageOf_;
};

} // namespace report
