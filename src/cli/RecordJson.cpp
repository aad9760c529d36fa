#include "RecordJson.h"

#include "logreading/Windows1252.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string_view>
#include <utility>

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using logreading::BattleRecord;
using logreading::PlayerRecord;
using logreading::UnitRecord;

Json::object_t& ObjectOf(Json& j) {
    if (!j.is_object()) {
        j = Json::object();
        j.get_ref<Json::object_t&>().reserve(32);
    }
    return j.get_ref<Json::object_t&>();
}

// The value of field number `index` of `object`, which is `key`: appended the
// first time the object is filled, and overwritten in place after that.
Json& Field(Json::object_t& object, std::size_t& index, std::string_view key) {
    if (index == object.size()) {
        object.emplace_back(key, nullptr);
    }
    // The object's own operator[] looks a key up; this is the list's place.
    auto& entry = *(object.begin() + static_cast<std::ptrdiff_t>(index++));
    assert(entry.first == key);
    return entry.second;
}

void SetText(Json& slot, std::string_view bytes) {
    if (!slot.is_string()) {
        slot = std::string();
    }
    auto& text = slot.get_ref<std::string&>();
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        text.assign(bytes); // the same in both encodings; keeps the string's storage
    } else {
        text = logreading::Windows1252ToUtf8(bytes);
    }
}

void SetFileName(Json& slot, const std::string& path) {
    slot = path;
    try {
        // The serializer checks UTF-8; a path it refuses is decoded instead.
        (void)slot.dump();
    } catch (const Json::type_error&) {
        slot = logreading::Windows1252ToUtf8(path);
    }
}

// Makes `slot` an array of exactly `count` objects, taking them from and
// giving them back to `spares`; the objects keep what they held before.
Json::array_t& Slots(Json& slot, std::size_t count, std::vector<Json>& spares) {
    if (!slot.is_array()) {
        slot = Json::array();
    }
    auto& items = slot.get_ref<Json::array_t&>();
    while (items.size() > count) {
        spares.push_back(std::move(items.back()));
        items.pop_back();
    }
    items.reserve(count);
    while (items.size() < count) {
        if (spares.empty()) {
            items.emplace_back(Json::object());
        } else {
            items.push_back(std::move(spares.back()));
            spares.pop_back();
        }
    }
    return items;
}

void Fill(Json& target, const UnitRecord& u) {
    Json::object_t& o = ObjectOf(target);
    std::size_t i = 0;
    SetText(Field(o, i, "UnitType"), u.UnitType);
    Field(o, i, "IsGeneral") = u.IsGeneral;
    Field(o, i, "IsFactionLeader") = u.IsFactionLeader;
    Field(o, i, "Kills") = u.Kills;
    Field(o, i, "Losses") = u.Losses;
    Field(o, i, "InitialCost") = u.InitialCost;
    Field(o, i, "MenCount") = u.MenCount;
    Field(o, i, "Valor") = u.Valor;
    Field(o, i, "Weapon") = u.Weapon;
    Field(o, i, "Armor") = u.Armor;
    Field(o, i, "FriendlyKills") = u.FriendlyKills;
    Field(o, i, "MenKilled") = u.MenKilled;
    Field(o, i, "MenRouted") = u.MenRouted;
    Field(o, i, "MenCaptured") = u.MenCaptured;
    Field(o, i, "MenRemaining") = u.MenRemaining;
}

void Fill(Json& target, const PlayerRecord& p, std::vector<Json>& spareUnits) {
    Json::object_t& o = ObjectOf(target);
    std::size_t i = 0;
    Field(o, i, "Valid") = p.Valid;
    SetText(Field(o, i, "PlayerType"), p.PlayerType);
    SetText(Field(o, i, "PlayerName"), p.PlayerName);
    SetText(Field(o, i, "Stance"), p.Stance);
    SetText(Field(o, i, "FlorinsAllocated"), p.FlorinsAllocated);
    SetText(Field(o, i, "FlorinsSpent"), p.FlorinsSpent);
    Field(o, i, "UnitCount") = p.UnitCount;
    Field(o, i, "TroopCount") = p.TroopCount;
    SetText(Field(o, i, "TotalMenKilled"), p.TotalMenKilled);
    SetText(Field(o, i, "TotalMenCaptured"), p.TotalMenCaptured);
    SetText(Field(o, i, "TotalMenRouted"), p.TotalMenRouted);
    SetText(Field(o, i, "TotalEnemyKilled"), p.TotalEnemyKilled);
    SetText(Field(o, i, "TotalEnemyCaptured"), p.TotalEnemyCaptured);
    SetText(Field(o, i, "GeneralsRank"), p.GeneralsRank);
    Json::array_t& units = Slots(Field(o, i, "Units"), p.Units.size(), spareUnits);
    for (std::size_t u = 0; u < units.size(); ++u) {
        Fill(units[u], p.Units[u]);
    }
}

} // namespace

const Json& RecordJson::set(const std::string& file, const BattleRecord& b) {
    Json::object_t& o = ObjectOf(battle_);
    std::size_t i = 0;
    SetFileName(Field(o, i, "file"), file);
    Field(o, i, "Valid") = b.Valid;
    SetText(Field(o, i, "BattleType"), b.BattleType);
    SetText(Field(o, i, "BattleDate"), b.BattleDate);
    SetText(Field(o, i, "BattleTime"), b.BattleTime);
    SetText(Field(o, i, "Host"), b.Host);
    SetText(Field(o, i, "Attackers"), b.Attackers);
    SetText(Field(o, i, "Defenders"), b.Defenders);
    SetText(Field(o, i, "VictoryFor"), b.VictoryFor);
    SetText(Field(o, i, "GameTime"), b.GameTime);
    SetText(Field(o, i, "BattleName"), b.BattleName);
    SetText(Field(o, i, "MapName"), b.MapName);
    SetText(Field(o, i, "IsCustomMap"), b.IsCustomMap);
    SetText(Field(o, i, "AttackersFlorins"), b.AttackersFlorins);
    SetText(Field(o, i, "DefendersFlorins"), b.DefendersFlorins);
    SetText(Field(o, i, "Season"), b.Season);
    SetText(Field(o, i, "Difficulty"), b.Difficulty);
    SetText(Field(o, i, "TimeLimit"), b.TimeLimit);
    SetText(Field(o, i, "GameStyle"), b.GameStyle);
    SetText(Field(o, i, "UnitSize"), b.UnitSize);
    SetText(Field(o, i, "LimitedAmmo"), b.LimitedAmmo);
    SetText(Field(o, i, "Fatigue"), b.Fatigue);
    SetText(Field(o, i, "Morale"), b.Morale);
    SetText(Field(o, i, "RestrictedCamera"), b.RestrictedCamera);
    SetText(Field(o, i, "TerminatedHow"), b.TerminatedHow);
    Field(o, i, "AttackerCount") = b.AttackerCount;
    Field(o, i, "DefenderCount") = b.DefenderCount;
    Field(o, i, "PlayerCount") = b.PlayerCount;
    Json::array_t& players = Slots(Field(o, i, "Players"), b.Players.size(), sparePlayers_);
    for (std::size_t p = 0; p < players.size(); ++p) {
        Fill(players[p], b.Players[p], spareUnits_);
    }
    return battle_;
}

} // namespace cli
