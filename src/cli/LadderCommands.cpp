// battlelog ladder, player and balance: the clan's ladder over many logs,
// one player's record, and fair sides for tonight.
#include "CommandSupport.h"
#include "Commands.h"
#include "OutputBuffer.h"
#include "battles/BattleIndex.h"
#include "battles/Formats.h"
#include "ladder/Ladder.h"
#include "text/Escapes.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cli {
namespace {

using battles::BattleSummary;

// The keys, formats and exit statuses named here are typed in by hand. The key list repeats the
// CSV header and the JSON keys written by Ladder below, in the same order, so a key added or
// renamed there has to be changed here too.
constexpr const char* kLadderUsage =
    "Usage: battlelog ladder [OPTION]... PATH...\n"
    "The clan's ladder over the logs given (files, or folders of *.log files):\n"
    "one row per player, best first, rated by the Weng-Lin Bayesian\n"
    "approximation (Plackett-Luce model).\n"
    "\n"
    "Only battles between human players count: valid logs with a date, both\n"
    "sides with a player and a winner. Each battle counts once, however many of\n"
    "its players' games wrote a copy of it: copies agree on map, battle type,\n"
    "game style, host, winner, game time and each player's name, stance, units,\n"
    "enemy killed and men killed, and lie at most 14 hours apart. The first copy\n"
    "by folder, then name, counts. Battles are rated oldest first; a rating is\n"
    "mu - 3 sigma, from mu 25 and sigma 25/3 for a new player.\n"
    "\n"
    "Options:\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "                         (UTF-8; # starts a comment line)\n"
    "  --since DATE           rate only battles on or after DATE (YYYY-MM-DD)\n"
    "  --until DATE           rate only battles on or before DATE (YYYY-MM-DD)\n"
    "  --format FORMAT        table (default), csv or json (JSON Lines)\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "CSV and JSON keys: rank, player, rating, mu, sigma, battles, wins, losses,\n"
    "last (the date of his last battle). Copies that differ in other figures are\n"
    "named on stderr, once for each battle.\n"
    "\n"
    "Exit status: 0 when every log was valid, 1 when a log was invalid or could\n"
    "not be read or a PATH gave no log, 2 for a usage error or a names file that\n"
    "does not parse.\n";

// The JSON keys described here are the ones Player writes, nested lists included. csv is not
// offered because RunPlayer calls FormatOption with false.
constexpr const char* kPlayerUsage =
    "Usage: battlelog player NAME [OPTION]... PATH...\n"
    "One player's record in the ladder of the logs given (see 'battlelog ladder\n"
    "--help' for which battles count): his rank and rating, his battles, whom he\n"
    "beat and lost to, with whom he won, and the units he fielded.\n"
    "\n"
    "Options:\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "  --format FORMAT        table (default) or json (one object)\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "JSON keys: player, rank, rating, mu, sigma, battles, wins, losses, kills,\n"
    "deaths; history (oldest first: date, file, map, side, won, partners,\n"
    "opponents, rating after it); opponents and partners (player, battles, and\n"
    "his wins and losses facing or beside that player); units (unit, fielded,\n"
    "kills, losses, cost).\n"
    "\n"
    "Exit status: 0 when every log was valid, 1 when NAME is in no counted\n"
    "battle (the nearest names are suggested), a log was invalid or could not be\n"
    "read or a PATH gave no log, 2 for a usage error or a names file that does\n"
    "not parse.\n";

// The limit of 16 names is plain text here, while the check in RunBalance and its message take it
// from ladder::kMostBalanceNames. A change of that constant does not reach this text.
constexpr const char* kBalanceUsage =
    "Usage: battlelog balance -p NAME -p NAME... [OPTION]... PATH...\n"
    "The fairest split of the players named into two sides whose sizes differ by\n"
    "at most one, by their ratings in the ladder of the logs given, with each\n"
    "side's chance to win: Phi((mu_A - mu_B) / sqrt(2 beta^2 + sigma_A^2 +\n"
    "sigma_B^2)). A name the ladder does not know plays at a new player's rating.\n"
    "\n"
    "Options:\n"
    "  -p, --player NAME      a player to place (two to 16 of them)\n"
    "  --all                  every split, fairest first\n"
    "  -r, --recursive        also take the logs of the folders' subfolders\n"
    "  --names FILE           take the names of FILE's lines OLD NAME = NAME as NAME\n"
    "  --format FORMAT        table (default) or json (JSON Lines: {\"sides\":\n"
    "                         [[names], [names]], \"chance\": [p_A, p_B]})\n"
    "  --no-cache             read every log; leave the cache alone\n"
    "  -h, --help             show this help and exit\n"
    "  --                     end of options: every later argument is a PATH\n"
    "\n"
    "Exit status: 0 when every log was valid, 1 when a log was invalid or could\n"
    "not be read or a PATH gave no log, 2 for a usage error (fewer than two or\n"
    "more than 16 names, or one given twice) or a names file that does not parse.\n";

// Summaries as the index gave them, in batches (never moved: a vector
// grown one by one would hold them twice at once), and all of them in
// order.
struct Logs {
    std::vector<std::vector<BattleSummary>> batches;
    // Does not own what it points at. Besides the summaries in `batches` it may hold addresses
    // from elsewhere: Player adds its cached summaries, which must then live as long as this list
    // is used.
    std::vector<const BattleSummary*> all;

    void take(std::vector<BattleSummary>&& batch) {
        batches.push_back(std::move(batch));
        for (const auto& summary : batches.back()) {
            // These addresses stay good while `batches` grows: the outer vector moves its inner
            // vectors, and a moved vector keeps its elements where they are. They would break if a
            // stored batch were itself resized, and a copy of Logs would still point into the one
            // it was copied from.
            all.push_back(&summary);
        }
    }
};

// The ladder of the logs of `o`, from the players' figures, each log folded
// in as it comes (while the index reads on); the messages go to err.
// `allValid` is false when a log or a path failed.
ladder::Ladder ReadLadder(const CommandIo& io, const LogOptions& o, ladder::LadderOptions options,
                          bool& allValid) {
    battles::IndexOptions index;
    // The ladder asks for the players' figures without their full rows. Player, which needs the
    // units, sets withPlayers in a second pass over one man's battles only.
    index.withPlayers = false;
    index.playerFigures = true;
    LogReading reading(io, o, index);
    reading.takeHere();
    ladder::LadderBuilder builder(o.names, std::move(options));
    // The callback runs on this thread, so the builder needs no lock. It must not write to io,
    // because the progress line comes from the index's thread meanwhile. A false result does not
    // end the command: the ladder is still made from what could be read, and the flag later
    // becomes exit status 1.
    allValid = reading.run(o.paths, [&](std::vector<BattleSummary>&& batch) {
        for (const auto& summary : batch) {
            builder.add(summary);
        }
    });
    // Only called once run has returned, when every batch has been added. The builder is given up
    // here and must not be used afterwards.
    return std::move(builder).finish();
}

// A number as JSON and CSV give it: at most six decimals, no trailing
// zeros, so that the same ratings give the same bytes everywhere.
std::string Decimal(double value) {
    char buffer[64];
    // 25 prints as "25.000000" and is cut to "25." and then to "25"; 8.3333333 prints as
    // "8.333333" and loses nothing.
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    // Zeros are stripped only after a decimal point. Text without one, such as "inf", is left as
    // it is, and a whole number could never lose zeros that count.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is stripped to "-0",
    // which would differ from a true zero only by its sign.
    return text == "-0" ? "0" : text;
}

// For tables: the number of decimals is constant, so trailing zeros stay, unlike in Decimal.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Drops the sign when rounding left nothing but zeros: -0.04 with one decimal gives "-0.0" and
    // becomes "0.0", while -0.06 gives "-0.1" and keeps its sign.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

// Takes a share from 0 to 1, not a percentage: 2 wins in 3 battles come in as 0.6667 and go out as
// "66.7%".
std::string Percent(double share) {
    return Fixed(100.0 * share, 1) + "%";
}

std::string TwoDigits(int n) {
    std::string digits(n < 10 ? "0" : "");
    digits += std::to_string(n);
    return digits;
}

std::string DayText(const battles::BattleDateTime& d) {
    std::string year = std::to_string(d.year);
    // Pads the year to four digits, so 987 becomes "0987". The size is tested first because 4 -
    // size() is unsigned: for a longer year it would wrap to a huge count instead of going
    // negative.
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day);
}

// The date and time as the log has them, with no time zone. Player's history table relies on this
// layout when it cuts the text at fixed positions.
std::string IsoText(const battles::BattleDateTime& d) {
    return DayText(d) + "T" + TwoDigits(d.hour) + ":" + TwoDigits(d.minute) + ":" +
           TwoDigits(d.second);
}

// Meant for table cells; an empty list gives an empty cell. JSON output passes the list to
// Json::strings instead, so that each name is quoted on its own.
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += out.empty() ? "" : ", ";
        out += n;
    }
    return out;
}

