// battlelog-gen: writes realistic, deterministic Medieval: Total War battle
// logs, for the samples, the tests, the benchmark and the fuzzer's seeds.
#include "BattleGenerator.h"
#include "Clan.h"
#include "Random.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Turns the command line into checked options, then writes battle logs in one of two ways. Without
// a clan, log after log is generated from a seed mixed from the run's seed and its index, into one
// folder. With a clan, a season hands out battle plans in order; a battle's log is generated once,
// then restamped and written for the members who fought in it, until the count is reached. Parsing
// ends before the first folder is made, so a usage error (exit 2) writes nothing, while a failed
// folder or file (exit 1) stops the run and leaves the earlier files in place.
constexpr const char* kUsage =
    "Usage: battlelog-gen [OPTION]...\n"
    "Write realistic Medieval: Total War battle logs. The same seed and options\n"
    "always give the same bytes.\n"
    "\n"
    "  -o, --output DIR          folder to write into, made when missing (default .)\n"
    "  -s, --seed N              seed of the run (default 1)\n"
    "  -n, --count N             number of logs (default 1)\n"
    "  -p, --players MIN[-MAX]   players in a battle, 2 to 16 (default 2-8)\n"
    "  -u, --units MIN[-MAX]     units of each player, 1 to 32767 (default 4-16)\n"
    "  -m, --men MIN[-MAX]       men in each unit, 1 to 250 (default 20-120); the\n"
    "                            most units times the most men at most 32767\n"
    "      --clan MEMBERS        write a clan's pooled folder: a subfolder for each\n"
    "                            of MEMBERS members (2 to 57), with a copy of each\n"
    "                            log in the folder of every member who fought in it\n"
    "      --prefix NAME         file name prefix (default battle)\n"
    "      --line-ends crlf|lf|cr  line ends to write (default crlf)\n"
    "  -q, --quiet               print nothing when all went well\n"
    "  -h, --help                show this help and exit\n"
    "\n"
    "With --count 1 the log is DIR/NAME.log; with more, DIR/NAME-0001.log and on.\n"
    "Players are split as evenly as the number allows between attackers and\n"
    "defenders (--players 8 gives 4 v 4). Log i of a run is the same whatever\n"
    "--count is, so a corpus can be grown without changing its first logs.\n"
    "\n"
    "With --clan, --count is the number of logs in all the subfolders. The members\n"
    "meet again and again over a season; each has a hidden skill, and the side\n"
    "with the more skilled players wins more often. Every human in a battle keeps\n"
    "a copy of its log, DIR/MEMBER/NAME-0001.log and on, alike but for the date\n"
    "and time, which his own clock wrote (up to six and a quarter hours from the\n"
    "clan's, so two copies lie at most 12.5 hours apart). Some battles have AI\n"
    "players (named for their factions, as \"Danes\"), some are a member alone\n"
    "against the computer, and some are rematches: the same sides on the same\n"
    "map, with figures of their own.\n"
    "\n"
    "The benchmark corpus (200 logs, 2 to 8 players, 4 to 16 units, 20 to 120\n"
    "men a unit):\n"
    "  battlelog-gen -o corpus -n 200 -s 1 -p 2-8 -u 4-16 -m 20-120\n"
    "A clan of 16 members, 20,000 logs:\n"
    "  battlelog-gen -o pool --clan 16 -n 20000 -s 1 -p 2-8 -u 4-16 -m 20-120\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be written, 2 for a usage error.\n";

// The defaults are spelled out again by hand in kUsage, and those of the players, units and men
// come from GeneratorOptions, so a change to one must be carried into the help text.
struct Options {
    gen::GeneratorOptions generator;
    std::filesystem::path output = ".";
    std::uint64_t seed = 1;
    int count = 1;
    // Members of the clan whose pooled folder is written; 0 for plain logs.
    int clan = 0;
    std::string prefix = "battle";
    bool quiet = false;
};

// Callers dereference their optionals straight after a failed check has called this, so it must
// never return.
[[noreturn]] void UsageError(const std::string& what) {
    std::fprintf(stderr, "battlelog-gen: %s\nTry 'battlelog-gen --help'.\n", what.c_str());
    std::exit(2);
}

