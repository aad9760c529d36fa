// The JSON writer's strings against nlohmann::json's own serializer, which
// the output has always matched byte for byte.
#include "RecordJson.h"

#include "logreading/Windows1252.h"
#include "text/Escapes.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {
namespace {

using Json = nlohmann::json;

// nlohmann's text for `utf8`, or nothing when it refuses it as not UTF-8.
std::optional<std::string> Dumped(const std::string& utf8) {
    try {
        // Constructing the value accepts any bytes. It is dump(), whose error handler is strict by
        // default, that throws type_error on ill-formed UTF-8, so nullopt stands for the library's
        // verdict "not UTF-8".
        return Json(utf8).dump();
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

// Every byte alone, and each beside plain text on either side.
std::vector<std::string> EveryByte() {
    std::vector<std::string> texts;
    for (int b = 0; b < 256; ++b) {
        // The count-and-character constructor gives a string of length one even for byte 0, which
        // a C string would end at.
        const std::string c(1, static_cast<char>(b));
        texts.push_back(c);
        // Here a lead byte such as 0xC3 meets the letter "c" instead of the end of the text, and
        // the plain letters must come out whole on both sides of an escape.
        texts.push_back("ab" + c + "cd");
    }
    return texts;
}

TEST(RecordJsonTest, Windows1252TextsAreWrittenAsNlohmannWritesThemDecoded) {
    std::vector<std::string> texts = EveryByte();
    texts.push_back("");
    texts.push_back("J\xFCrgen \"the \\ bold\"\t\r\n\x7F\x81\x80\x9F");
    for (const std::string& text : texts) {
        std::string ours;
        AppendWindows1252AsJson(ours, text);
        // An empty optional equals no string, so this also fails if the decoded text were refused
        // as not UTF-8.
        EXPECT_EQ(ours, Dumped(logreading::Windows1252ToUtf8(text)))
            << testing::PrintToString(text);
    }
}

TEST(RecordJsonTest, Utf8TextsAreWrittenAndCheckedAsNlohmannDoes) {
    std::vector<std::string> texts = EveryByte();
    const std::vector<std::string> sequences{
        "\xC3\xA9",         // é
        "\xE2\x82\xAC",     // €
        "\xF0\x9F\x98\x80", // an emoji
        "\xF4\x8F\xBF\xBF", // U+10FFFF, the last one
        "\xF4\x90\x80\x80", // past it
        "\xC0\x80",
        "\xC1\xBF", // overlong two-byte forms
        "\xE0\x80\x80",
        "\xE0\x9F\xBF",
        "\xE0\xA0\x80",
        "\xF0\x80\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xEE\x80\x80", // around the surrogates
        "\xC3",
        "\xE2\x82",
        "\xF0\x9F\x98", // cut short
        "\x80",
        "\xBF",
        "\xC3\xA9\xA9", // stray continuation bytes
        "\xE2\x28\xA1",
        "\xF0\x9F\x28\x80",
        "\xC3\x28", // a continuation that is not one
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFE",
        "\xFF",
    };
    for (const std::string& s : sequences) {
        texts.push_back(s);
        // The same sequence away from the ends: "\xC3" alone runs out of bytes, while in
        // "x/\xC3/y" it is followed by a slash, which is no continuation byte.
        texts.push_back("x/" + s + "/y");
    }
    for (const std::string& sample : texts) {
        const auto expected = Dumped(sample);
        EXPECT_EQ(text::IsValidUtf8(sample), expected.has_value())
            << testing::PrintToString(sample);
        // Only valid texts are compared as written, as the library gives no text for the others.
        if (expected) {
            std::string ours;
            text::AppendJsonString(ours, sample);
            EXPECT_EQ(ours, *expected) << testing::PrintToString(sample);
        }
    }
}

TEST(RecordJsonTest, ALongRecordIsWrittenInBlocksThatJoinToOneLine) {
    logreading::BattleRecord battle;
    battle.Valid = true;
    battle.PlayerCount = 1;
    battle.Players.resize(1);
    // Enough equal units to fill several blocks. The index 19999 checked below is the last of
    // them.
    battle.Players[0].Units.assign(20000, logreading::UnitRecord{"Peasants"});
    BlockText text;
    WriteRecordJson(text, "big.log", battle);
    // Read before take(), which hands the blocks over, so that the size the writer counted can be
    // held against the joined bytes.
    const std::size_t size = text.size();
    const std::vector<std::string> blocks = text.take();
    EXPECT_GT(blocks.size(), 2u);
    std::string joined;
    for (const std::string& block : blocks) {
        // A block may run past kBlockSize, but by no more than 1024 bytes.
        EXPECT_LE(block.size(), BlockText::kBlockSize + 1024);
        joined += block;
    }
    EXPECT_EQ(joined.size(), size);
    const Json parsed = Json::parse(joined);
    EXPECT_EQ(parsed["file"], "big.log");
    // An ASSERT, since the next line reads the last unit by its index.
    ASSERT_EQ(parsed["Players"][0]["Units"].size(), 20000u);
    EXPECT_EQ(parsed["Players"][0]["Units"][19999]["UnitType"], "Peasants");
    EXPECT_TRUE(battle.Players[0].Units.empty()) << "written units are given back";
}

} // namespace
} // namespace cli
