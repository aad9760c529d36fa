/*
 * Turns a battle record into one line of JSON by appending to the tail of a BlockText, with no
 * tree of values in between. WriteRecordJson writes the battle's own fields, then hands each
 * player to WritePlayer, which hands each unit to WriteUnit; all three put out their fields
 * through a Writer. Record texts go through AppendWindows1252AsJson, which copies plain ASCII in
 * runs and decodes or escapes the rest. A new block can start only after a whole unit or player,
 * so the blocks are valid JSON only when joined in order. Writing empties each player's units, so
 * a record can be written in full just once.
 */
#include "RecordJson.h"

#include "logreading/Windows1252.h"
#include "text/Escapes.h"
#include "text/Utf8.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace cli {
namespace {

using logreading::BattleRecord;
using logreading::PlayerRecord;
using logreading::UnitRecord;

// A byte that a JSON string cannot hold as it is, or that is not ASCII.
inline bool NeedsCare(unsigned char c) {
    // 0x7F is neither escaped nor decoded: it counts as plain.
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

using text::AppendJsonEscape;

// Expects a code point from U+0080 to U+FFFF: a lower one would get an overlong form, a higher one
// does not fit three bytes. U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x800) {
        const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)),
                              static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 2);
    } else {
        const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)),
                              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(bytes, 3);
    }
}

