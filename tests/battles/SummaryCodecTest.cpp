// The cache's bytes give back exactly the summary they were made from, and
// damaged bytes are refused rather than misread.
#include "battles/SummaryCodec.h"

#include "logreading/ParseLog.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace battles {
namespace {

BattleSummary SampleSummary() {
    const auto result = logreading::ParseLogFile(std::string(SAMPLES_DIR) + "/2v2.log");
    BattleSummary s = SummarizeBattle(result.record, result.error);
    // Values at the ends of their ranges, and none.
    s.lastedSeconds = std::nullopt;
    s.attackersFlorins = INT64_MAX;
    s.defendersFlorins = -INT64_MAX;
    s.players.at(0).units.at(0).kills = INT32_MIN;
    s.players.at(0).units.at(0).factionLeader = true;
    s.players.at(0).units.at(0).friendlyKills = INT32_MAX;
    s.players.at(0).menCaptured = -1;
    s.conditions.at(static_cast<std::size_t>(Condition::TerminatedHow)) = "Rout\xE9";
    return s;
}

TEST(SummaryCodecTest, RoundTripsEveryField) {
    const BattleSummary original = SampleSummary();
    ASSERT_TRUE(original.valid) << original.error;
    ASSERT_FALSE(original.players.empty());
    BattleSummary copy;
    ASSERT_TRUE(DecodeSummaryHead(EncodeSummaryHead(original), copy));
    ASSERT_TRUE(DecodeSummaryDetail(EncodeSummaryDetail(original), copy));
    EXPECT_EQ(copy, original);
}

// The head alone gives the players' figures without their units, for a
// ladder that needs no more; a name that is no attacker or defender of the
// header, and a type or stance of any spelling, come back as they were.
TEST(SummaryCodecTest, HeadGivesThePlayersWithoutUnitsOnlyWhenAsked) {
    BattleSummary original = SampleSummary();
    ASSERT_EQ(original.players.size(), 4U);
    original.players[1].name = "Not in the header";
    original.players[2].type = "AI";
    original.players[3].type = "human";
    original.players[3].stance = "Attacker ";
    const std::string head = EncodeSummaryHead(original);

    BattleSummary without;
    ASSERT_TRUE(DecodeSummaryHead(head, without));
    EXPECT_TRUE(without.players.empty());

    BattleSummary with;
    ASSERT_TRUE(DecodeSummaryHead(head, with, true));
    ASSERT_EQ(with.players.size(), original.players.size());
    for (std::size_t i = 0; i < with.players.size(); ++i) {
        PlayerSummary expected = original.players[i];
        expected.units.clear();
        EXPECT_EQ(with.players[i], expected) << i;
    }
    // The rest comes with the units.
    with.players = original.players;
    with.conditions = original.conditions;
    EXPECT_EQ(with, original);
}

TEST(SummaryCodecTest, RefusesCutAndLengthenedBytes) {
    const BattleSummary original = SampleSummary();
    using Decoder = bool (*)(std::string_view, BattleSummary&);
    const std::pair<std::string, Decoder> parts[] = {
        {EncodeSummaryHead(original),
         [](std::string_view b, BattleSummary& s) { return DecodeSummaryHead(b, s); }},
        {EncodeSummaryHead(original),
         [](std::string_view b, BattleSummary& s) { return DecodeSummaryHead(b, s, true); }},
        {EncodeSummaryDetail(original), &DecodeSummaryDetail}};
    for (const auto& [bytes, decode] : parts) {
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            BattleSummary s;
            EXPECT_FALSE(decode(std::string_view(bytes).substr(0, n), s))
                << n << " of " << bytes.size();
        }
        BattleSummary s;
        EXPECT_FALSE(decode(bytes + '\0', s));
    }
}

