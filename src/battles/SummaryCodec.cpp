#include "SummaryCodec.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace battles {
namespace {

// The number of the encodings below, which every blob begins with: raised
// whenever one of them changes, so that a blob of another build's is
// refused, not misread.
constexpr unsigned char kFormat = 1;
constexpr std::size_t kChecksumBytes = 4;

// The fewest bytes that an item of each kind takes, so that a count is
// checked against the bytes left before anything is made for it: a
// damaged or hostile count cannot make the decoder take more memory than a
// small multiple of the blob.
constexpr std::size_t kLeastText = 1;     // its length
constexpr std::size_t kLeastPlayer = 13;  // name, type, stance, won, 7 totals, unit count, units
constexpr std::size_t kLeastUnit = 14;    // type, flags, 12 figures
constexpr std::size_t kLeastFigures = 12; // place, type, stance, won, 7 totals, unit count
constexpr std::size_t kLeastTotal = 6;    // type, 5 figures

// The longest game time ReadGameTimeSeconds gives: 999999:59:59.
constexpr std::int64_t kLongestGame = 999999LL * 3600 + 59 * 60 + 59;

// A checksum in which any change within one 8-byte block of `bytes` always
// changes the 64-bit state (each step is one-to-one in it), cut to 32 bits
// after a final mix: a flipped bit or a torn write is found but by a chance
// of one in four billion.
std::uint32_t Checksum(std::string_view bytes) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = 0x243F6A8885A308D3ULL ^ bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    const auto step = [&h](std::uint64_t word) {
        h = (h ^ word) * kOdd;
        h ^= h >> 32;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        step(word);
    }
    std::uint64_t last = 0;
    if (n > 0) {
        std::memcpy(&last, p, n);
    }
    step(last);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

// The payload of a blob of ours; false for one of another format, or one
// whose checksum does not match.
bool Unframe(std::string_view blob, std::string_view& payload) {
    if (blob.size() < 1 + kChecksumBytes || static_cast<unsigned char>(blob[0]) != kFormat) {
        return false;
    }
    const std::string_view sealed = blob.substr(0, blob.size() - kChecksumBytes);
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < kChecksumBytes; ++i) {
        stored |= std::uint32_t{static_cast<unsigned char>(blob[sealed.size() + i])} << (8 * i);
    }
    if (stored != Checksum(sealed)) {
        return false;
    }
    payload = sealed.substr(1);
    return true;
}