// A JSON object or array written piece by piece, commas between members.
class Json {
public:
    Json& open(char bracket) {
        // The comma comes before the bracket, so a nested array or object is separated from its
        // neighbour like any other value. Setting first_ afterwards keeps its own first member
        // free of one.
        comma();
        out_ += bracket;
        first_ = true;
        return *this;
    }
    Json& close(char bracket) {
        out_ += bracket;
        // The closed object or array now counts as a written member of the one around it, so
        // whatever follows gets a comma. This also holds after an empty list, where first_ was
        // still true. Brackets are not checked against each other; the caller has to pair them.
        first_ = false;
        return *this;
    }
    Json& key(std::string_view k) {
        comma();
        text::AppendJsonString(out_, k);
        out_ += ':';
        // The value after a key must not get a comma, so the key leaves first_ true. For
        // {"a":1,"b":2}: the key "a" sets it, number(1) clears it, and the key "b" therefore
        // writes the comma before itself.
        first_ = true;
        return *this;
    }
    Json& string(std::string_view s) {
        comma();
        text::AppendJsonString(out_, s);
        return *this;
    }
    Json& number(std::int64_t n) {
        comma();
        out_ += std::to_string(n);
        return *this;
    }
    Json& decimal(double d) {
        comma();
        out_ += Decimal(d);
        return *this;
    }
    Json& boolean(bool b) {
        comma();
        out_ += b ? "true" : "false";
        return *this;
    }
    Json& strings(const std::vector<std::string>& list) {
        open('[');
        for (const auto& s : list) {
            string(s);
        }
        return close(']');
    }
    // Ends the line, as JSON Lines wants one value on each, and moves the text out. The object is
    // spent after this, which is why the loops below make a new Json for every row.
    std::string take() {
        out_ += '\n';
        return std::move(out_);
    }

private:
    // Every writer except close calls this first. first_ is true at the start, after an opening
    // bracket and after a key, the three places where no comma may stand; a call in any other
    // place writes one.
    void comma() {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }
    std::string out_;
    bool first_ = true;
};

