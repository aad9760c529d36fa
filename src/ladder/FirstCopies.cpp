#include "FirstCopies.h"

#include "Compact.h"
#include "KeyText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <limits>
#include <stdexcept>

namespace ladder {
namespace {

using battles::BattleSummary;
using battles::PlayerSummary;

// Two unrelated 64-bit hashes of the same bytes: FNV-1a, and one over
// 8-byte words with a strong finish.
struct Hash128 {
    std::uint64_t a = 0;
    std::uint64_t b = 0;

    bool operator==(const Hash128&) const = default;
    auto operator<=>(const Hash128&) const = default;
};

std::uint64_t Finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

Hash128 HashOf(std::string_view bytes) {
    Hash128 h;
    h.a = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h.a ^= static_cast<unsigned char>(c);
        h.a *= 0x100000001b3ULL;
    }
    std::uint64_t b = 0x9e3779b97f4a7c15ULL ^ bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        b = std::rotl(b ^ (word * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    b = std::rotl(b ^ (tail * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
    h.b = Finish(b);
    return h;
}

using keytext::PlacesByKey;
using keytext::Put;

// What the copies' rule compares of a counted log: its texts, its winner,
// its game time and its players as a set.
std::string CopiesKey(const BattleSummary& log) {
    std::vector<std::string> players;
    players.reserve(log.players.size());
    for (const PlayerSummary& p : log.players) {
        std::string& key = players.emplace_back();
        Put(key, p.name);
        key += p.stance == "Attacker" ? 'A' : 'D';
        Put(key, std::int64_t{p.unitCount});
        Put(key, p.enemyKilled);
        Put(key, p.menKilled);
    }
    std::sort(players.begin(), players.end());
    std::string key;
    Put(key, log.map);
    Put(key, log.type);
    Put(key, log.style);
    Put(key, log.host);
    key += log.victoryFor == "ATTACKERS" ? 'A' : 'D';
    Put(key, log.lastedSeconds);
    for (const std::string& p : players) {
        Put(key, p);
    }
    return key;
}

// The players of a log in the order in which two copies' players are paired
// to be compared: the same sort, of the same keys, as the disagreements'
// own, so that ties fall alike.
std::vector<std::size_t> PairingOrder(const BattleSummary& log) {
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(log.players.size());
    for (std::size_t i = 0; i < log.players.size(); ++i) {
        const PlayerSummary& p = log.players[i];
        std::string key;
        Put(key, p.name);
        Put(key, p.stance == "Attacker" ? "Attacker" : "Defender");
        Put(key, std::optional<std::int64_t>(p.unitCount));
        Put(key, p.enemyKilled);
        Put(key, p.menKilled);
        keyed.emplace_back(std::move(key), i);
    }
    return PlacesByKey(std::move(keyed));
}

// The figures two copies may differ in, in pairing order; their units too
// when asked.
std::string Details(const BattleSummary& log, bool units) {
    std::string details;
    Put(details, log.attackersFlorins);
    Put(details, log.defendersFlorins);
    for (const std::size_t i : PairingOrder(log)) {
        const PlayerSummary& p = log.players[i];
        Put(details, p.enemyCaptured);
        Put(details, p.menRouted);
        Put(details, p.generalsRank);
        Put(details, p.florinsSpent);
        if (!units) {
            continue;
        }
        Put(details, static_cast<std::int64_t>(p.units.size()));
        for (const battles::UnitSummary& u : p.units) {
            Put(details, u.type);
            for (const std::int64_t n :
                 {std::int64_t{u.general}, std::int64_t{u.factionLeader}, std::int64_t{u.men},
                  std::int64_t{u.kills}, std::int64_t{u.losses}, std::int64_t{u.cost},
                  std::int64_t{u.valor}, std::int64_t{u.weapon}, std::int64_t{u.armour},
                  std::int64_t{u.routed}, std::int64_t{u.killed}, std::int64_t{u.captured},
                  std::int64_t{u.remaining}, std::int64_t{u.friendlyKills}}) {
                Put(details, n);
            }
        }
    }
    return details;
}

bool HoldsUnits(const BattleSummary& log) {
    return std::any_of(log.players.begin(), log.players.end(),
                       [](const PlayerSummary& p) { return !p.units.empty(); });
}

} // namespace

struct CopyCounter::Store {
    // A counted log.
    struct Kept {
        Hash128 key;
        std::int64_t seconds = 0;
        std::uint64_t details = 0; // figures and units
        std::uint32_t order = 0;
        std::uint32_t folder = 0; // in folders
        std::uint32_t nameAt = 0; // in names
        std::uint32_t nameSize : 31 = 0;
        std::uint32_t units : 1 = 0;
    };
    // In pieces rather than one block, which would need room for twice its
    // size each time it grows.
    std::deque<Kept> kept;
    std::string names;
    std::vector<std::string> folders;
    std::unordered_map<std::string, std::uint32_t> folderNumbers;
    std::vector<std::uint64_t> stamps; // by order
    std::vector<bool> seen;            // by order

    std::string_view name(const Kept& k) const {
        return std::string_view(names).substr(k.nameAt, k.nameSize);
    }
    // A folder part less its separator, as PathBefore compares it.
    std::string_view folder(const Kept& k) const {
        const std::string_view f = folders[k.folder];
        return f.empty() ? f : f.substr(0, f.size() - 1);
    }
    std::string file(const Kept& k) const { return folders[k.folder] + std::string(name(k)); }
    // PathBefore() of two kept logs.
    bool before(const Kept& a, const Kept& b) const {
        if (a.folder != b.folder) {
            if (const int c = folder(a).compare(folder(b)); c != 0) {
                return c < 0;
            }
        }
        return name(a) < name(b);
    }
};

CopyCounter::CopyCounter() : store_(std::make_unique<Store>()) {}
CopyCounter::~CopyCounter() = default;
CopyCounter::CopyCounter(CopyCounter&&) noexcept = default;
CopyCounter& CopyCounter::operator=(CopyCounter&&) noexcept = default;

void CopyCounter::add(const BattleSummary& log) {
    Store& s = *store_;
    if (log.order >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many logs to tell copies apart");
    }
    if (log.order >= s.stamps.size()) {
        s.stamps.resize(log.order + 1, 0);
        s.seen.resize(log.order + 1, false);
    }
    if (s.seen[log.order]) {
        throw std::logic_error("a log given twice to a CopyCounter");
    }
    s.seen[log.order] = true;
    s.stamps[log.order] = CopyStamp(log);
    if (!IsCounted(log)) {
        return;
    }
    const Hash128 key = HashOf(CopiesKey(log));

    const std::string_view file = log.file;
    const std::size_t separator = compact::LastSeparator(file);
    // The folder part keeps its separator, so that a file at the top
    // ("x.log") and one at the root ("/x.log") stay apart when read again.
    const std::string_view folder =
        separator == std::string_view::npos ? std::string_view() : file.substr(0, separator + 1);
    const std::string_view name =
        separator == std::string_view::npos ? file : file.substr(separator + 1);
    if (s.names.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
        name.size() >= (std::uint32_t{1} << 31)) {
        throw std::length_error("too many logs to tell copies apart");
    }
    auto found = s.folderNumbers.find(std::string(folder));
    if (found == s.folderNumbers.end()) {
        found = s.folderNumbers
                    .emplace(std::string(folder), static_cast<std::uint32_t>(s.folders.size()))
                    .first;
        s.folders.emplace_back(folder);
    }
    Store::Kept k;
    k.key = key;
    k.seconds = battles::PlayedAtSeconds(log.date, log.modified);
    const bool units = HoldsUnits(log);
    k.details = HashOf(Details(log, units)).b;
    k.order = static_cast<std::uint32_t>(log.order);
    k.folder = found->second;
    k.nameAt = static_cast<std::uint32_t>(s.names.size());
    k.nameSize = static_cast<std::uint32_t>(name.size());
    k.units = units ? 1 : 0;
    s.names += name;
    s.kept.push_back(k);
}

CopyOutcome CopyCounter::finish() && {
    Store& s = *store_;
    CopyOutcome out;
    out.copies.assign(s.stamps.size(), 1);
    out.stamps = std::move(s.stamps);
    s.seen = {};
    std::deque<Store::Kept>& kept = s.kept;
    // Logs that agree on the key, by date: each joins the battle of the
    // earliest of them not more than the window before it.
    std::sort(kept.begin(), kept.end(), [&](const Store::Kept& a, const Store::Kept& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        if (a.seconds != b.seconds) {
            return a.seconds < b.seconds;
        }
        return s.before(a, b);
    });
    std::vector<std::pair<std::uint32_t, std::vector<CopySuspect>>> suspects;
    std::size_t start = 0;
    while (start < kept.size()) {
        std::size_t end = start + 1;
        while (end < kept.size() && kept[end].key == kept[start].key &&
               kept[end].seconds - kept[start].seconds <= kCopyWindowSeconds) {
            ++end;
        }
        if (end - start > 1) {
            std::sort(kept.begin() + static_cast<std::ptrdiff_t>(start),
                      kept.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](const Store::Kept& a, const Store::Kept& b) { return s.before(a, b); });
            const Store::Kept& first = kept[start];
            out.copies[first.order] = static_cast<std::uint32_t>(end - start);
            std::vector<CopySuspect> differing;
            for (std::size_t i = start + 1; i < end; ++i) {
                out.copies[kept[i].order] = 0;
                if (kept[i].details != first.details) {
                    if (differing.empty()) {
                        differing.push_back({first.order, s.file(first), first.units != 0});
                    }
                    differing.push_back({kept[i].order, s.file(kept[i]), kept[i].units != 0});
                }
            }
            if (!differing.empty()) {
                suspects.emplace_back(first.order, std::move(differing));
            }
        }
        start = end;
    }
    std::sort(suspects.begin(), suspects.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [first, battle] : suspects) {
        out.suspects.push_back(std::move(battle));
    }
    store_ = std::make_unique<Store>();
    return out;
}

std::uint64_t CopyStamp(const BattleSummary& log) {
    // What the cache too tells a changed log by, so that a reading that
    // asks for less of each log (no players) still checks it.
    std::string text;
    Put(text, log.file);
    Put(text, static_cast<std::int64_t>(log.size));
    Put(text, log.modified);
    return HashOf(text).b;
}

std::vector<Disagreement>
SuspectDisagreements(const CopyOutcome& outcome,
                     std::unordered_map<std::string, BattleSummary>& read) {
    std::vector<Disagreement> out;
    std::vector<const BattleSummary*> battle;
    for (const std::vector<CopySuspect>& suspects : outcome.suspects) {
        battle.clear();
        for (const CopySuspect& suspect : suspects) {
            const auto found = read.find(suspect.file);
            if (found == read.end() || suspect.order >= outcome.stamps.size() ||
                CopyStamp(found->second) != outcome.stamps[suspect.order]) {
                continue;
            }
            if (!suspect.units) {
                for (PlayerSummary& p : found->second.players) {
                    p.units.clear();
                }
            }
            battle.push_back(&found->second);
        }
        // The copies among copies of one battle: all one battle still, with
        // the same copy first.
        CopyGroups groups = FindCopies(battle);
        for (Disagreement& d : groups.disagreements) {
            out.push_back(std::move(d));
        }
    }
    return out;
}

} // namespace ladder
