/*
 * Keeps the counted logs packed in shared buffers and finds which of them are copies of one
 * battle. add() interns the names and texts, packs the players' figures, and builds a key from the
 * fields that copies must share; logs with equal keys are chained into a group. copies() then
 * splits each group by time, picks one log of each set as its first, and unpacks logs to tell
 * where copies disagree. The packed layout is written in add() and read in unpackAt(), so the two
 * must change together. Logs are known by their place, the order of adding.
 */
#include "Compact.h"

#include "KeyText.h"
#include "logreading/Windows1252.h"

#include <algorithm>
#include <limits>

namespace ladder::compact {
namespace {

// Bytes written at the end of a string whose room is made beforehand, far
// cheaper than appending them one by one: `most` is the most they may take.
class Writer {
public:
    // Grows the string to its largest possible size and writes through a raw pointer. Nothing else
    // may resize the string while the Writer lives, or the pointer would dangle.
    Writer(std::string& out, std::size_t most) : out_(out) {
        const std::size_t start = out.size();
        out.resize(start + most);
        at_ = out.data() + start;
    }
    // A copy would trim the same string a second time, at its own position.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Cuts off the room not used; until then the string ends in padding, so it is read only after
    // the Writer's scope.
    ~Writer() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

    // No bound is checked here or in varint(): the caller's `most` must cover everything written.
    void byte(unsigned value) { *at_++ = static_cast<char>(value); }