// Appends `text` quoted, handing each byte that needs care to `care`; runs
// of plain bytes go in one piece.
template <class Care> void AppendQuoted(std::string& out, std::string_view text, Care care) {
    out += '"';
    // Start of the run not yet copied. For a"b, the quote at index 1 first sends out a, then goes
    // to `care`, and `plain` becomes 2; the append after the loop adds b.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (NeedsCare(c)) {
            out.append(text.data() + plain, i - plain);
            care(c);
            plain = i + 1;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void AppendNumber(std::string& out, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no check.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void AppendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

// The writers of the record's parts: each field's key goes with the comma
// before it, as one literal.
struct Writer {
    std::string& out;

    void text(const char* key, std::string_view bytes) {
        // Keys go out unescaped, so they must already be valid JSON, with quotes and colon.
        out += key;
        AppendWindows1252AsJson(out, bytes);
    }
    void number(const char* key, std::int32_t value) {
        out += key;
        AppendNumber(out, value);
    }
    void boolean(const char* key, bool value) {
        out += key;
        AppendBool(out, value);
    }
};

void WriteUnit(std::string& out, const UnitRecord& u) {
    Writer w{out};
    // The first key carries the opening brace and the later ones a comma, so a field put before it
    // must take over the brace.
    w.text("{\"UnitType\":", u.UnitType);
    w.boolean(",\"IsGeneral\":", u.IsGeneral);
    w.boolean(",\"IsFactionLeader\":", u.IsFactionLeader);
    w.number(",\"Kills\":", u.Kills);
    w.number(",\"Losses\":", u.Losses);
    w.number(",\"InitialCost\":", u.InitialCost);
    w.number(",\"MenCount\":", u.MenCount);
    w.number(",\"Valor\":", u.Valor);
    w.number(",\"Weapon\":", u.Weapon);
    w.number(",\"Armor\":", u.Armor);
    w.number(",\"FriendlyKills\":", u.FriendlyKills);
    w.number(",\"MenKilled\":", u.MenKilled);
    w.number(",\"MenRouted\":", u.MenRouted);
    w.number(",\"MenCaptured\":", u.MenCaptured);
    w.number(",\"MenRemaining\":", u.MenRemaining);
    out += '}';
}

// Takes the player as non-const because his units are released at the end; the other fields stay.
void WritePlayer(BlockText& text, PlayerRecord& p) {
    Writer w{text.tail()};
    w.boolean("{\"Valid\":", p.Valid);
    w.text(",\"PlayerType\":", p.PlayerType);
    w.text(",\"PlayerName\":", p.PlayerName);
    w.text(",\"Stance\":", p.Stance);
    // The florins and the totals below are texts in the record and come out as JSON strings,
    // unlike the two counts.
    w.text(",\"FlorinsAllocated\":", p.FlorinsAllocated);
    w.text(",\"FlorinsSpent\":", p.FlorinsSpent);
    w.number(",\"UnitCount\":", p.UnitCount);
    w.number(",\"TroopCount\":", p.TroopCount);
    w.text(",\"TotalMenKilled\":", p.TotalMenKilled);
    w.text(",\"TotalMenCaptured\":", p.TotalMenCaptured);
    w.text(",\"TotalMenRouted\":", p.TotalMenRouted);
    w.text(",\"TotalEnemyKilled\":", p.TotalEnemyKilled);
    w.text(",\"TotalEnemyCaptured\":", p.TotalEnemyCaptured);
    w.text(",\"GeneralsRank\":", p.GeneralsRank);
    text.tail() += ",\"Units\":[";
    for (std::size_t u = 0; u < p.Units.size(); ++u) {
        if (u > 0) {
            text.tail() += ',';
        }
        WriteUnit(text.tail(), p.Units[u]);
        // Checked after each unit, so that a player with a great many units is spread over several
        // blocks.
        text.endPiece();
    }
    text.tail() += "]}";
    // Written: the units' memory can go now.
    std::vector<UnitRecord>().swap(p.Units);
}

} // namespace

std::vector<std::string> BlockText::take() {
    // The tail is handed over even when empty, so the result has at least one block.
    blocks_.push_back(std::move(tail_));
    // A moved-from string has unspecified contents, so the tail is reset explicitly.
    tail_ = std::string();
    done_ = 0;
    return std::exchange(blocks_, {});
}

void BlockText::startBlock() {
    // Counted before the move empties the tail, so that size() gives the same total before and
    // after.
    done_ += tail_.size();
    blocks_.push_back(std::move(tail_));
    tail_ = std::string();
    // A text that fills one block will likely fill more: room for a block
    // and the piece that ends it.
    tail_.reserve(kBlockSize + kBlockSize / 8);
}

void AppendWindows1252AsJson(std::string& out, std::string_view bytes) {
    AppendQuoted(out, bytes, [&out](unsigned char c) {
        // Only bytes picked by NeedsCare arrive here: those from 0x80 up are decoded, and the rest
        // are quotes, backslashes or control characters to escape.
        if (c >= 0x80) {
            AppendUtf8(out, logreading::Windows1252CodePoint(c));
        } else {
            AppendJsonEscape(out, c);
        }
    });
}

void WriteRecordJson(BlockText& text, const std::string& file, BattleRecord& b) {
    // Refers to the tail member itself, which stays the same object when a new block starts.
    std::string& out = text.tail();
    out += "{\"file\":";
    // A valid name that begins with a quote also goes through FileName; left as it is, it could
    // read like the quoted form of another name.
    if (text::IsValidUtf8(file) && !file.starts_with('"')) {
        text::AppendJsonString(out, file);
    } else {
        text::AppendJsonString(out, text::FileName(file));
    }
    Writer w{out};
    w.boolean(",\"Valid\":", b.Valid);
    w.text(",\"BattleType\":", b.BattleType);
    w.text(",\"BattleDate\":", b.BattleDate);
    w.text(",\"BattleTime\":", b.BattleTime);
    w.text(",\"Host\":", b.Host);
    w.text(",\"Attackers\":", b.Attackers);
    w.text(",\"Defenders\":", b.Defenders);
    w.text(",\"VictoryFor\":", b.VictoryFor);
    w.text(",\"GameTime\":", b.GameTime);
    w.text(",\"BattleName\":", b.BattleName);
    w.text(",\"MapName\":", b.MapName);
    w.text(",\"IsCustomMap\":", b.IsCustomMap);
    w.text(",\"AttackersFlorins\":", b.AttackersFlorins);
    w.text(",\"DefendersFlorins\":", b.DefendersFlorins);
    w.text(",\"Season\":", b.Season);
    w.text(",\"Difficulty\":", b.Difficulty);
    w.text(",\"TimeLimit\":", b.TimeLimit);
    w.text(",\"GameStyle\":", b.GameStyle);
    w.text(",\"UnitSize\":", b.UnitSize);
    w.text(",\"LimitedAmmo\":", b.LimitedAmmo);
    w.text(",\"Fatigue\":", b.Fatigue);
    w.text(",\"Morale\":", b.Morale);
    w.text(",\"RestrictedCamera\":", b.RestrictedCamera);
    w.text(",\"TerminatedHow\":", b.TerminatedHow);
    w.number(",\"AttackerCount\":", b.AttackerCount);
    w.number(",\"DefenderCount\":", b.DefenderCount);
    w.number(",\"PlayerCount\":", b.PlayerCount);
    out += ",\"Players\":[";
    for (std::size_t p = 0; p < b.Players.size(); ++p) {
        if (p > 0) {
            text.tail() += ',';
        }
        WritePlayer(text, b.Players[p]);
        // WritePlayer checks only after units, so this also catches text that builds up from
        // players without any.
        text.endPiece();
    }
    text.tail() += "]}";
}

} // namespace cli