// Needed only for the player's name, the one free text in the CSV. Ranks, counts, dates and the
// output of Decimal hold no comma or quote.
void CsvText(std::string& line, std::string_view field) {
    text::AppendCsvField(line, field);
}

// The parsed command line of `ladder`. Not to be confused with ladder::LadderOptions, which
// ReadLadder takes and which Ladder fills from `filters`.
struct LadderOptions {
    LogOptions logs;
    ladder::Filters filters;
    battles::OutputFormat format = battles::OutputFormat::Table;
};

int Ladder(const CommandIo& io, const LadderOptions& o) {
    bool allValid = true;
    const ladder::Ladder table =
        ReadLadder(io, o.logs, {o.filters, false, {}, false, false}, allValid);
    // Comes after the reading and before any output is made, so the notes on stderr are not mixed
    // into the rows.
    ReportDisagreements(io, table.disagreements);
    OutputBuffer out(io.out);
    switch (o.format) {
    case battles::OutputFormat::Table: {
        // Each row pushed below must have its eight cells in the order of these eight columns;
        // nothing ties a cell to its column but its position.
        const std::vector<battles::Column> columns = {
            {"rank", "Rank", true},
            {"player", "Player", false},
            {"rating", "Rating", true},
            {"battles", "Battles", true},
            {"wins", "Wins", true, true, 1},
            {"losses", "Losses", true, true, 1},
            {"win", "Win %", true},
            // Left out first on a narrow terminal.
            {"last", "Last", false, false, 2},
        };
        std::vector<std::vector<std::string>> rows;
        rows.reserve(table.players.size());
        for (const auto& p : table.players) {
            rows.push_back({std::to_string(p.rank), p.name, Fixed(p.rating.value(), 1),
                            std::to_string(p.battles), std::to_string(p.wins),
                            std::to_string(p.losses),
                            Percent(static_cast<double>(p.wins) / static_cast<double>(p.battles)),
                            DayText(p.last)});
        }
        out.append(battles::TextTable(columns, rows, io.width));
        break;
    }
    case battles::OutputFormat::Csv:
        // The header is written even when no player is rated, whereas JSON then prints nothing.
        // The order of the fields below must follow it. Lines end in CRLF, the usual line end of
        // CSV.
        out.append("rank,player,rating,mu,sigma,battles,wins,losses,last\r\n");
        for (const auto& p : table.players) {
            std::string line = std::to_string(p.rank) + ",";
            CsvText(line, p.name);
            line += "," + Decimal(p.rating.value()) + "," + Decimal(p.rating.mu) + "," +
                    Decimal(p.rating.sigma) + "," + std::to_string(p.battles) + "," +
                    std::to_string(p.wins) + "," + std::to_string(p.losses) + "," +
                    DayText(p.last) + "\r\n";
            out.append(line);
        }
        break;
    case battles::OutputFormat::Json:
        for (const auto& p : table.players) {
            Json j;
            j.open('{');
            j.key("rank").number(static_cast<std::int64_t>(p.rank));
            j.key("player").string(p.name);
            j.key("rating").decimal(p.rating.value());
            j.key("mu").decimal(p.rating.mu);
            j.key("sigma").decimal(p.rating.sigma);
            j.key("battles").number(p.battles);
            j.key("wins").number(p.wins);
            j.key("losses").number(p.losses);
            j.key("last").string(DayText(p.last));
            j.close('}');
            out.append(j.take());
        }
        break;
    }
    return Finish(io, out, allValid);
}

