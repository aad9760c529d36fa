// A clan's season of battles, as its members' pooled log folders hold it: the
// same members meet again and again, each with a skill of his own that decides
// how often his side wins; every human in a battle keeps his own copy of the
// log, written by his own game with his own clock; now and then the computer
// fills a place, or a member fights it alone; and sides often ask for a
// rematch on the same map.
#pragma once

#include "BattleGenerator.h"
#include "Random.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct ClanMember {
    std::string name;
    // His folder in the pool: his name with what a file name should not hold
    // made '_'.
    std::string folder;
    // Hidden strength, around 0; a side's chance follows the sum of its players'.
    double skill = 0;
    // How much more often than others he plays.
    double keenness = 1;
    // His clock's distance from the clan's reference clock, in seconds: time
    // zones and clocks set by hand, within six and a quarter hours either way.
    std::int64_t clockOffset = 0;
};

struct ClanBattle {
    BattlePlan plan;
    // The members who were in the battle, each of whom has a copy of its log.
    std::vector<int> keepers;
    bool rematch = false;
};

class Clan {
public:
    // From 2 members to as many as there are player names.
    static int MaxMembers();

    Clan(int members, Range players, std::uint64_t seed);

    // The season's next battle, later than the one before.
    ClanBattle next();

    const std::vector<ClanMember>& members() const { return members_; }

private:
    std::vector<int> drawMembers(int count);

    std::vector<ClanMember> members_;
    Range players_;
    Random rng_;
    std::int64_t clock_;
    ClanBattle last_;
    bool haveLast_ = false;
};

} // namespace gen