// The whole text must be the number: from_chars stops at the first character it can't use, so
// "12x" leaves end short of the text's end and gives nullopt, as do an empty string, a leading
// space or '+', and a value too large for T. A minus sign passes for int but not for an unsigned
// T, so callers check the lower bound themselves.
template <class T> std::optional<T> ParseNumber(std::string_view s) {
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first dash: "2-8" gives 2 and 8, and "8" gives 8 for both ends. "-3" and "2-"
// leave one side empty, which ParseNumber refuses, and "8-2" fails because the ends are out of
// order. Both limits are included.
gen::Range ParseRange(std::string_view option, std::string_view text, gen::Range limits) {
    const auto dash = text.find('-');
    const auto lo = ParseNumber<int>(text.substr(0, dash));
    const auto hi = dash == std::string_view::npos ? lo : ParseNumber<int>(text.substr(dash + 1));
    if (!lo || !hi || *lo > *hi || *lo < limits.min || *hi > limits.max) {
        UsageError(std::string(option) + " wants MIN or MIN-MAX from " +
                   std::to_string(limits.min) + " to " + std::to_string(limits.max) + ", not '" +
                   std::string(text) + "'");
    }
    return {*lo, *hi};
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        // Every other option takes a value, as "--name value" or "--name=value".
        std::string_view name = arg;
        // Kept apart from an empty string, so that "--prefix=" counts as a value given and does
        // not swallow the next argument.
        std::optional<std::string_view> value;
        if (arg.starts_with("--")) {
            // The first '=' splits, so a value may hold more of them: "--output=a=b" gives "a=b".
            // Short options are not split, and "-n=5" ends as an unknown option.
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
        }
        // Moves the loop's own i past a separate value, so an option must call this at most once;
        // a second call would eat the argument after it. The next argument is taken whatever it
        // looks like, even when it starts with a dash.
        const auto takeValue = [&]() -> std::string_view {
            if (value) {
                return *value;
            }
            if (i + 1 >= argc) {
                UsageError("option " + std::string(name) + " needs a value");
            }
            return argv[++i];
        };
        if (name == "-o" || name == "--output") {
            o.output = std::string(takeValue());
        } else if (name == "-s" || name == "--seed") {
            const auto v = takeValue();
            const auto seed = ParseNumber<std::uint64_t>(v);
            if (!seed) {
                UsageError("the seed must be a whole number from 0, not '" + std::string(v) + "'");
            }
            o.seed = *seed;
        } else if (name == "-n" || name == "--count") {
            const auto v = takeValue();
            const auto count = ParseNumber<int>(v);
            if (!count || *count < 1 || *count > 999999) {
                UsageError("the count must be from 1 to 999999, not '" + std::string(v) + "'");
            }
            o.count = *count;
        } else if (name == "-p" || name == "--players") {
            o.generator.players =
                ParseRange(name, takeValue(), gen::BattleGenerator::kPlayerLimits);
        } else if (name == "-u" || name == "--units") {
            o.generator.units = ParseRange(name, takeValue(), gen::BattleGenerator::kUnitLimits);
        } else if (name == "-m" || name == "--men") {
            o.generator.men = ParseRange(name, takeValue(), gen::BattleGenerator::kMenLimits);
        } else if (name == "--clan") {
            const auto v = takeValue();
            const auto members = ParseNumber<int>(v);
            // The upper limit guards the Clan constructor, which takes one name from the list for
            // each member and would index past its end with more.
            if (!members || *members < 2 || *members > gen::Clan::MaxMembers()) {
                UsageError("--clan wants 2 to " + std::to_string(gen::Clan::MaxMembers()) +
                           " members, not '" + std::string(v) + "'");
            }
            o.clan = *members;
        } else if (name == "--prefix") {
            o.prefix = std::string(takeValue());
            // A '/' would put the logs in a subfolder that no MakeFolder call has made.
            if (o.prefix.empty() || o.prefix.find('/') != std::string::npos) {
                UsageError("the prefix must be a plain file name");
            }
        } else if (name == "--line-ends") {
            const auto v = takeValue();
            if (v == "crlf") {
                o.generator.lineEnd = "\r\n";
            } else if (v == "lf") {
                o.generator.lineEnd = "\n";
            } else if (v == "cr") {
                o.generator.lineEnd = "\r";
            } else {
                UsageError("--line-ends wants crlf, lf or cr, not '" + std::string(v) + "'");
            }
        } else {
            UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    // Checked after the loop because --units and --men may come in either order, and each can be
    // within its own limits while the product is not: 300 units of 120 men make 36000, too many,
    // while 300 of 100 make 30000.
    if (static_cast<long>(o.generator.units.max) * o.generator.men.max >
        gen::BattleGenerator::kMaxTroops) {
        UsageError("the most units times the most men must be at most " +
                   std::to_string(gen::BattleGenerator::kMaxTroops) + ", not " +
                   std::to_string(o.generator.units.max) + " times " +
                   std::to_string(o.generator.men.max));
    }
    return o;
}

std::string FileName(const Options& o, int index) {
    // A clan run numbers its files even for a count of 1.
    if (o.count == 1 && o.clan == 0) {
        return o.prefix + ".log";
    }
    std::string number = std::to_string(index + 1);
    // At least four digits, more when the count needs them, so that names sort in number order:
    // index 0 gives "0001" with a count of 200 and "00001" with 20000. For a clan the count covers
    // all folders together, so a member's own number always fits the width.
    const std::size_t width = std::max<std::size_t>(4, std::to_string(o.count).size());
    // The min keeps the unsigned subtraction from wrapping round.
    number.insert(0, width - std::min(width, number.size()), '0');
    return o.prefix + "-" + number + ".log";
}

// Log i's own seed, well apart from its neighbours'.
std::uint64_t LogSeed(std::uint64_t seed, int index) {
    // Multiplying by an odd constant modulo 2^64 gives different indexes different states, and
    // index + 1 keeps the first log from using the run's seed unchanged. The count plays no part,
    // which is what lets a longer run repeat the logs of a shorter one.
    gen::Random mix(seed ^ (0xD1B54A32D192ED03ULL * static_cast<std::uint64_t>(index + 1)));
    return mix.next();
}

} // namespace

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps the line ends the generator chose; text mode on Windows would turn "\n"
    // into "\r\n". An existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so it must come before the test: a full disk may
    // show only here. The one test also covers a failed open, since the stream then stays in a
    // failed state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "battlelog-gen: cannot write %s: %s\n", path.string().c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested and not the return value, which is also false when the folder
    // already exists.
    if (ec) {
        std::fprintf(stderr, "battlelog-gen: cannot make %s: %s\n", folder.string().c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

// The clan's season, battle after battle, until the count of logs is written.
int WriteClan(const Options& o) {
    gen::Clan clan(o.clan, o.generator.players, o.seed);
    for (const gen::ClanMember& m : clan.members()) {
        if (!MakeFolder(o.output / m.folder)) {
            return 1;
        }
    }
    const gen::BattleGenerator generator(o.generator);
    // Logs written so far for each member, by his index in members(); it numbers the files in his
    // folder without gaps.
    std::vector<int> written(clan.members().size(), 0);
    std::uintmax_t bytes = 0;
    int logs = 0;
    int battles = 0;
    // Ends because a battle has at least one human, and so at least one copy to write.
    while (logs < o.count) {
        const gen::ClanBattle battle = clan.next();
        // Seeded by the battle's index, not the log's, so a rematch with the same plan still gets
        // figures of its own.
        gen::PlannedLog log = generator.generate(LogSeed(o.seed, battles), battle.plan);
        ++battles;
        for (const int keeper : battle.keepers) {
            // The count can run out in mid-battle: with 5 logs wanted and battles of 4 and 3
            // humans, the second battle leaves just one copy.
            if (logs == o.count) {
                break;
            }
            const gen::ClanMember& m = clan.members()[static_cast<std::size_t>(keeper)];
            // The same log is restamped in place for the next keeper. The time is worked out from
            // the battle's own each time, so offsets do not add up: a clock 7500 seconds ahead
            // writes a time 2 hours 5 minutes after the plan's.
            gen::Restamp(log, battle.plan.when + m.clockOffset);
            const int index = written[static_cast<std::size_t>(keeper)]++;
            if (!WriteFile(o.output / m.folder / FileName(o, index), log.text)) {
                return 1;
            }
            bytes += log.text.size();
            ++logs;
        }
    }
    if (!o.quiet) {
        std::printf("battlelog-gen: wrote %d log%s of %d battle%s (%ju bytes) for %d members to "
                    "%s\n",
                    logs, logs == 1 ? "" : "s", battles, battles == 1 ? "" : "s", bytes, o.clan,
                    o.output.string().c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    // Zero can only be the default, as the parser refuses fewer than 2 members.
    if (o.clan > 0) {
        return WriteClan(o);
    }

    if (!MakeFolder(o.output)) {
        return 1;
    }

    const gen::BattleGenerator generator(o.generator);
    // The widest unsigned type, as %ju expects; 999999 logs of some 4300 bytes would already
    // overflow 32 bits.
    std::uintmax_t bytes = 0;
    for (int i = 0; i < o.count; ++i) {
        const std::string log = generator.generate(LogSeed(o.seed, i));
        if (!WriteFile(o.output / FileName(o, i), log)) {
            return 1;
        }
        bytes += log.size();
    }
    if (!o.quiet) {
        std::printf("battlelog-gen: wrote %d log%s (%ju bytes) to %s\n", o.count,
                    o.count == 1 ? "" : "s", bytes, o.output.string().c_str());
    }
    return 0;
}