// Writes only the array. The caller writes the key just before, and as the key leaves the writer
// expecting a value, the bracket follows the colon directly. An empty list becomes [].
void EncountersJson(Json& j, const std::vector<ladder::Encounter>& list) {
    j.open('[');
    for (const auto& e : list) {
        j.open('{');
        j.key("player").string(e.player);
        j.key("battles").number(e.battles);
        j.key("wins").number(e.wins);
        j.key("losses").number(e.losses);
        j.close('}');
    }
    j.close(']');
}

std::string EncountersTable(const std::vector<ladder::Encounter>& list, std::size_t width) {
    const std::vector<battles::Column> columns = {{"player", "Player", false},
                                                  {"battles", "Battles", true},
                                                  {"wins", "Wins", true},
                                                  {"losses", "Losses", true}};
    std::vector<std::vector<std::string>> rows;
    for (const auto& e : list) {
        rows.push_back({e.player, std::to_string(e.battles), std::to_string(e.wins),
                        std::to_string(e.losses)});
    }
    return battles::TextTable(columns, rows, width);
}

struct PlayerOptions {
    LogOptions logs;
    // Optional rather than an empty string, so that an empty first argument still counts as the
    // name and the next one is taken as a path. RunPlayer's check has made sure it is set before
    // Player reads it.
    std::optional<std::string> player;
    battles::OutputFormat format = battles::OutputFormat::Table;
};

