// The compact records that the ladder keeps of counted logs while they
// arrive, and the copies among them: names and other repeated texts kept
// once and referred to by number, each log's players' figures packed into
// a few bytes. Internal to the ladder library.
#pragma once

#include "Ladder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ladder::compact {

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Where a path's folder ends: its last separator, or npos.
inline std::size_t LastSeparator(std::string_view path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

// A hint to the processor that the bytes at `at` are wanted soon.
inline void Prefetch(const void* at) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

// Texts met many times, each kept once and numbered from 0.
class Interner {
public:
    std::uint32_t intern(std::string_view text);
    std::optional<std::uint32_t> find(std::string_view text) const;
    const std::string& text(std::uint32_t id) const { return *texts_[id]; }
    std::size_t size() const { return texts_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    // A slot for a text among recent_, by a few of its bytes: cheap, and
    // enough to tell apart the few dozen texts a ladder meets most.
    static std::size_t Slot(std::string_view text) {
        if (text.empty()) {
            return 0;
        }
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        return (text.size() * 131 + byte(0) * 31 + byte(text.size() / 2) * 7 +
                byte(text.size() - 1)) %
               kRecent;
    }

    static constexpr std::size_t kRecent = 256;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
    std::vector<const std::string*> texts_; // the map's own keys, which stay put
    // The text last met in each slot, tried before the map: the same few
    // names, maps and battle types come in log after log.
    std::array<std::uint32_t, kRecent> recent_ = Unmet();

    static std::array<std::uint32_t, kRecent> Unmet() {
        std::array<std::uint32_t, kRecent> slots{};
        slots.fill(UINT32_MAX);
        return slots;
    }
};

// A name as logs write it, and what it stands for after the names map.
struct Name {
    std::uint32_t key = 0;    // in the log's bytes (NameMap::foldLogName): for the copies' rule
    std::uint32_t player = 0; // in UTF-8 (NameMap::fold): the ladder's player
};

// One player of a kept log, unpacked.
struct Player {
    std::uint32_t name = 0; // as the log writes it (Logs::name)
    bool attacker = false;
    std::int32_t unitCount = 0;
    std::optional<std::int64_t> enemyKilled;
    std::optional<std::int64_t> enemyCaptured;
    std::optional<std::int64_t> menKilled;
    std::optional<std::int64_t> menRouted;
    std::optional<std::int64_t> generalsRank;
    std::optional<std::int64_t> florinsSpent;
};

// The figures of a player that the copies' rule compares, in an order of
// their own: any order serves for telling keys equal.
struct KeyPlayer {
    std::uint32_t name = 0; // Name::key
    bool attacker = false;
    std::int32_t unitCount = 0;
    std::optional<std::int64_t> enemyKilled;
    std::optional<std::int64_t> menKilled;

    auto operator<=>(const KeyPlayer&) const = default;
};

// A kept log, unpacked.
struct Unpacked {
    std::optional<std::int64_t> attackersFlorins;
    std::optional<std::int64_t> defendersFlorins;
    std::vector<Player> players; // in section order
};

struct Log {
    std::size_t given = 0;    // its number among all the logs given
    std::size_t fileAt = 0;   // in the files' bytes
    std::size_t packedAt = 0; // in the packed bytes
    std::int64_t seconds = 0; // battles::PlayedAtSeconds
    battles::BattleDateTime date;
    std::uint32_t fileSize = 0;
    std::uint32_t folderSize = kNone; // the file's folder, up to its last separator; kNone: none
    std::uint32_t group = 0;          // the logs that agree on the copies' key
    std::uint32_t next = kNone;       // the next kept log of its group, in the order kept
};

// What the logs of one group agree on (besides their players).
struct Group {
    std::uint32_t first = kNone; // its logs, through Log::next
    std::uint32_t last = kNone;
    std::uint32_t map = 0; // in Logs::text
    std::uint32_t type = 0;
    std::uint32_t style = 0;
    std::optional<std::int64_t> lastedSeconds;
    bool attackersWon = false;
};

// The copies among the kept logs, by their places among them.
struct Copies {
    // For each kept log: the kept log that counts for its battle.
    std::vector<std::uint32_t> firstOf;
    // For each kept log: its battle's copies when it counts (1 alone), 0
    // when another counts.
    std::vector<std::uint32_t> copies;
    std::vector<Disagreement> disagreements; // in the order of the logs that count
};

// The counted logs given, each as a compact record.
class Logs {
public:
    explicit Logs(const NameMap& names) : names_(&names) {}

    // Keeps `log` (a LogFacts or a battles::BattleSummary), number `given`
    // among all the logs given, when it counts; false when it does not.
    template <class Given> bool add(const Given& log, std::size_t given);

    std::size_t size() const { return logs_.size(); }
    const Log& log(std::size_t i) const { return logs_[i]; }
    std::string_view file(std::size_t i) const {
        return {files_.data() + logs_[i].fileAt, logs_[i].fileSize};
    }
    // PathBefore() of two kept logs' files.
    bool pathBefore(std::size_t a, std::size_t b) const;
    const Group& group(std::size_t g) const { return groups_[g]; }
    void unpack(std::size_t i, Unpacked& into) const { unpackAt(logs_[i].packedAt, into); }
    // The same by the log's Log::packedAt, and a hint to the processor that
    // those bytes are wanted soon: a pass over logs in another order than
    // kept waits on memory otherwise.
    void unpackAt(std::size_t packedAt, Unpacked& into) const;
    void prefetch(std::size_t packedAt) const { Prefetch(packed_.data() + packedAt); }

    const Name& name(std::uint32_t id) const { return nameIds_[id]; }
    const std::string& keyName(std::uint32_t id) const { return keyNames_.text(id); }
    const std::string& player(std::uint32_t id) const { return players_.text(id); }
    std::size_t players() const { return players_.size(); }
    std::optional<std::uint32_t> findPlayer(std::string_view utf8) const {
        return players_.find(utf8);
    }
    const std::string& text(std::uint32_t id) const { return texts_.text(id); }
    std::size_t texts() const { return texts_.size(); }

    // The copies among the kept logs, by the rule of FindCopies: among all
    // of them, or among those that `chosen` (by their places) marks, the
    // others left as they are. `unitsDiffer` takes the logs' numbers among
    // all given.
    Copies copies(const UnitsDiffer& unitsDiffer, const std::vector<char>* chosen = nullptr) const;

private:
    std::uint32_t nameOf(std::string_view bytes);
    std::string_view packed(std::size_t i) const;

    const NameMap* names_;
    Interner raw_; // names as logs write them
    std::vector<Name> nameIds_;
    Interner keyNames_;
    Interner players_;
    Interner texts_;                                         // maps, battle types, game styles
    std::unordered_map<std::string, std::uint32_t> groupOf_; // by the copies' key
    std::vector<Group> groups_;
    std::vector<Log> logs_;
    std::string files_;
    std::string packed_;
    // Kept from one add() to the next, for their room.
    std::string key_;
    std::vector<KeyPlayer> keyPlayers_;
};

// Whether two copies' players fielded different units, for summaries that
// may hold them (where both do).
UnitsDiffer UnitsOf(std::span<const battles::BattleSummary* const> battles);

} // namespace ladder::compact
