// battlelog report --html: the clan's website, written from the ladder and
// the battles' summaries.
//
// Two runs of the index: the first with the players' figures only, enough
// for the ladder; the second with every unit, writing each battle's page as
// its summary comes and letting it go, so that memory stays that of the
// ladder however many units the logs hold.
#include "CommandSupport.h"
#include "Commands.h"
#include "battles/BattleIndex.h"
#include "battles/Formats.h"
#include "ladder/Ladder.h"
#include "platform/Memory.h"
#include "report/PageNames.h"
#include "report/Site.h"
#include "text/Escapes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cli {
namespace {

using battles::BattleSummary;

constexpr const char* kUsage =
    "Usage: battlelog report --html FOLDER [OPTION]... PATH...\n"
    "Write a clan's website from the logs given (files, or folders of *.log\n"
    "files): the ladder and every battle once on index.html, a page for each\n"
    "player (his rating over time, battles, opponents, partners and units) and\n"
    "a page for each battle (its header, and each player's line and units).\n"
    "The pages are static HTML that opens from disk or from any web host, and\n"
    "loads nothing from elsewhere.\n"
    "\n"
    "  --html FOLDER    write the site into FOLDER (index.html, players/,\n"
    "                   battles/, style.css, site.js). A FOLDER that exists\n"
    "                   must be empty or a site written by report; it is\n"
    "                   replaced only once the new site is whole.\n"
    "\n"
    "Options:\n"
    "  -r, --recursive  also take the logs of the folders' subfolders\n"
    "  --names FILE     lines 'OLD NAME = NAME' (UTF-8, '#' comments): OLD NAME\n"
    "                   counts as NAME everywhere\n"
    "  --title TEXT     the site's title (default \"Clan ladder\")\n"
    "  --no-cache       read every log; leave the cache alone\n"
    "  -h, --help       show this help and exit\n"
    "  --               end of options: every later argument is a PATH\n"
    "\n"
    "Battles count as for 'battlelog ladder': valid logs with a date, human\n"
    "players only on both sides and a winner; the copies of one battle that\n"
    "each player's game wrote count once. Page names come from the players'\n"
    "and battles' names and stay the same from run to run.\n"
    "\n"
    "Exit status: 0 when every log was valid and the site was written, 1 when a\n"
    "log was invalid or could not be read, a PATH gave no log or the site could\n"
    "not be written, 2 for a usage error, a names file that does not parse, or\n"
    "a FOLDER that is not a site of report's.\n";

constexpr const char* kDefaultTitle = "Clan ladder";

struct Options {
    LogOptions logs;
    std::string folder;
    std::string title = kDefaultTitle;
};

// A player's units over his battles, by type.
using UnitTally = std::map<std::string, report::UnitLine>;

void Tally(UnitTally& tally, const battles::PlayerSummary& player) {
    for (const auto& u : player.units) {
        std::string type = battles::TextFromLog(u.type);
        report::UnitLine& row = tally[type];
        if (row.unit.empty()) {
            row.unit = std::move(type);
        }
        ++row.fielded;
        row.kills += u.kills;
        row.losses += u.losses;
        row.cost += u.cost;
    }
}

// A player's page as it is written, from his ladder record (taken), less
// his units.
report::PlayerPageData PageOf(ladder::PlayerRecord&& p) {
    report::PlayerPageData page;
    report::LadderLine& line = page.line;
    line.rank = p.rank;
    line.player = p.name;
    line.rating = p.rating.value();
    line.mu = p.rating.mu;
    line.sigma = p.rating.sigma;
    line.battles = p.battles;
    line.wins = p.wins;
    line.losses = p.losses;
    line.last = p.last;
    page.kills = p.kills;
    page.deaths = p.deaths;
    page.startMu = ladder::kStartMu;
    page.startSigma = ladder::kStartSigma;
    page.history.reserve(p.history.size());
    for (auto& h : p.history) {
        page.history.push_back({h.battle, std::move(h.side), h.won, std::move(h.partners),
                                std::move(h.opponents), h.after.mu, h.after.sigma});
    }
    p.history = {};
    for (const auto& [from, to] :
         {std::pair{&p.opponents, &page.opponents}, std::pair{&p.partners, &page.partners}}) {
        for (auto& e : *from) {
            to->push_back({std::move(e.player), e.battles, e.wins, e.losses});
        }
    }
    return page;
}

// A player's partners and opponents in each of his battles, and his
// battles with and against each player, made from the battles' sides just
// before his page is written: the ladder keeps none of them, since in a
// battle of thousands of players each meets all the others.
void AddMeetings(report::PlayerPageData& page, std::span<const report::BattleLine> battles) {
    std::unordered_map<std::string_view, report::VersusLine> met[2]; // opponents, partners
    for (report::HistoryLine& h : page.history) {
        const report::BattleLine& b = battles[h.battle];
        const bool attacker = h.side == "Attacker";
        const std::vector<std::string>& own = attacker ? b.attackers : b.defenders;
        const std::vector<std::string>& other = attacker ? b.defenders : b.attackers;
        h.partners.clear();
        h.partners.reserve(own.empty() ? 0 : own.size() - 1);
        for (const std::string& name : own) {
            if (name != page.line.player) {
                h.partners.push_back(name);
            }
        }
        h.opponents = other;
        for (int partner = 0; partner < 2; ++partner) {
            for (const std::string& name : partner == 1 ? h.partners : h.opponents) {
                report::VersusLine& line = met[partner][name];
                if (line.player.empty()) {
                    line.player = name;
                }
                ++line.battles;
                (h.won ? line.wins : line.losses) += 1;
            }
        }
    }
    for (int partner = 0; partner < 2; ++partner) {
        std::vector<report::VersusLine>& lines = partner == 1 ? page.partners : page.opponents;
        lines.clear();
        lines.reserve(met[partner].size());
        for (auto& [name, line] : met[partner]) {
            lines.push_back(std::move(line));
        }
        // Most battles first, then by name.
        std::sort(lines.begin(), lines.end(),
                  [](const report::VersusLine& a, const report::VersusLine& b) {
                      return a.battles != b.battles ? a.battles > b.battles : a.player < b.player;
                  });
    }
}

// The site's names of a battle's players, in section order: its attackers'
// and defenders' names on the site (folded, UTF-8) matched to the players
// by stance.
std::vector<std::string> SiteNames(const BattleSummary& battle, const report::BattleLine& line,
                                   const ladder::NameMap& names) {
    std::vector<std::string> out;
    out.reserve(battle.players.size());
    std::size_t a = 0;
    std::size_t d = 0;
    for (const auto& p : battle.players) {
        if (p.stance == "Attacker" && a < line.attackers.size()) {
            out.push_back(line.attackers[a++]);
        } else if (p.stance == "Defender" && d < line.defenders.size()) {
            out.push_back(line.defenders[d++]);
        } else {
            out.push_back(battles::TextFromLog(names.foldLogName(p.name)));
        }
    }
    return out;
}

int Report(const CommandIo& io, const Options& o) {
    const ladder::NameMap& names = o.logs.names;
    try {
        report::SiteWriter site(o.folder, o.title);

        // The ladder, from the players' figures, each log folded in as it
        // comes; of each counted log only the hash of its key is kept
        // besides, to tell in the second run whether it changed. The
        // histories are kept without their partners and opponents, and no
        // player's encounters: AddMeetings makes them a page at a time.
        ladder::LadderOptions kept;
        kept.withEncounters = false;
        kept.withHistoryNames = false;
        ladder::LadderBuilder builder(names, kept);
        std::vector<std::uint64_t> keyOf; // of each log, 0 for one that does not count
        battles::IndexOptions figures;
        figures.withPlayers = false;
        figures.playerFigures = true;
        LogReading first(io, o.logs, figures);
        first.takeHere();
        bool allValid = first.run(o.logs.paths, [&](std::vector<BattleSummary>&& batch) {
            for (const auto& s : batch) {
                builder.add(s);
                keyOf.push_back(ladder::IsCounted(s) ? report::NameHash(report::BattleKey(s)) : 0);
            }
        });
        // What the index's threads freed is scattered through their heaps.
        platform::ReturnFreeMemory();

        // What the pages need of the ladder and of the battles' first run:
        // the rest is let go before the second.
        std::vector<report::BattleLine> lines;
        std::vector<std::uint64_t> keys; // of each battle's copy that counts
        std::unordered_map<std::string, std::size_t> battleOfFile;
        std::vector<report::PlayerPageData> players;
        {
            ladder::Ladder table = std::move(builder).finish();
            ReportDisagreements(io, table.disagreements);
            lines.resize(table.battles.size());
            keys.resize(table.battles.size());
            for (std::size_t i = 0; i < table.battles.size(); ++i) {
                ladder::LadderBattle& rated = table.battles[i];
                report::BattleLine& line = lines[i];
                keys[i] = keyOf[rated.first];
                line.page = site.battlePage(keys[i], rated.date, rated.map);
                line.date = rated.date;
                line.map = std::move(rated.map);
                line.type = std::move(rated.type);
                line.style = std::move(rated.style);
                line.attackers = std::move(rated.attackers);
                line.defenders = std::move(rated.defenders);
                line.winner = rated.attackersWon ? "ATTACKERS" : "DEFENDERS";
                line.lastedSeconds = rated.lastedSeconds;
                battleOfFile.emplace(std::move(rated.file), i);
            }
            keyOf = {};
            table.battles = {};
            players.reserve(table.players.size());
            for (ladder::PlayerRecord& p : table.players) {
                players.push_back(PageOf(std::move(p)));
            }
        }
        platform::ReturnFreeMemory();

        // Each battle's page, from its summary with every unit, and each
        // player's units.
        std::unordered_map<std::string, UnitTally> units;
        std::vector<bool> written(lines.size(), false);
        std::optional<report::SiteError> failure;
        battles::IndexOptions whole;
        whole.withPlayers = true;
        whole.playerFigures = true;
        LogReading second(io, o.logs, whole);
        allValid &= second.run(
            o.logs.paths,
            [&](std::vector<BattleSummary>&& batch) {
                for (const auto& s : batch) {
                    const auto found = battleOfFile.find(s.file);
                    if (failure) {
                        second.stop(); // the site is not written: no more pages
                        return;
                    }
                    if (found == battleOfFile.end() || written[found->second] ||
                        report::NameHash(report::BattleKey(s)) != keys[found->second]) {
                        continue; // not a copy that counts, or changed since the first run
                    }
                    const std::size_t i = found->second;
                    const std::vector<std::string> siteNames = SiteNames(s, lines[i], names);
                    try {
                        site.writeBattle(lines[i].page, s, [&](const battles::PlayerSummary& p) {
                            return siteNames[static_cast<std::size_t>(&p - s.players.data())];
                        });
                    } catch (const report::SiteError& e) {
                        failure = e;
                    }
                    written[i] = true;
                    for (std::size_t p = 0; p < s.players.size(); ++p) {
                        Tally(units[siteNames[p]], s.players[p]);
                    }
                }
            },
            {}, Told::Nothing, "Writing pages");
        if (failure) {
            throw *failure;
        }
        // A log that changed or went between the two runs would leave a
        // page out and a link dead: the site is not put in place.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!written[i]) {
                throw report::SiteError(o.folder +
                                            ": logs changed while the site was written (battles/" +
                                            lines[i].page + "); not replaced, try again",
                                        false);
            }
        }