int Player(const CommandIo& io, const PlayerOptions& o) {
    bool allValid = true;
    const ladder::NameMap& names = o.logs.names;
    // The name is folded by the same map that the ladder was given, so a player asked for under an
    // old name from the names file is found under his present one.
    const std::string& wanted = names.fold(*o.player);
    const ladder::Ladder table = ReadLadder(io, o.logs, {{}, true, wanted, false, false}, allValid);
    ReportDisagreements(io, table.disagreements);
    const ladder::PlayerRecord* found = table.find(wanted);
    // The message shows the name as it was typed, but the nearest names are looked for by the
    // folded one. Status 1 is returned even if every log was valid, and nothing goes to stdout.
    if (found == nullptr) {
        std::string message = "battlelog player: '" + text::Visible(*o.player) +
                              "' plays in no counted battle of the logs given";
        const std::vector<std::string> nearest = table.nearest(wanted);
        if (!nearest.empty()) {
            std::string listed;
            for (const auto& n : nearest) {
                listed += listed.empty() ? "" : ", ";
                listed += "'" + text::Visible(n) + "'";
            }
            message += "; the nearest names: " + listed;
        }
        io.say(message + "\n");
        return 1;
    }
    // A copy, because the units are filled in below while the table stays const.
    ladder::PlayerRecord p = *found;
    // His units from his battles' own rows, read whole only for these.
    if (p.units.empty() && !p.history.empty()) {
        std::vector<std::string> files;
        files.reserve(p.history.size());
        for (const auto& h : p.history) {
            files.push_back(h.file);
        }
        // Only his own units are kept of each. The same few names come again
        // and again: each is folded once.
        std::unordered_map<std::string, bool> otherName;
        const auto others = [&](const battles::PlayerSummary& player) {
            auto [at, added] = otherName.try_emplace(player.name, false);
            if (added) {
                // The name in a log's row is still in the log's own encoding and may be an old
                // one, while p.name is text and folded. Both steps are needed before comparing.
                // With a names line "Old = New", a row of Old folds to New, gives false here and
                // is kept as his.
                at->second = names.fold(battles::TextFromLog(player.name)) != p.name;
            }
            return at->second;
        };
        battles::IndexOptions index;
        index.withPlayers = true;
        index.playerFigures = true;
        // Set by hand because this index is first given straight to TakeCachedPlayers. In
        // ReadLadder the LogReading takes the cache settings from the options and io.
        index.useCache = !o.logs.noCache;
        index.cacheFile = io.cacheFile;
        // Most come from the cache's rows at once; a run reads the others
        // as it reads any log (and says what it says of them).
        std::vector<BattleSummary> cached;
        const std::vector<std::string> rest = battles::TakeCachedPlayers(
            files, index, [&](std::size_t, std::vector<battles::PlayerSummary>&& players) {
                std::erase_if(players, others);
                // Only `valid` and `players` are filled in. The date, the map and the rest keep
                // their defaults, so this list serves for adding up units and not for showing
                // battles.
                BattleSummary& b = cached.emplace_back();
                b.valid = true;
                b.players = std::move(players);
            });
        Logs full;
        // When the cache held every battle there is no second run, and allValid keeps the result
        // of the first.
        if (!rest.empty()) {
            // Fresh options rather than the user's: `rest` already names single files, so neither
            // his paths nor --recursive should come into play again. Only the choice about the
            // cache carries over.
            LogOptions once;
            once.noCache = o.logs.noCache;
            LogReading reading(io, once, index);
            // run stands on the left of && on purpose. With allValid first, one bad log in the
            // ladder's reading would skip this run, and the units of the uncached battles would be
            // missing.
            allValid = reading.run(
                           rest,
                           [&](std::vector<BattleSummary>&& batch) {
                               // The rows of the other players are dropped before the batch is
                               // stored, so the memory held grows with his own battles' units and
                               // not with everyone's.
                               for (auto& b : batch) {
                                   std::erase_if(b.players, others);
                               }
                               full.take(std::move(batch));
                           },
                           {}, Told::AllButTheCacheNotice) &&
                       allValid;
        }
        // The addresses are taken only now that `cached` is complete. Taken inside the callback,
        // they would dangle as soon as the vector grew. The battles read from logs come first in
        // `all`, so it does not follow the order of the history.
        for (const auto& b : cached) {
            full.all.push_back(&b);
        }
        p.units = ladder::SumUnits(full.all, p.name, names);
    }

    OutputBuffer out(io.out);
    if (o.format == battles::OutputFormat::Json) {
        Json j;
        j.open('{');
        j.key("player").string(p.name);
        j.key("rank").number(static_cast<std::int64_t>(p.rank));
        j.key("rating").decimal(p.rating.value());
        j.key("mu").decimal(p.rating.mu);
        j.key("sigma").decimal(p.rating.sigma);
        j.key("battles").number(p.battles);
        j.key("wins").number(p.wins);
        j.key("losses").number(p.losses);
        j.key("kills").number(p.kills);
        j.key("deaths").number(p.deaths);
        j.key("history").open('[');
        for (const auto& h : p.history) {
            j.open('{');
            j.key("date").string(IsoText(h.date));
            j.key("file").string(battles::FileNameText(h.file));
            j.key("map").string(h.map);
            j.key("side").string(h.side);
            j.key("won").boolean(h.won);
            j.key("partners").strings(h.partners);
            j.key("opponents").strings(h.opponents);
            j.key("rating").decimal(h.after.value());
            j.close('}');
        }
        j.close(']');
        // The key and its array are written by two calls; nothing may be written between them, or
        // the array would no longer be the key's value.
        j.key("opponents");
        EncountersJson(j, p.opponents);
        j.key("partners");
        EncountersJson(j, p.partners);
        j.key("units").open('[');
        for (const auto& u : p.units) {
            j.open('{');
            j.key("unit").string(u.unit);
            j.key("fielded").number(u.fielded);
            j.key("kills").number(u.kills);
            j.key("losses").number(u.losses);
            j.key("cost").number(u.cost);
            j.close('}');
        }
        j.close(']');
        j.close('}');
        out.append(j.take());
        return Finish(io, out, allValid);
    }

    std::string head;
    head += "Player   " + text::Visible(p.name) + "\n";
    // The total is the number of players in the whole table, so this reads, for example, "3 of
    // 12".
    head +=
        "Rank     " + std::to_string(p.rank) + " of " + std::to_string(table.players.size()) + "\n";
    head += "Rating   " + Fixed(p.rating.value(), 1) + " (mu " + Fixed(p.rating.mu, 2) +
            ", sigma " + Fixed(p.rating.sigma, 2) + ")\n";
    head += "Battles  " + std::to_string(p.battles) + " (" + std::to_string(p.wins) + " won, " +
            std::to_string(p.losses) + " lost, " +
            Percent(static_cast<double>(p.wins) / static_cast<double>(p.battles)) + ")\n";
    head += "Kills    " + std::to_string(p.kills) + "\n";
    head += "Deaths   " + std::to_string(p.deaths) + "\n";
    out.append(head);

    const std::vector<battles::Column> historyColumns = {
        {"date", "Date", false, false},
        {"map", "Map", false, true, 3},
        {"side", "Side", false},
        {"won", "Won", false, false},
        {"partners", "Partners", false, true, 2},
        {"opponents", "Opponents", false},
        {"rating", "Rating", true},
        {"file", "File", false, true, 1},
    };
    std::vector<std::vector<std::string>> rows;
    for (const auto& h : p.history) {
        // Drops the seconds and puts a space for the T: "2004-05-06T21:30:15" is cut to 16
        // characters, "2004-05-06T21:30", and position 10 holds the T. This counts on a year of
        // four digits.
        std::string date = IsoText(h.date).substr(0, 16);
        date[10] = ' ';
        rows.push_back({date, h.map, h.side, h.won ? "yes" : "no", Joined(h.partners),
                        Joined(h.opponents), Fixed(h.after.value(), 1),
                        battles::FileNameText(h.file)});
    }
    out.append("\nBattles\n");
    // The last argument is the index of the File column, 7 here. It is taken from the size, so a
    // column added after File would silently take its place.
    out.append(battles::TextTable(historyColumns, rows, io.width, historyColumns.size() - 1));
    out.append("\nOpponents\n");
    out.append(EncountersTable(p.opponents, io.width));
    // Someone who only fought alone has no partners, and the section is then left out with its
    // heading. In JSON the key stays, with an empty array.
    if (!p.partners.empty()) {
        out.append("\nPartners\n");
        out.append(EncountersTable(p.partners, io.width));
    }
    const std::vector<battles::Column> unitColumns = {
        {"unit", "Unit", false},    {"fielded", "Fielded", true}, {"kills", "Kills", true},
        {"losses", "Losses", true}, {"cost", "Cost", true},
    };
    // The vector is used again for the units; without this the history's rows would appear in the
    // units' table.
    rows.clear();
    for (const auto& u : p.units) {
        rows.push_back({u.unit, std::to_string(u.fielded), std::to_string(u.kills),
                        std::to_string(u.losses), std::to_string(u.cost)});
    }
    out.append("\nUnits\n");
    out.append(battles::TextTable(unitColumns, rows, io.width));
    return Finish(io, out, allValid);
}

