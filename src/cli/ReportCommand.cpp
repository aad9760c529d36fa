// battlelog report --html: the clan's website, written from the ladder and
// the battles' summaries.
//
// Two runs of the index: the first with the players' figures only, enough
// for the ladder; the second with every unit, writing each battle's page as
// its summary comes and letting it go, so that memory stays that of the
// ladder however many units the logs hold.
#include "Commands.h"
#include "battles/BattleIndex.h"
#include "battles/Formats.h"
#include "ladder/Ladder.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"
#include "report/PageNames.h"
#include "report/Site.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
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
    std::string folder;
    std::optional<std::string> namesFile;
    std::string title = kDefaultTitle;
    bool recursive = false;
    bool noCache = false;
    std::vector<std::string> paths;
    bool help = false;
};

class UsageError {
public:
    explicit UsageError(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

Options ParseOptions(std::span<const std::string_view> args) {
    Options o;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
            o.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const auto value = [&]() -> std::string_view {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= args.size()) {
                throw UsageError(std::string(name) + " wants a value");
            }
            return args[++i];
        };
        const auto flag = [&] {
            if (inlineValue) {
                throw UsageError(std::string(name) + " takes no value");
            }
        };
        if (name == "--help" || name == "-h") {
            flag();
            o.help = true;
        } else if (name == "--recursive" || name == "-r") {
            flag();
            o.recursive = true;
        } else if (name == "--no-cache") {
            flag();
            o.noCache = true;
        } else if (name == "--html") {
            o.folder = value();
            if (o.folder.empty()) {
                throw UsageError("--html wants a folder");
            }
        } else if (name == "--names") {
            o.namesFile = std::string(value());
        } else if (name == "--title") {
            o.title = value();
        } else {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (o.help) {
        return o;
    }
    if (o.folder.empty()) {
        throw UsageError("--html FOLDER is needed");
    }
    if (o.paths.empty()) {
        throw UsageError("no PATH given");
    }
    return o;
}

// "Reading logs: done/total" (or another step) on stderr, only when it is a
// terminal and the work takes more than a moment; gone again when done.
class Progress {
public:
    explicit Progress(const char* step)
        : step_(step), shown_(platform::IsTerminal(platform::StandardStream::Error)),
          start_(Clock::now()) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t done, std::size_t total) {
        if (!shown_ || done >= total) {
            return;
        }
        const auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(700) ||
            now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::fprintf(stderr, "\r%s: %zu/%zu", step_, done, total);
        std::fflush(stderr);
        written_ = true;
    }
    void clear() {
        if (written_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            written_ = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    const char* step_;
    bool shown_;
    bool written_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

// One run of the index over the paths; `take` gets each batch. With
// `report`, the failed logs, the paths that gave no log and the cache's
// notice go to stderr (the second run's would repeat the first's). False
// when a log or a path failed.
template <class Take, class Found>
bool Index(const Options& o, bool withUnits, bool report, const char* step, Take take,
           Found found) {
    battles::IndexOptions options;
    options.recursive = o.recursive;
    options.useCache = !o.noCache;
    options.withPlayers = withUnits;
    options.playerFigures = true;
    battles::BattleIndex index(options);
    Progress progress(step);
    std::string failures;
    bool allValid = true;
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<BattleSummary>&& batch) {
        for (const auto& summary : batch) {
            if (!summary.valid) {
                allValid = false;
                failures += "battlelog: " + summary.file + ": " + summary.error + "\n";
            }
        }
        take(std::move(batch));
    };
    callbacks.progress = [&](std::size_t done, std::size_t total) {
        if (done == 0) {
            found(total);
        }
        progress.update(done, total);
    };
    const battles::IndexOutcome outcome = index.run(o.paths, std::move(callbacks));
    progress.clear();
    if (!outcome.problems.empty()) {
        allValid = false;
    }
    if (report) {
        if (!outcome.cacheNotice.empty()) {
            std::fprintf(stderr, "battlelog: %s\n", outcome.cacheNotice.c_str());
        }
        for (const auto& problem : outcome.problems) {
            std::fprintf(stderr, "battlelog: %s: %s\n", problem.path.c_str(),
                         problem.message.c_str());
        }
        std::fputs(failures.c_str(), stderr);
    }
    return allValid;
}

void ReportDisagreements(const ladder::Ladder& table) {
    for (const auto& d : table.disagreements) {
        std::string files;
        for (const auto& file : d.files) {
            files += files.empty() ? "" : ", ";
            files += battles::FileNameText(file);
        }
        std::string fields;
        for (const auto& field : d.fields) {
            fields += fields.empty() ? "" : ", ";
            fields += field;
        }
        std::fprintf(stderr, "battlelog: copies of one battle differ in %s: %s\n", fields.c_str(),
                     files.c_str());
    }
}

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

// A player's page as it is written, from his ladder record, less his units.
report::PlayerPageData PageOf(const ladder::PlayerRecord& p) {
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
    for (const auto& h : p.history) {
        page.history.push_back(
            {h.battle, h.side, h.won, h.partners, h.opponents, h.after.mu, h.after.sigma});
    }
    for (const auto& [from, to] :
         {std::pair{&p.opponents, &page.opponents}, std::pair{&p.partners, &page.partners}}) {
        for (const auto& e : *from) {
            to->push_back({e.player, e.battles, e.wins, e.losses});
        }
    }
    return page;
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

int Run(const Options& o) {
    ladder::NameMap names;
    if (o.namesFile) {
        try {
            names = ladder::NameMap::Read(*o.namesFile);
        } catch (const ladder::NamesError& e) {
            std::fprintf(stderr, "battlelog report: %s\n", e.what());
            return 2;
        }
    }
    try {
        report::SiteWriter site(o.folder, o.title);

        // The ladder, from the players' figures of the logs that count.
        // A deque: no copy of them all when it grows, and no room kept for
        // the logs that do not count.
        std::deque<BattleSummary> logs;
        bool allValid = Index(
            o, false, true, "Reading logs",
            [&](std::vector<BattleSummary>&& batch) {
                for (auto& s : batch) {
                    // Only what the ladder reads is kept: tens of thousands
                    // of these are held at once.
                    if (ladder::IsCounted(s)) {
                        s.error = {};
                        s.attackers = {};
                        s.defenders = {};
                        logs.push_back(std::move(s));
                    }
                }
            },
            [](std::size_t) {});
        // What the index's threads freed is scattered through their heaps.
        platform::ReturnFreeMemory();

        // What the pages need of the ladder and of the battles' first run:
        // the rest is let go before the second.
        std::vector<report::BattleLine> lines;
        std::vector<std::uint64_t> keys; // of each battle's copy that counts
        std::unordered_map<std::string, std::size_t> battleOfFile;
        std::vector<report::PlayerPageData> players;
        {
            std::vector<const BattleSummary*> counted;
            counted.reserve(logs.size());
            for (const BattleSummary& s : logs) {
                counted.push_back(&s);
            }
            const ladder::Ladder table = ladder::BuildLadder(counted, names);
            ReportDisagreements(table);
            lines.resize(table.battles.size());
            keys.resize(table.battles.size());
            for (std::size_t i = 0; i < table.battles.size(); ++i) {
                const ladder::LadderBattle& rated = table.battles[i];
                const BattleSummary& s = logs[rated.first];
                report::BattleLine& line = lines[i];
                line.page = site.battlePage(s);
                line.date = rated.date;
                line.map = battles::TextFromLog(s.map);
                line.type = battles::TextFromLog(s.type);
                line.style = battles::TextFromLog(s.style);
                line.attackers = rated.attackers;
                line.defenders = rated.defenders;
                line.winner = battles::TextFromLog(s.victoryFor);
                line.lastedSeconds = s.lastedSeconds;
                keys[i] = report::NameHash(report::BattleKey(s));
                battleOfFile.emplace(s.file, i);
            }
            counted = {};
            logs = {};
            players.reserve(table.players.size());
            for (const ladder::PlayerRecord& p : table.players) {
                players.push_back(PageOf(p));
            }
        }
        platform::ReturnFreeMemory();

        // Each battle's page, from its summary with every unit, and each
        // player's units.
        std::unordered_map<std::string, UnitTally> units;
        std::vector<bool> written(lines.size(), false);
        std::optional<report::SiteError> failure;
        allValid &= Index(
            o, true, false, "Writing pages",
            [&](std::vector<BattleSummary>&& batch) {
                for (const auto& s : batch) {
                    const auto found = battleOfFile.find(s.file);
                    if (failure || found == battleOfFile.end() || written[found->second] ||
                        report::NameHash(report::BattleKey(s)) != keys[found->second]) {
                        continue; // not a copy that counts, or changed since the first run
                    }
                    const std::size_t i = found->second;
                    const std::vector<std::string> siteNames = SiteNames(s, lines[i], names);
                    try {
                        site.writeBattle(s, [&](const battles::PlayerSummary& p) {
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
            [](std::size_t) {});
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
            site.writePlayer(page, lines);
            ladderLines.push_back(std::move(page.line));
            page = {};
        }
        site.writeIndex(ladderLines, lines);
        site.finish();
        return allValid ? 0 : 1;
    } catch (const report::SiteError& e) {
        std::fprintf(stderr, "battlelog report: %s\n", e.what());
        return e.refused() ? 2 : 1;
    }
}

} // namespace

int RunReport(std::span<const std::string_view> args) {
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "battlelog report: %s\nTry 'battlelog report --help'.\n",
                     e.what().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return Run(options);
}

} // namespace cli
