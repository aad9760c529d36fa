#include "Clan.h"

#include "Catalogue.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

namespace gen {
namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// The season opens on Monday 6 January 2003, 19:00 on the clan's clock.
constexpr std::int64_t kSeasonStart = 12058 * kDay + 19 * kHour;
// The computer plays about as well as a weaker member.
constexpr double kComputerSkill = -0.5;

std::string FolderName(std::string_view name) {
    std::string folder;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        folder += plain ? c : '_';
    }
    const auto first = folder.find_first_not_of('_');
    const auto last = folder.find_last_not_of('_');
    return first == std::string::npos ? "member" : folder.substr(first, last - first + 1);
}

// A smooth step from 0 to 1 through 1/2 at 0 that needs no library function,
// so that the same seed gives the same battles with every compiler.
double Chance(double strength) {
    const double p = 0.5 + 0.5 * strength / (1 + std::abs(strength));
    // Upsets happen.
    return std::clamp(p, 0.03, 0.97);
}

} // namespace

int Clan::MaxMembers() {
    return static_cast<int>(PlayerNames().size());
}

Clan::Clan(int members, Range players, std::uint64_t seed)
    : players_(players), rng_(seed ^ 0xC1A2F00DBA771E5ULL), clock_(kSeasonStart) {
    std::vector<std::string_view> names(PlayerNames().begin(), PlayerNames().end());
    rng_.shuffle(names);
    for (int i = 0; i < members; ++i) {
        ClanMember m;
        m.name = std::string(names[static_cast<std::size_t>(i)]);
        m.folder = FolderName(m.name);
        // About normal, with a spread of 1 and no tails beyond 3.
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            sum += rng_.unit();
        }
        m.skill = 2 * (sum - 1.5);
        m.keenness = rng_.real(0.3, 1.0);
        const std::int64_t zone = rng_.between(-6, 6) * kHour;
        m.clockOffset = zone + rng_.between(-15 * 60, 15 * 60);
        for (const ClanMember& other : members_) {
            if (other.folder == m.folder) {
                m.folder += '-';
                m.folder += std::to_string(i + 1);
            }
        }
        members_.push_back(std::move(m));
    }
}

std::vector<int> Clan::drawMembers(int count) {
    std::vector<int> free(members_.size());
    std::iota(free.begin(), free.end(), 0);
    std::vector<int> drawn;
    for (int i = 0; i < count && !free.empty(); ++i) {
        double total = 0;
        for (const int m : free) {
            total += members_[static_cast<std::size_t>(m)].keenness;
        }
        double r = rng_.unit() * total;
        std::size_t pick = free.size() - 1;
        for (std::size_t k = 0; k < free.size(); ++k) {
            r -= members_[static_cast<std::size_t>(free[k])].keenness;
            if (r < 0) {
                pick = k;
                break;
            }
        }
        drawn.push_back(free[pick]);
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return drawn;
}

ClanBattle Clan::next() {
    ClanBattle battle;
    if (haveLast_ && last_.plan.multiplayer && !last_.rematch && rng_.chance(0.12)) {
        // The same sides on the same map, straight after: another battle, with
        // figures of its own.
        battle = last_;
        battle.rematch = true;
        clock_ += rng_.between(20, 60) * kMinute;
    } else {
        const std::int64_t hour = clock_ % kDay / kHour;
        if (haveLast_ && hour >= 12 && hour < 23 && rng_.chance(0.8)) {
            clock_ += rng_.between(25, 80) * kMinute;
        } else {
            // The next evening they meet.
            const std::int64_t day = clock_ / kDay + rng_.between(1, 4);
            clock_ = day * kDay + 18 * kHour + rng_.between(0, 180) * kMinute;
        }

        int humans = 0;
        int computers = 0;
        const int most = static_cast<int>(members_.size());
        if (rng_.chance(0.08)) {
            // A member alone against the computer, offline.
            battle.plan.multiplayer = false;
            humans = 1;
            computers = rng_.between(1, 3);
        } else {
            const int count = rng_.between(players_.min, players_.max);
            if (rng_.chance(0.15)) {
                computers = rng_.between(1, std::max(1, count / 3));
            }
            humans = std::min(std::max(2, count - computers), most);
            computers = std::min(computers, 16 - humans);
        }
        battle.keepers = drawMembers(humans);
        std::vector<CastMember> cast;
        for (const int m : battle.keepers) {
            cast.push_back({members_[static_cast<std::size_t>(m)].name, true, false});
        }
        cast.resize(cast.size() + static_cast<std::size_t>(computers),
                    CastMember{{}, false, false});
        rng_.shuffle(cast);
        const int count = static_cast<int>(cast.size());
        const int attackers = count / 2 + ((count % 2 == 1 && rng_.chance(0.5)) ? 1 : 0);
        for (int i = 0; i < attackers; ++i) {
            cast[static_cast<std::size_t>(i)].attacker = true;
        }
        // Players are listed in the order they joined, which now and then mixes the sides.
        if (rng_.chance(0.25)) {
            rng_.shuffle(cast);
        }
        battle.plan.players = std::move(cast);
        battle.plan.map = std::string(rng_.pick(Provinces()));
    }

    // The sides' chances follow their players' skills, the larger side's more.
    double strength = 0;
    for (const CastMember& p : battle.plan.players) {
        double skill = kComputerSkill;
        if (p.human) {
            for (const ClanMember& m : members_) {
                if (m.name == p.name) {
                    skill = m.skill;
                }
            }
        }
        strength += p.attacker ? skill : -skill;
    }
    battle.plan.attackersChance =
        Chance(1.5 * strength / std::sqrt(static_cast<double>(battle.plan.players.size())));
    battle.plan.when = clock_;
    last_ = battle;
    haveLast_ = true;
    return battle;
}

} // namespace gen
