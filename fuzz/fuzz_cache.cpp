// libFuzzer target: the cache's blobs, whole to their checksums, decoded
// and handed on as the commands hand them on. What decodes must encode to
// the same summary again; the compact rows of a list and of the ladder must
// give back what they were given; and nothing that takes a summary (the
// list's formats, the statistics, the ladder) may crash or overflow on
// figures a damaged or hostile cache holds.
//
// Input: a byte of choices (see below), a byte giving the length of the
// file's name and the name, two bytes (low first) giving the length of the
// head's payload and the payload, then the detail's payload. Each payload
// is framed here as the cache frames it, so that the checksum never stands
// in the fuzzer's way; the choices' lowest bit leaves the head unframed
// instead, for the framing's own checks.
#include "battles/Formats.h"
#include "battles/ListRows.h"
#include "battles/Statistics.h"
#include "battles/SummaryCodec.h"
#include "ladder/Compact.h"
#include "ladder/Ladder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using battles::BattleSummary;

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// What a list keeps of a summary: all but its players' and their units.
BattleSummary ListPart(BattleSummary s) {
    s.players.clear();
    s.conditions.clear();
    s.unitTotals = {};
    return s;
}

void Ignore(std::string_view) {}

void ListRoundTrip(const std::vector<BattleSummary>& given, unsigned choices) {
    constexpr battles::ListSort kSorts[] = {battles::ListSort::Date,   battles::ListSort::Map,
                                            battles::ListSort::Type,   battles::ListSort::Style,
                                            battles::ListSort::Host,   battles::ListSort::Winner,
                                            battles::ListSort::Lasted, battles::ListSort::File};
    const battles::ListSort key = kSorts[(choices >> 1) % 8];
    const bool reverse = (choices & 0x10) != 0;
    std::vector<BattleSummary> expected;
    for (const BattleSummary& s : given) {
        expected.push_back(ListPart(s));
    }
    battles::SortBattles(expected, key, reverse);
    battles::ListRows rows(key);
    rows.add(std::vector<BattleSummary>(given));
    rows.sort(reverse);
    Check(rows.size() == given.size(), "a list keeps every row");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        BattleSummary back;
        rows.summary(i, back);
        Check(back == expected[i], "a list's row gives back its summary, in SortBattles' order");
    }
    const auto format = static_cast<battles::OutputFormat>((choices >> 5) % 3);
    std::string kept;
    std::string whole;
    battles::WriteList(rows, format, 80, [&](std::string_view t) { kept += t; });
    std::vector<const BattleSummary*> pointers;
    for (const BattleSummary& s : expected) {
        pointers.push_back(&s);
    }
    battles::WriteList(pointers, format, 80, [&](std::string_view t) { whole += t; });
    Check(kept == whole, "a list's rows write as their summaries do");
}

void CompactRoundTrip(const BattleSummary& s) {
    const ladder::NameMap names;
    ladder::compact::Logs logs(names);
    if (!logs.add(s, 7)) {
        return;
    }
    Check(logs.file(0) == s.file, "a ladder's record keeps its file");
    ladder::compact::Unpacked back;
    logs.unpack(0, back);
    Check(back.attackersFlorins == s.attackersFlorins &&
              back.defendersFlorins == s.defendersFlorins,
          "a ladder's record keeps the florins");
    Check(back.players.size() == s.players.size(), "a ladder's record keeps every player");
    for (std::size_t i = 0; i < s.players.size(); ++i) {
        const battles::PlayerSummary& p = s.players[i];
        const ladder::compact::Player& q = back.players[i];
        Check(logs.keyName(logs.name(q.name).key) == names.foldLogName(p.name) &&
                  q.attacker == (p.stance == "Attacker") && q.unitCount == p.unitCount &&
                  q.enemyKilled == p.enemyKilled && q.enemyCaptured == p.enemyCaptured &&
                  q.menKilled == p.menKilled && q.menRouted == p.menRouted &&
                  q.generalsRank == p.generalsRank && q.florinsSpent == p.florinsSpent,
              "a ladder's record keeps each player's figures");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.size() < 4) {
        return 0;
    }
    const auto choices = static_cast<unsigned char>(in[0]);
    const std::size_t nameSize =
        std::min<std::size_t>(static_cast<unsigned char>(in[1]), in.size() - 2);
    const std::string_view name = in.substr(2, nameSize);
    in.remove_prefix(2 + nameSize);
    if (in.size() < 2) {
        return 0;
    }
    const std::size_t headSize = std::min<std::size_t>(
        static_cast<unsigned char>(in[0]) | (static_cast<std::size_t>(in[1]) & 0xFF) << 8,
        in.size() - 2);
    const std::string_view headBytes = in.substr(2, headSize);
    const std::string_view detailBytes = in.substr(2 + headSize);

    const std::string head =
        (choices & 1) != 0 ? std::string(headBytes) : battles::FrameBlob(headBytes);
    BattleSummary s;
    if (!battles::DecodeSummaryHead(head, s, true)) {
        return 0;
    }
    BattleSummary again;
    Check(battles::DecodeSummaryHead(battles::EncodeSummaryHead(s), again, true) && again == s,
          "a head decoded encodes to the same summary");
    const std::string detail = battles::FrameBlob(detailBytes);
    if (battles::DecodeSummaryDetail(detail, s)) {
        BattleSummary details;
        Check(battles::DecodeSummaryDetail(battles::EncodeSummaryDetail(s), details) &&
                  details.players == s.players && details.conditions == s.conditions,
              "a detail decoded encodes to the same players");
    }
    s.file = name;
    s.size = (choices & 0x80) != 0 ? std::numeric_limits<std::uint64_t>::max() : headSize;
    s.modified = (choices & 0x40) != 0 ? std::numeric_limits<std::int64_t>::min()
                                       : std::numeric_limits<std::int64_t>::max();

    // The same log twice, under two names, as copies of one battle are.
    std::vector<BattleSummary> logs{s, s};
    logs[1].file = std::string(name) + "/copy.log";
    logs[1].order = 1;
    ListRoundTrip(logs, choices);
    CompactRoundTrip(s);

    const ladder::Ladder table = ladder::BuildLadder(logs);
    Check(table.counted <= 2 && table.battles.size() <= 1, "two copies are one battle at most");
    for (const battles::StatsBy by : {battles::StatsBy::Player, battles::StatsBy::Unit,
                                      battles::StatsBy::Map, battles::StatsBy::Style}) {
        battles::StatsTally tally(by);
        tally.add(logs[0]);
        tally.add(logs[1]);
        battles::WriteStats(tally.result(), battles::OutputFormat::Table, 80, Ignore);
    }
    return 0;
}