struct BalanceOptions {
    LogOptions logs;
    // The names as typed, in the order given. They cannot be folded while the arguments are read,
    // since the names file is only read after all of them.
    std::vector<std::string> balanced;
    bool all = false;
    battles::OutputFormat format = battles::OutputFormat::Table;
};

int Balance(const CommandIo& io, const BalanceOptions& o) {
    std::vector<std::string> names;
    for (const auto& n : o.balanced) {
        names.push_back(o.logs.names.fold(n));
    }
    // Compares the folded names, so two names of one player are caught as well: with "Old = New",
    // -p Old -p New gives New twice and ends with status 2. Done before the logs are read, so the
    // mistake is reported at once.
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (names[k] == names[i]) {
                return SayUsageError(io, "balance", "'" + names[i] + "' is given twice");
            }
        }
    }
    bool allValid = true;
    const ladder::Ladder table = ReadLadder(io, o.logs, {{}, false, {}, false, false}, allValid);
    ReportDisagreements(io, table.disagreements);
    std::vector<ladder::Split> splits = ladder::Balance(table, names);
    if (!o.all) {
        // Keeps the first split, the fairest, as they come in that order. At least two names were
        // asked for by then, so there is a split to keep.
        splits.resize(1);
    }
    OutputBuffer out(io.out);
    if (o.format == battles::OutputFormat::Json) {
        for (const auto& s : splits) {
            Json j;
            j.open('{');
            // Each call returns the writer, so the chain runs left to right. Sides of Ann and Bob
            // against Cid give "sides":[["Ann","Bob"],["Cid"]]; the comma between the two lists
            // comes from the second list's own opening bracket.
            j.key("sides").open('[').strings(s.sides[0]).strings(s.sides[1]).close(']');
            j.key("chance").open('[').decimal(s.chance[0]).decimal(s.chance[1]).close(']');
            j.close('}');
            out.append(j.take());
        }
        return Finish(io, out, allValid);
    }
    const std::vector<battles::Column> columns = {
        {"side_a", "Side A", false},
        {"side_b", "Side B", false},
        {"chance_a", "Chance A", true},
        {"chance_b", "Chance B", true},
    };
    std::vector<std::vector<std::string>> rows;
    for (const auto& s : splits) {
        rows.push_back(
            {Joined(s.sides[0]), Joined(s.sides[1]), Percent(s.chance[0]), Percent(s.chance[1])});
    }
    out.append(battles::TextTable(columns, rows, io.width));
    return Finish(io, out, allValid);
}