// Unsigned numbers as base-128 digits, low first; signed ones zigzagged so
// that small negatives stay short; an optional number is 0 for none and
// its zigzag plus 1 otherwise.
class Writer {
public:
    void u(std::uint64_t v) {
        while (v >= 0x80) {
            out_ += static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        out_ += static_cast<char>(v);
    }
    void s(std::int64_t v) { u(Zigzag(v)); }
    void opt(const std::optional<std::int64_t>& v) {
        if (!v) {
            u(0);
        } else {
            const std::uint64_t z = Zigzag(*v);
            // The one value whose zigzag has no room for the +1.
            if (z == std::numeric_limits<std::uint64_t>::max()) {
                u(0);
            } else {
                u(z + 1);
            }
        }
    }
    void text(const std::string& t) {
        u(t.size());
        out_ += t;
    }
    // A text most often one of `common`: its place there from 1, or 0 and
    // the text.
    void word(const std::string& t, std::span<const std::string_view> common) {
        std::uint64_t n = 1;
        for (const std::string_view c : common) {
            if (t == c) {
                u(n);
                return;
            }
            ++n;
        }
        u(0);
        text(t);
    }
    void bytes(const std::string& b) { out_ += b; }
    void texts(const std::vector<std::string>& ts) {
        u(ts.size());
        for (const auto& t : ts) {
            text(t);
        }
    }
    std::string take() { return std::move(out_); }
    // The bytes as a blob of the cache (FrameBlob).
    std::string takeBlob() { return FrameBlob(out_); }

private:
    static std::uint64_t Zigzag(std::int64_t v) {
        return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    }
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool u(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (in_.empty()) {
                return false;
            }
            const auto b = static_cast<unsigned char>(in_.front());
            in_.remove_prefix(1);
            v |= std::uint64_t{b & 0x7Fu} << shift;
            if ((b & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }
    bool s(std::int64_t& v) {
        std::uint64_t z = 0;
        if (!u(z)) {
            return false;
        }
        v = Unzigzag(z);
        return true;
    }
    template <class Int> bool small(Int& v) {
        std::int64_t wide = 0;
        if (!s(wide) || wide < std::numeric_limits<Int>::min() ||
            wide > std::numeric_limits<Int>::max()) {
            return false;
        }
        v = static_cast<Int>(wide);
        return true;
    }
    bool flag(bool& v) {
        std::uint64_t b = 0;
        if (!u(b) || b > 1) {
            return false;
        }
        v = b == 1;
        return true;
    }
    bool opt(std::optional<std::int64_t>& v) {
        std::uint64_t z = 0;
        if (!u(z)) {
            return false;
        }
        v = z == 0 ? std::nullopt : std::optional<std::int64_t>(Unzigzag(z - 1));
        return true;
    }
    bool text(std::string& t) {
        std::uint64_t n = 0;
        if (!u(n) || n > in_.size()) {
            return false;
        }
        t.assign(in_.substr(0, n));
        in_.remove_prefix(n);
        return true;
    }
    // A count of items that take at least `least` bytes each: refused when
    // the bytes left cannot hold that many, before anything is made for them.
    bool count(std::size_t& n, std::size_t least) {
        std::uint64_t v = 0;
        if (!u(v) || v > in_.size() / least) {
            return false;
        }
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool word(std::string& t, std::span<const std::string_view> common) {
        std::uint64_t n = 0;
        if (!u(n) || n > common.size()) {
            return false;
        }
        if (n == 0) {
            return text(t);
        }
        t.assign(common[n - 1]);
        return true;
    }
    // The next `n` bytes, dropped from the input.
    bool take(std::size_t n, std::string_view& out) {
        if (n > in_.size()) {
            return false;
        }
        out = in_.substr(0, n);
        in_.remove_prefix(n);
        return true;
    }
    bool texts(std::vector<std::string>& ts) {
        std::size_t n = 0;
        if (!count(n, kLeastText)) {
            return false;
        }
        ts.assign(n, std::string());
        for (auto& t : ts) {
            if (!text(t)) {
                return false;
            }
        }
        return true;
    }
    bool done() const { return in_.empty(); }

private:
    static std::int64_t Unzigzag(std::uint64_t z) {
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
    std::string_view in_;
};

constexpr std::string_view kTypes[] = {"Human", "AI"};
constexpr std::string_view kStances[] = {"Attacker", "Defender"};

// The players' figures without their units, as the head keeps them: each
// name by its place among the attackers and then the defenders (from 1),
// or 0 and the name.
std::string EncodePlayerFigures(const BattleSummary& b) {
    Writer w;
    w.u(b.players.size());
    for (const auto& p : b.players) {
        std::uint64_t place = 0;
        std::uint64_t n = 1;
        for (const auto* names : {&b.attackers, &b.defenders}) {
            for (const auto& name : *names) {
                if (place == 0 && name == p.name) {
                    place = n;
                }
                ++n;
            }
        }
        w.u(place);
        if (place == 0) {
            w.text(p.name);
        }
        w.word(p.type, kTypes);
        w.word(p.stance, kStances);
        w.u(p.won ? 1 : 0);
        w.opt(p.enemyKilled);
        w.opt(p.enemyCaptured);
        w.opt(p.menKilled);
        w.opt(p.menRouted);
        w.opt(p.generalsRank);
        w.opt(p.florinsSpent);
        w.opt(p.menCaptured);
        w.s(p.unitCount);
    }
    return w.take();
}

bool DecodePlayerFigures(std::string_view bytes, BattleSummary& b) {
    Reader r(bytes);
    std::size_t players = 0;
    if (!r.count(players, kLeastFigures)) {
        return false;
    }
    b.players.assign(players, PlayerSummary());
    const std::size_t attackers = b.attackers.size();
    for (auto& p : b.players) {
        std::uint64_t place = 0;
        if (!r.u(place) || place > attackers + b.defenders.size()) {
            return false;
        }
        if (place == 0) {
            if (!r.text(p.name)) {
                return false;
            }
        } else {
            p.name =
                place <= attackers ? b.attackers[place - 1] : b.defenders[place - 1 - attackers];
        }
        if (!r.word(p.type, kTypes) || !r.word(p.stance, kStances) || !r.flag(p.won) ||
            !r.opt(p.enemyKilled) || !r.opt(p.enemyCaptured) || !r.opt(p.menKilled) ||
            !r.opt(p.menRouted) || !r.opt(p.generalsRank) || !r.opt(p.florinsSpent) ||
            !r.opt(p.menCaptured) || !r.small(p.unitCount) || p.unitCount < 0) {
            return false;
        }
    }
    return r.done();
}

} // namespace

std::string EncodeSummaryHead(const BattleSummary& b) {
    Writer w;
    w.u(b.valid ? 1 : 0);
    w.text(b.error);
    if (b.date) {
        w.u(1);
        w.s(b.date->year);
        w.s(b.date->month);
        w.s(b.date->day);
        w.s(b.date->hour);
        w.s(b.date->minute);
        w.s(b.date->second);
    } else {
        w.u(0);
    }
    w.text(b.map);
    w.text(b.type);
    w.text(b.style);
    w.text(b.host);
    w.texts(b.attackers);
    w.texts(b.defenders);
    w.text(b.victoryFor);
    w.opt(b.lastedSeconds);
    w.s(b.playerCount);
    w.opt(b.attackersFlorins);
    w.opt(b.defendersFlorins);
    // Last, behind its length, so that a reader that wants no players
    // steps over it.
    const std::string figures = EncodePlayerFigures(b);
    w.u(figures.size());
    w.bytes(figures);
    return w.takeBlob();
}

std::string EncodeSummaryDetail(const BattleSummary& b) {
    Writer w;
    w.u(b.players.size());
    for (const auto& p : b.players) {
        w.text(p.name);
        w.text(p.type);
        w.text(p.stance);
        w.u(p.won ? 1 : 0);
        w.opt(p.enemyKilled);
        w.opt(p.enemyCaptured);
        w.opt(p.menKilled);
        w.opt(p.menRouted);
        w.opt(p.generalsRank);
        w.opt(p.florinsSpent);
        w.opt(p.menCaptured);
        w.s(p.unitCount);
        w.u(p.units.size());
        for (const auto& u : p.units) {
            w.text(u.type);
            w.u((u.general ? 1u : 0u) | (u.factionLeader ? 2u : 0u));
            for (const std::int32_t n :
                 {u.men, u.kills, u.losses, u.cost, u.valor, u.weapon, u.armour, u.routed, u.killed,
                  u.captured, u.remaining, u.friendlyKills}) {
                w.s(n);
            }
        }
    }
    w.texts(b.conditions);
    return w.takeBlob();
}

bool DecodeSummaryHead(std::string_view blob, BattleSummary& b, bool playerFigures) {
    std::string_view bytes;
    if (!Unframe(blob, bytes)) {
        return false;
    }
    Reader r(bytes);
    std::uint64_t hasDate = 0;
    if (!r.flag(b.valid) || !r.text(b.error) || !r.u(hasDate) || hasDate > 1) {
        return false;
    }
    b.date.reset();
    if (hasDate == 1) {
        BattleDateTime d;
        if (!r.small(d.year) || !r.small(d.month) || !r.small(d.day) || !r.small(d.hour) ||
            !r.small(d.minute) || !r.small(d.second) || !IsBattleDateTime(d)) {
            return false;
        }
        b.date = d;
    }
    std::size_t figuresSize = 0;
    std::string_view figures;
    if (!r.text(b.map) || !r.text(b.type) || !r.text(b.style) || !r.text(b.host) ||
        !r.texts(b.attackers) || !r.texts(b.defenders) || !r.text(b.victoryFor) ||
        !r.opt(b.lastedSeconds) || !r.small(b.playerCount) || !r.opt(b.attackersFlorins) ||
        !r.opt(b.defendersFlorins) || !r.count(figuresSize, 1) || !r.take(figuresSize, figures) ||
        !r.done()) {
        return false;
    }
    // Figures that no log gives are damage, however well they decode.
    if ((b.lastedSeconds && (*b.lastedSeconds < 0 || *b.lastedSeconds > kLongestGame)) ||
        b.playerCount < 0) {
        return false;
    }
    return !playerFigures || DecodePlayerFigures(figures, b);
}

bool DecodeSummaryDetail(std::string_view blob, BattleSummary& b) {
    std::string_view bytes;
    if (!Unframe(blob, bytes)) {
        return false;
    }
    Reader r(bytes);
    std::size_t players = 0;
    if (!r.count(players, kLeastPlayer)) {
        return false;
    }
    b.players.assign(players, PlayerSummary());
    for (auto& p : b.players) {
        std::size_t units = 0;
        if (!r.text(p.name) || !r.text(p.type) || !r.text(p.stance) || !r.flag(p.won) ||
            !r.opt(p.enemyKilled) || !r.opt(p.enemyCaptured) || !r.opt(p.menKilled) ||
            !r.opt(p.menRouted) || !r.opt(p.generalsRank) || !r.opt(p.florinsSpent) ||
            !r.opt(p.menCaptured) || !r.small(p.unitCount) || p.unitCount < 0 ||
            !r.count(units, kLeastUnit)) {
            return false;
        }
        p.units.assign(units, UnitSummary());
        for (auto& u : p.units) {
            std::uint64_t flags = 0;
            if (!r.text(u.type) || !r.u(flags) || flags > 3) {
                return false;
            }
            u.general = (flags & 1) != 0;
            u.factionLeader = (flags & 2) != 0;
            for (std::int32_t* n :
                 {&u.men, &u.kills, &u.losses, &u.cost, &u.valor, &u.weapon, &u.armour, &u.routed,
                  &u.killed, &u.captured, &u.remaining, &u.friendlyKills}) {
                if (!r.small(*n)) {
                    return false;
                }
            }
        }
    }
    return r.texts(b.conditions) &&
           (b.conditions.empty() || b.conditions.size() == kConditionCount) && r.done();
}

std::string EncodeUnitTotals(const UnitTotals& totals,
                             const std::function<std::uint32_t(std::uint32_t type)>& number) {
    Writer w;
    w.u(totals.rows.size());
    for (const auto& row : totals.rows) {
        w.u(number(row.type));
        w.s(row.fielded);
        w.s(row.men);
        w.s(row.kills);
        w.s(row.losses);
        w.s(row.cost);
    }
    return w.takeBlob();
}

bool DecodeUnitTotals(std::string_view blob, const std::vector<bool>& known,
                      std::vector<UnitTypeTotal>& rows) {
    std::string_view bytes;
    if (!Unframe(blob, bytes)) {
        return false;
    }
    Reader r(bytes);
    std::size_t count = 0;
    if (!r.count(count, kLeastTotal)) {
        return false;
    }
    rows.resize(count);
    for (auto& row : rows) {
        std::uint64_t type = 0;
        if (!r.u(type) || type >= known.size() || !known[type] || !r.s(row.fielded) ||
            !r.s(row.men) || !r.s(row.kills) || !r.s(row.losses) || !r.s(row.cost) ||
            row.fielded < 1) {
            return false;
        }
        row.type = static_cast<std::uint32_t>(type);
    }
    return r.done();
}

std::string FrameBlob(std::string_view payload) {
    std::string blob;
    blob.reserve(1 + payload.size() + kChecksumBytes);
    blob += static_cast<char>(kFormat);
    blob += payload;
    const std::uint32_t sum = Checksum(blob);
    for (std::size_t i = 0; i < kChecksumBytes; ++i) {
        blob += static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
    return blob;
}

} // namespace battles