TEST(SummaryCodecTest, UnitTotalsRoundTripByTheirNumbersAndRefuseUnknownOnes) {
    const UnitTotals totals = SumUnitsByType(SampleSummary());
    ASSERT_GT(totals.rows.size(), 1U);
    // Numbered from 3 up, in the order given, as a cache might number them.
    const auto number = [](std::uint32_t type) { return type + 3; };
    const std::string bytes = EncodeUnitTotals(totals, number);
    std::vector<bool> known(totals.rows.size() + 3, true);
    std::vector<UnitTypeTotal> rows;
    ASSERT_TRUE(DecodeUnitTotals(bytes, known, rows));
    ASSERT_EQ(rows.size(), totals.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        UnitTypeTotal expected = totals.rows[i];
        expected.type = number(expected.type);
        EXPECT_EQ(rows[i], expected);
    }
    known[3] = false;
    EXPECT_FALSE(DecodeUnitTotals(bytes, known, rows));
    known[3] = true;
    known.pop_back();
    EXPECT_FALSE(DecodeUnitTotals(bytes, known, rows));
    known.push_back(true);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(DecodeUnitTotals(std::string_view(bytes).substr(0, n), known, rows)) << n;
    }
}

TEST(SummaryCodecTest, HugeCountsInDamagedBytesFailWithoutAllocating) {
    BattleSummary s;
    EXPECT_FALSE(
        DecodeSummaryDetail(FrameBlob(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 9)), s));
}

// Every bit of every blob flipped in turn, the checksum's and the format's
// as well: each blob so damaged is refused.
TEST(SummaryCodecTest, EveryFlippedBitIsRefused) {
    const BattleSummary original = SampleSummary();
    const UnitTotals totals = SumUnitsByType(original);
    const std::vector<bool> known(totals.rows.size(), true);
    using Decoder = std::function<bool(std::string_view)>;
    const std::pair<std::string, Decoder> blobs[] = {
        {EncodeSummaryHead(original),
         [](std::string_view b) {
             BattleSummary s;
             return DecodeSummaryHead(b, s);
         }},
        {EncodeSummaryDetail(original),
         [](std::string_view b) {
             BattleSummary s;
             return DecodeSummaryDetail(b, s);
         }},
        {EncodeUnitTotals(totals, [](std::uint32_t type) { return type; }),
         [&known](std::string_view b) {
             std::vector<UnitTypeTotal> rows;
             return DecodeUnitTotals(b, known, rows);
         }}};
    for (const auto& [blob, decode] : blobs) {
        ASSERT_TRUE(decode(blob));
        std::size_t believed = 0;
        for (std::size_t bit = 0; bit < blob.size() * 8; ++bit) {
            std::string damaged = blob;
            damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
            believed += decode(damaged) ? 1 : 0;
        }
        EXPECT_EQ(believed, 0U) << "of " << blob.size() * 8 << " bits";
    }
}

// Well-formed blobs whose figures no log gives: a date or a game time that
// cannot be, negative counts, a unit type fielded no times.
TEST(SummaryCodecTest, RefusesFiguresThatNoLogGives) {
    const BattleSummary original = SampleSummary();
    const std::vector<void (*)(BattleSummary&)> damages = {
        [](BattleSummary& s) { s.date->hour = INT_MAX; },
        [](BattleSummary& s) { s.date->month = 13; },
        [](BattleSummary& s) { s.date->day = 0; },
        [](BattleSummary& s) { s.date->year = -1; },
        [](BattleSummary& s) { s.lastedSeconds = INT64_MAX; },
        [](BattleSummary& s) { s.lastedSeconds = -1; },
        [](BattleSummary& s) { s.playerCount = -1; },
        [](BattleSummary& s) { s.players.at(0).unitCount = -1; },
    };
    for (std::size_t i = 0; i < damages.size(); ++i) {
        BattleSummary damaged = original;
        ASSERT_TRUE(damaged.date);
        damages[i](damaged);
        BattleSummary s;
        EXPECT_FALSE(DecodeSummaryHead(EncodeSummaryHead(damaged), s, true) &&
                     DecodeSummaryDetail(EncodeSummaryDetail(damaged), s))
            << "damage " << i;
    }
    UnitTotals totals = SumUnitsByType(original);
    totals.rows.at(0).fielded = 0;
    std::vector<UnitTypeTotal> rows;
    EXPECT_FALSE(DecodeUnitTotals(EncodeUnitTotals(totals, [](std::uint32_t t) { return t; }),
                                  std::vector<bool>(totals.rows.size(), true), rows));
}

} // namespace
} // namespace battles