// --since DATE, --until DATE.
std::function<void(std::string_view)> DayOf(std::string_view option,
                                            std::optional<ladder::Day>& into) {
    // `option` is kept as a view and `into` as a reference, so both must outlive the returned
    // function. The callers pass a literal and a field of their own options. If the option is
    // given twice, the later date replaces the earlier.
    return [option, &into](std::string_view text) {
        into = ladder::ReadDay(text);
        if (!into) {
            throw UsageError{std::string(option) + " wants a date as YYYY-MM-DD, not '" +
                             std::string(text) + "'"};
        }
    };
}

} // namespace

int RunLadder(const CommandIo& io, std::span<const std::string_view> args) {
    LadderOptions o;
    // `o` is declared before `line` because the functions stored in `line` refer to its fields and
    // fill them while the arguments are read.
    CommandLine line{"ladder", kLadderUsage, {}, PathsOf(o.logs), [&] { NeedPaths(o.logs); }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(FormatOption(o.format));
    line.options.push_back({"--since", {}, true, DayOf("--since", o.filters.since)});
    line.options.push_back({"--until", {}, true, DayOf("--until", o.filters.until)});
    // Any status ends the command here: help, a usage error or a names file that does not parse.
    // Past this point there is at least one path and the names are loaded.
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Ladder(io, o);
}

int RunPlayer(const CommandIo& io, std::span<const std::string_view> args) {
    PlayerOptions o;
    CommandLine line{"player",
                     kPlayerUsage,
                     {},
                     [&](std::string_view arg) {
                         // The first is the player, the rest are paths.
                         if (!o.player) {
                             o.player = std::string(arg);
                         } else {
                             o.logs.paths.emplace_back(arg);
                         }
                     },
                     [&] {
                         // The name is checked before the paths, so no arguments at all gives "no
                         // NAME given". A single argument is always taken as the name: "battlelog
                         // player logs" complains about a missing PATH.
                         if (!o.player) {
                             throw UsageError{"no NAME given"};
                         }
                         NeedPaths(o.logs);
                     }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(FormatOption(o.format, false));
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Player(io, o);
}

int RunBalance(const CommandIo& io, std::span<const std::string_view> args) {
    BalanceOptions o;
    CommandLine line{"balance", kBalanceUsage, {}, PathsOf(o.logs), [&] {
                         // The number of names can only be judged after the last argument, as each
                         // -p adds just one; hence a check here and not in the option itself.
                         // Duplicates wait for Balance, which has the names file.
                         if (o.balanced.size() < 2) {
                             throw UsageError{"two players at least are needed (-p NAME -p NAME)"};
                         }
                         if (o.balanced.size() > ladder::kMostBalanceNames) {
                             throw UsageError{"at most " +
                                              std::to_string(ladder::kMostBalanceNames) +
                                              " players can be balanced, not " +
                                              std::to_string(o.balanced.size())};
                         }
                         NeedPaths(o.logs);
                     }};
    AddLogOptions(line.options, o.logs);
    line.options.push_back(FormatOption(o.format, false));
    line.options.push_back(FlagOption("--all", {}, o.all));
    // Appends instead of replacing, which is what lets -p be repeated.
    line.options.push_back(
        {"--player", "-p", true, [&](std::string_view name) { o.balanced.emplace_back(name); }});
    if (const auto status = ParseLogCommand(io, line, args, o.logs)) {
        return *status;
    }
    return Balance(io, o);
}
} // namespace cli
