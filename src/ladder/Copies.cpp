#include "Ladder.h"
#include "logreading/Windows1252.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace ladder {
namespace {

using battles::BattleSummary;
using battles::PlayerSummary;

std::size_t LastSeparator(std::string_view path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

void Put(std::string& key, std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

void Put(std::string& key, const std::optional<std::int64_t>& n) {
    key += n ? std::to_string(*n) : std::string("-");
    key += ';';
}

// A player as the copies' rule sees him.
std::string PlayerKey(const PlayerSummary& p, const NameMap& names) {
    std::string key;
    Put(key, names.foldLogName(p.name));
    Put(key, p.stance);
    Put(key, std::optional<std::int64_t>(p.unitCount));
    Put(key, p.enemyKilled);
    Put(key, p.menKilled);
    return key;
}

// The players of `b` by their keys, so that two copies list them alike.
std::vector<std::pair<std::string, const PlayerSummary*>> SortedPlayers(const BattleSummary& b,
                                                                        const NameMap& names) {
    std::vector<std::pair<std::string, const PlayerSummary*>> players;
    players.reserve(b.players.size());
    for (const auto& p : b.players) {
        players.emplace_back(PlayerKey(p, names), &p);
    }
    std::sort(players.begin(), players.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    return players;
}

std::string BattleKey(const BattleSummary& b, const NameMap& names) {
    std::string key;
    Put(key, b.map);
    Put(key, b.type);
    Put(key, b.style);
    Put(key, names.foldLogName(b.host));
    Put(key, b.victoryFor);
    Put(key, b.lastedSeconds);
    for (const auto& [player, summary] : SortedPlayers(b, names)) {
        Put(key, player);
    }
    return key;
}

// What differs between two copies beyond the rule's own fields; appended
// to `fields` when not there yet.
void AddDifferences(const BattleSummary& a, const BattleSummary& b, const NameMap& names,
                    std::vector<std::string>& fields) {
    const auto add = [&](std::string field) {
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(std::move(field));
        }
    };
    if (a.attackersFlorins != b.attackersFlorins) {
        add("Attackers' Florins");
    }
    if (a.defendersFlorins != b.defendersFlorins) {
        add("Defenders' Florins");
    }
    const auto pa = SortedPlayers(a, names);
    const auto pb = SortedPlayers(b, names);
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const PlayerSummary& x = *pa[i].second;
        const PlayerSummary& y = *pb[i].second;
        const std::string who = logreading::Windows1252ToUtf8(names.foldLogName(x.name)) + ": ";
        if (x.enemyCaptured != y.enemyCaptured) {
            add(who + "Total Enemy Captured");
        }
        if (x.menRouted != y.menRouted) {
            add(who + "Total Men Routed");
        }
        if (x.generalsRank != y.generalsRank) {
            add(who + "General's Rank");
        }
        if (x.florinsSpent != y.florinsSpent) {
            add(who + "Florins Spent");
        }
        if (!x.units.empty() && !y.units.empty() && x.units != y.units) {
            add(who + "units");
        }
    }
}

} // namespace

bool IsCounted(const BattleSummary& battle) {
    if (!battle.valid || !battle.date ||
        (battle.victoryFor != "ATTACKERS" && battle.victoryFor != "DEFENDERS")) {
        return false;
    }
    bool attacker = false;
    bool defender = false;
    for (const auto& p : battle.players) {
        if (!battles::IsHuman(p)) {
            return false;
        }
        if (p.stance == "Attacker") {
            attacker = true;
        } else if (p.stance == "Defender") {
            defender = true;
        } else {
            return false;
        }
    }
    return attacker && defender;
}

bool PathBefore(std::string_view a, std::string_view b) {
    const std::size_t sa = LastSeparator(a);
    const std::size_t sb = LastSeparator(b);
    const std::string_view folderA =
        sa == std::string_view::npos ? std::string_view() : a.substr(0, sa);
    const std::string_view folderB =
        sb == std::string_view::npos ? std::string_view() : b.substr(0, sb);
    if (folderA != folderB) {
        return folderA < folderB;
    }
    const std::string_view nameA = sa == std::string_view::npos ? a : a.substr(sa + 1);
    const std::string_view nameB = sb == std::string_view::npos ? b : b.substr(sb + 1);
    return nameA < nameB;
}

CopyGroups FindCopies(std::span<const BattleSummary* const> battles, const NameMap& names) {
    const std::size_t n = battles.size();
    CopyGroups out;
    out.firstOf.resize(n);
    std::iota(out.firstOf.begin(), out.firstOf.end(), std::size_t{0});
    out.copies.assign(n, 1);

    std::unordered_map<std::string, std::vector<std::size_t>> alike;
    for (std::size_t i = 0; i < n; ++i) {
        if (IsCounted(*battles[i])) {
            alike[BattleKey(*battles[i], names)].push_back(i);
        }
    }
    std::vector<std::pair<std::size_t, Disagreement>> disagreements;
    for (auto& [key, logs] : alike) {
        if (logs.size() < 2) {
            continue;
        }
        const auto seconds = [&](std::size_t i) { return battles::PlayedAtSeconds(*battles[i]); };
        std::sort(logs.begin(), logs.end(), [&](std::size_t a, std::size_t b) {
            if (seconds(a) != seconds(b)) {
                return seconds(a) < seconds(b);
            }
            return PathBefore(battles[a]->file, battles[b]->file);
        });
        for (std::size_t start = 0; start < logs.size();) {
            std::size_t end = start + 1;
            while (end < logs.size() &&
                   seconds(logs[end]) - seconds(logs[start]) <= kCopyWindowSeconds) {
                ++end;
            }
            std::vector<std::size_t> group(logs.begin() + static_cast<std::ptrdiff_t>(start),
                                           logs.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
            if (group.size() < 2) {
                continue;
            }
            std::sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
                return PathBefore(battles[a]->file, battles[b]->file);
            });
            const std::size_t first = group.front();
            Disagreement disagreement;
            disagreement.files.push_back(battles[first]->file);
            for (const std::size_t copy : group) {
                out.firstOf[copy] = first;
                out.copies[copy] = 0;
                if (copy != first) {
                    std::vector<std::string> own;
                    AddDifferences(*battles[first], *battles[copy], names, own);
                    if (!own.empty()) {
                        disagreement.files.push_back(battles[copy]->file);
                    }
                    for (auto& field : own) {
                        if (std::find(disagreement.fields.begin(), disagreement.fields.end(),
                                      field) == disagreement.fields.end()) {
                            disagreement.fields.push_back(std::move(field));
                        }
                    }
                }
            }
            out.copies[first] = group.size();
            if (!disagreement.fields.empty()) {
                disagreements.emplace_back(first, std::move(disagreement));
            }
        }
    }
    std::sort(disagreements.begin(), disagreements.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [first, disagreement] : disagreements) {
        out.disagreements.push_back(std::move(disagreement));
    }
    return out;
}

CopyGroups FindCopies(std::span<const BattleSummary> battles, const NameMap& names) {
    std::vector<const BattleSummary*> pointers;
    pointers.reserve(battles.size());
    for (const auto& b : battles) {
        pointers.push_back(&b);
    }
    return FindCopies(pointers, names);
}

} // namespace ladder