        std::vector<report::LadderLine> ladderLines;
        ladderLines.reserve(players.size());
        for (report::PlayerPageData& page : players) {
            if (const auto found = units.find(page.line.player); found != units.end()) {
                for (auto& [type, row] : found->second) {
                    page.units.push_back(std::move(row));
                }
                units.erase(found);
            }
            // Most fielded first, then by name (the tally's order).
            std::stable_sort(page.units.begin(), page.units.end(),
                             [](const report::UnitLine& a, const report::UnitLine& b) {
                                 return a.fielded > b.fielded;
                             });
            AddMeetings(page, lines);
            site.writePlayer(page, lines);
            ladderLines.push_back(std::move(page.line));
            page = {};
        }
        site.writeIndex(ladderLines, lines);
        site.finish();
        return allValid ? 0 : 1;
    } catch (const report::SiteError& e) {
        io.say("battlelog report: " + text::Visible(e.what()) + "\n");
        return e.refused() ? 2 : 1;
    }
}

} // namespace

int RunReport(const CommandIo& io, std::span<const std::string_view> args) {
    Options o;
    CommandLine line{"report", kUsage, {}, PathsOf(o.logs), [&] {
                         if (o.folder.empty()) {
                             throw UsageError{"--html FOLDER is needed"};
                         }
                         NeedPaths(o.logs);
                     }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(TextOption("--html", o.folder, "a folder"));
    line.options.push_back({"--title", {}, true, [&](std::string_view title) { o.title = title; }});
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Report(io, o);
}

} // namespace cli