    // Seven bits to a byte, the lowest first, the high bit meaning more follow: 300 becomes 0xAC
    // 0x02.
    void varint(std::uint64_t value) {
        while (value >= 0x80) {
            *at_++ = static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        *at_++ = static_cast<char>(value);
    }

    // Signed figures as unsigned, small either side of 0 kept small.
    void whole(std::int64_t value) {
        const auto u = static_cast<std::uint64_t>(value);
        // Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that a small negative figure takes one byte rather
        // than ten.
        varint((u << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
    }

    // A figure that may be missing, whose presence a flag tells.
    void figure(const std::optional<std::int64_t>& value) {
        if (value) {
            whole(*value);
        }
    }

    // The same with its presence before it.
    void flaggedFigure(const std::optional<std::int64_t>& value) {
        byte(value ? 1 : 0);
        figure(value);
    }

private:
    std::string& out_;
    char* at_;
};

// The most bytes of a varint.
constexpr std::size_t kVarint = 10;

// Reads what Writer::varint() wrote and leaves `at` just past it: 0xAC 0x02 gives 44 + (2 << 7) =
// 300. No end is passed, so `at` must stand at the start of a whole varint.
std::uint64_t GetVarint(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

std::int64_t GetSigned(const char*& at) {
    const std::uint64_t u = GetVarint(at);
    // The low bit is the sign: the second part is 0 for even numbers and all ones for odd, so 3
    // gives 1 ^ ~0 = -2.
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

// A figure that may be missing, its presence in a bit of `flags`.
std::optional<std::int64_t> GetFigure(const char*& at, unsigned flags, unsigned bit) {
    // A missing figure took no bytes, so `at` must not move.
    if ((flags & bit) == 0) {
        return std::nullopt;
    }
    return GetSigned(at);
}

// The bits of a player's flags byte.
constexpr unsigned kAttacker = 1;
// This bit and those below tell that a figure is present, where kAttacker holds a value itself.
// The figures follow in the order of the bits, after the unit count.
constexpr unsigned kEnemyKilled = 2;
constexpr unsigned kEnemyCaptured = 4;
constexpr unsigned kMenKilled = 8;
constexpr unsigned kMenRouted = 16;
constexpr unsigned kGeneralsRank = 32;
constexpr unsigned kFlorinsSpent = 64;

using keytext::PlacesByKey;
using keytext::Put;

// A player as the copies' rule writes him: the order in which two copies'
// players are paired.
std::string PlayerKey(const Logs& logs, const Player& p) {
    // Holds just the player fields that are also in the group's key, so a player's copies get the
    // same text even where their other figures differ.
    std::string key;
    Put(key, logs.keyName(logs.name(p.name).key));
    Put(key, p.attacker ? "Attacker" : "Defender");
    Put(key, std::optional<std::int64_t>(p.unitCount));
    Put(key, p.enemyKilled);
    Put(key, p.menKilled);
    return key;
}

// The players of a log in the copies' order: their places.
std::vector<std::size_t> PairingOrder(const Logs& logs, const Unpacked& log) {
    // Two copies may list the same players in different orders; sorting by key lets them be paired
    // by position while the places still point into each log.
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(log.players.size());
    for (std::size_t i = 0; i < log.players.size(); ++i) {
        keyed.emplace_back(PlayerKey(logs, log.players[i]), i);
    }
    return PlacesByKey(std::move(keyed));
}

// What differs between two copies beyond the rule's own fields; appended
// to `fields` when not there yet.
void AddDifferences(const Logs& logs, std::size_t a, std::size_t b, const UnitsDiffer& unitsDiffer,
                    std::vector<std::string>& fields) {
    const auto add = [&](std::string field) {
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
            fields.push_back(std::move(field));
        }
    };
    Unpacked x;
    Unpacked y;
    logs.unpack(a, x);
    logs.unpack(b, y);
    // These are optionals: a missing figure differs from a given one, even from 0.
    if (x.attackersFlorins != y.attackersFlorins) {
        add("Attackers' Florins");
    }
    if (x.defendersFlorins != y.defendersFlorins) {
        add("Defenders' Florins");
    }
    const std::vector<std::size_t> pa = PairingOrder(logs, x);
    const std::vector<std::size_t> pb = PairingOrder(logs, y);
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        const Player& p = x.players[pa[i]];
        const Player& q = y.players[pb[i]];
        const std::string who =
            logreading::Windows1252ToUtf8(logs.keyName(logs.name(p.name).key)) + ": ";
        if (p.enemyCaptured != q.enemyCaptured) {
            add(who + "Total Enemy Captured");
        }
        if (p.menRouted != q.menRouted) {
            add(who + "Total Men Routed");
        }
        if (p.generalsRank != q.generalsRank) {
            add(who + "General's Rank");
        }
        if (p.florinsSpent != q.florinsSpent) {
            add(who + "Florins Spent");
        }
        // The callback knows logs by the caller's own number, `given`, and players by their place
        // in the log, not by their place in the pairing.
        if (unitsDiffer && unitsDiffer(logs.log(a).given, pa[i], logs.log(b).given, pb[i])) {
            add(who + "units");
        }
    }
}

} // namespace

// Gives each distinct text a number, counting from 0 in the order first met. A small table of
// recent numbers is tried before the map, to spare the lookup for texts that keep coming back.
std::uint32_t Interner::intern(std::string_view text) {
    std::uint32_t& recent = recent_[Slot(text)];
    // Different texts can share a slot, so the text itself is compared; UINT32_MAX marks a slot
    // not yet used.
    if (recent != UINT32_MAX && *texts_[recent] == text) {
        return recent;
    }
    if (const auto found = ids_.find(text); found != ids_.end()) {
        recent = found->second;
        return found->second;
    }
    const auto id = static_cast<std::uint32_t>(texts_.size());
    // Points at the map's own key rather than a second copy, so ids_ must be a container that
    // leaves its keys in place as it grows.
    texts_.push_back(&ids_.emplace(std::string(text), id).first->first);
    recent = id;
    return id;
}

// Unlike intern(), adds nothing for an unknown text.
std::optional<std::uint32_t> Interner::find(std::string_view text) const {
    if (const auto found = ids_.find(text); found != ids_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::uint32_t Logs::nameOf(std::string_view bytes) {
    const std::size_t known = raw_.size();
    const std::uint32_t id = raw_.intern(bytes);
    // A number equal to the old size means the spelling is new. Folding is then done once for each
    // spelling, and nameIds_ stays in step with raw_, indexed by the same number.
    if (id == known) {
        Name name;
        name.key = keyNames_.intern(names_->foldLogName(bytes));
        name.player = players_.intern(names_->fold(logreading::Windows1252ToUtf8(bytes)));
        nameIds_.push_back(name);
    }
    return id;
}

template <class Given> bool Logs::add(const Given& log, std::size_t given) {
    if (!IsCounted(log)) {
        return false;
    }
    // kNone ends the chains of logs, so no log may have it as its place; the path's length has to
    // fit 32 bits.
    if (logs_.size() >= kNone || log.file.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many logs for one ladder");
    }
    Log kept;
    kept.given = given;
    // Paths lie end to end in files_, so a log keeps an offset and a size rather than a string of
    // its own.
    kept.fileAt = files_.size();
    kept.fileSize = static_cast<std::uint32_t>(log.file.size());
    files_ += log.file;
    if (const std::size_t separator = LastSeparator(log.file);
        separator != std::string_view::npos) {
        kept.folderSize = static_cast<std::uint32_t>(separator);
    }
    kept.date = *log.date;
    kept.seconds = battles::PlayedAtSeconds(log.date, log.modified);
    // Only the start is kept; packed() takes the next log's start as the end, which holds because
    // logs are packed in the order they are stored.
    kept.packedAt = packed_.size();

    // The players, packed.
    std::vector<KeyPlayer>& keyPlayers = keyPlayers_;
    keyPlayers.clear();
    {
        // Room for the player count, the florins byte and two florins, then for each player a
        // name, a flags byte and seven figures. A field added below needs its room added here.
        Writer out(packed_,
                   kVarint + 1 + 2 * kVarint + log.players.size() * (kVarint + 1 + 7 * kVarint));
        out.varint(log.players.size());
        out.byte((log.attackersFlorins ? 1U : 0U) | (log.defendersFlorins ? 2U : 0U));
        out.figure(log.attackersFlorins);
        out.figure(log.defendersFlorins);
        for (const auto& p : log.players) {
            // The raw spelling is packed, while the key takes the folded name, so copies that
            // spell a name differently can still match.
            const std::uint32_t name = nameOf(p.name);
            const bool attacker = std::string_view(p.stance) == std::string_view("Attacker");
            out.varint(name);
            out.byte((attacker ? kAttacker : 0) | (p.enemyKilled ? kEnemyKilled : 0) |
                     (p.enemyCaptured ? kEnemyCaptured : 0) | (p.menKilled ? kMenKilled : 0) |
                     (p.menRouted ? kMenRouted : 0) | (p.generalsRank ? kGeneralsRank : 0) |
                     (p.florinsSpent ? kFlorinsSpent : 0));
            // The unit count has no flag, as it is written for every player.
            out.whole(p.unitCount);
            out.figure(p.enemyKilled);
            out.figure(p.enemyCaptured);
            out.figure(p.menKilled);
            out.figure(p.menRouted);
            out.figure(p.generalsRank);
            out.figure(p.florinsSpent);
            keyPlayers.push_back(
                {nameIds_[name].key, attacker, p.unitCount, p.enemyKilled, p.menKilled});
        }
    }

    // The copies' key: the texts and names by their numbers, the players as
    // a set.
    const std::uint32_t map = texts_.intern(log.map);
    const std::uint32_t type = texts_.intern(log.type);
    const std::uint32_t style = texts_.intern(log.style);
    const bool attackersWon = std::string_view(log.victoryFor) == std::string_view("ATTACKERS");
    std::string& key = key_;
    key.clear();
    {
        // Five varints for map, type, style, host and duration, and two bytes for the winner and
        // the duration's flag. Each player takes two varints, three bytes and two optional
        // figures.
        Writer out(key, 5 * kVarint + 2 + keyPlayers.size() * (2 * kVarint + 3 + 2 * kVarint));
        out.varint(map);
        out.varint(type);
        out.varint(style);
        out.varint(nameIds_[nameOf(log.host)].key);
        out.byte(attackersWon ? 'A' : 'D');
        out.flaggedFigure(log.lastedSeconds);
        // Copies may list their players in any order; sorted, they give the same bytes.
        std::sort(keyPlayers.begin(), keyPlayers.end());
        for (const KeyPlayer& p : keyPlayers) {
            out.varint(p.name);
            out.byte(p.attacker ? 'A' : 'D');
            out.whole(p.unitCount);
            out.flaggedFigure(p.enemyKilled);
            out.flaggedFigure(p.menKilled);
        }
    }
    auto found = groupOf_.find(key);
    if (found == groupOf_.end()) {
        // The key is copied into the map, since key_ is reused for the next log.
        found = groupOf_.emplace(key, static_cast<std::uint32_t>(groups_.size())).first;
        Group g;
        // These can be taken from the group's first log because they are part of the key, and so
        // are equal in the rest.
        g.map = map;
        g.type = type;
        g.style = style;
        g.lastedSeconds = log.lastedSeconds;
        g.attackersWon = attackersWon;
        groups_.push_back(g);
    }
    kept.group = found->second;
    const auto place = static_cast<std::uint32_t>(logs_.size());
    Group& g = groups_[kept.group];
    // Appends to the group's chain. Keeping `last` makes this one step however long the chain, and
    // leaves the chain in the order of adding.
    if (g.last == kNone) {
        g.first = place;
    } else {
        logs_[g.last].next = place;
    }
    g.last = place;
    logs_.push_back(kept);
    return true;
}

// Compares folders before file names: "a/z" comes before "a/b/c", as "a" is before "a/b", though
// the plain strings sort the other way. A path without a folder counts as in an empty one.
bool Logs::pathBefore(std::size_t a, std::size_t b) const {
    const std::string_view fa = file(a);
    const std::string_view fb = file(b);
    const std::uint32_t sa = logs_[a].folderSize;
    const std::uint32_t sb = logs_[b].folderSize;
    const std::string_view folderA = sa == kNone ? std::string_view() : fa.substr(0, sa);
    const std::string_view folderB = sb == kNone ? std::string_view() : fb.substr(0, sb);
    if (folderA != folderB) {
        return folderA < folderB;
    }
    return (sa == kNone ? fa : fa.substr(sa + 1)) < (sb == kNone ? fb : fb.substr(sb + 1));
}

std::string_view Logs::packed(std::size_t i) const {
    const std::size_t end = i + 1 < logs_.size() ? logs_[i + 1].packedAt : packed_.size();
    return std::string_view(packed_).substr(logs_[i].packedAt, end - logs_[i].packedAt);
}

// The template's body is in this source file, so each type that add() is called with from
// elsewhere needs an instantiation here.
template bool Logs::add(const LogFacts&, std::size_t);
template bool Logs::add(const battles::BattleSummary&, std::size_t);

// Reads the fields in the order add() wrote them. `into` may be reused: figures left from an
// earlier log are overwritten, missing ones with nullopt.
void Logs::unpackAt(std::size_t packedAt, Unpacked& into) const {
    const char* at = packed_.data() + packedAt;
    const std::uint64_t count = GetVarint(at);
    const auto florins = static_cast<unsigned char>(*at++);
    into.attackersFlorins = GetFigure(at, florins, 1);
    into.defendersFlorins = GetFigure(at, florins, 2);
    into.players.resize(count);
    for (Player& p : into.players) {
        p.name = static_cast<std::uint32_t>(GetVarint(at));
        const auto flags = static_cast<unsigned char>(*at++);
        p.attacker = (flags & kAttacker) != 0;
        p.unitCount = static_cast<std::int32_t>(GetSigned(at));
        p.enemyKilled = GetFigure(at, flags, kEnemyKilled);
        p.enemyCaptured = GetFigure(at, flags, kEnemyCaptured);
        p.menKilled = GetFigure(at, flags, kMenKilled);
        p.menRouted = GetFigure(at, flags, kMenRouted);
        p.generalsRank = GetFigure(at, flags, kGeneralsRank);
        p.florinsSpent = GetFigure(at, flags, kFlorinsSpent);
    }
}

// Starts with each log as its own first and a count of 1. In a set of three copies the first then
// gets 3 and the others 0, so summing the counts still gives the number of logs. With `chosen`,
// logs marked 0 there are left out of the matching and keep their starting values.
Copies Logs::copies(const UnitsDiffer& unitsDiffer, const std::vector<char>* chosen) const {
    const std::size_t n = logs_.size();
    Copies out;
    out.firstOf.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.firstOf[i] = static_cast<std::uint32_t>(i);
    }
    out.copies.assign(n, 1);
    const auto pathBefore = [&](std::uint32_t a, std::uint32_t b) {
        return this->pathBefore(a, b);
    };
    std::vector<std::pair<std::uint32_t, Disagreement>> disagreements;
    std::vector<std::uint32_t> alike;
    for (const Group& g : groups_) {
        if (g.first == g.last) {
            continue; // a battle of one log
        }
        alike.clear();
        for (std::uint32_t i = g.first; i != kNone; i = logs_[i].next) {
            if (chosen == nullptr || (*chosen)[i] != 0) {
                alike.push_back(i);
            }
        }
        if (alike.size() < 2) {
            continue;
        }
        // Time order lets one pass cut the group into runs; the path settles ties, so the result
        // does not hang on the order of adding.
        std::sort(alike.begin(), alike.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (logs_[a].seconds != logs_[b].seconds) {
                return logs_[a].seconds < logs_[b].seconds;
            }
            return pathBefore(a, b);
        });
        for (std::size_t start = 0; start < alike.size();) {
            std::size_t end = start + 1;
            while (end < alike.size() &&
                   logs_[alike[end]].seconds - logs_[alike[start]].seconds <= kCopyWindowSeconds) {
                ++end;
            }
            std::vector<std::uint32_t> copies(alike.begin() + static_cast<std::ptrdiff_t>(start),
                                              alike.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
            if (copies.size() < 2) {
                continue;
            }
            // The first copy is chosen by path, not by time.
            std::sort(copies.begin(), copies.end(), pathBefore);
            const std::uint32_t first = copies.front();
            Disagreement disagreement;
            disagreement.files.emplace_back(file(first));
            for (const std::uint32_t copy : copies) {
                out.firstOf[copy] = first;
                out.copies[copy] = 0;
                // Copies written alike, as most are, differ in nothing
                // but their units.
                if (copy == first || (!unitsDiffer && packed(copy) == packed(first))) {
                    continue;
                }
                std::vector<std::string> own;
                // Each copy is compared with the first alone, so two later copies that differ from
                // each other do so through their differences from it.
                AddDifferences(*this, first, copy, unitsDiffer, own);
                if (!own.empty()) {
                    disagreement.files.emplace_back(file(copy));
                }
                for (auto& field : own) {
                    if (std::find(disagreement.fields.begin(), disagreement.fields.end(), field) ==
                        disagreement.fields.end()) {
                        disagreement.fields.push_back(std::move(field));
                    }
                }
            }
            // Must follow the loop, which set the first copy's count to 0 along with the rest.
            out.copies[first] = static_cast<std::uint32_t>(copies.size());
            if (!disagreement.fields.empty()) {
                disagreements.emplace_back(first, std::move(disagreement));
            }
        }
    }
    // Groups are in the order their keys were met; sorting by the first copy's place puts the
    // disagreements in the order of the logs. A log is in one set at most, so no two places are
    // equal.
    std::sort(disagreements.begin(), disagreements.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [first, disagreement] : disagreements) {
        out.disagreements.push_back(std::move(disagreement));
    }
    return out;
}

} // namespace ladder::compact
