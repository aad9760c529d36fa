#include "Ladder.h"

#include <algorithm>
#include <cmath>

namespace ladder {
namespace {

struct Team {
    double mu = 0;
    double sigma2 = 0;
};

Team TeamOf(std::span<const Rating> players, double addedVariance) {
    Team team;
    for (const Rating& r : players) {
        team.mu += r.mu;
        team.sigma2 += r.sigma * r.sigma + addedVariance;
    }
    return team;
}

} // namespace

RatedBattle RateBattle(std::span<const Rating> winners, std::span<const Rating> losers) {
    if (winners.empty() || losers.empty()) {
        throw std::invalid_argument("a battle needs a player on each side");
    }
    const double tau2 = kTau * kTau;
    const double beta2 = kBeta * kBeta;
    // The teams in the order of their ranks: the winners first.
    const Team teams[2] = {TeamOf(winners, tau2), TeamOf(losers, tau2)};
    double c2 = 0;
    for (const Team& t : teams) {
        c2 += t.sigma2 + beta2;
    }
    const double c = std::sqrt(c2);
    // exp(mu / c) of each team, scaled by the larger one so that neither
    // overflows; only their ratios matter.
    const double top = std::max(teams[0].mu, teams[1].mu) / c;
    const double e[2] = {std::exp(teams[0].mu / c - top), std::exp(teams[1].mu / c - top)};

    // Omega and Delta of each team i: over the ranks q not below its own,
    // with C_q the teams ranked q or worse and p(i, q) = e_i / sum over C_q.
    double omega[2] = {0, 0};
    double delta[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const double gamma = std::sqrt(teams[i].sigma2) / c;
        for (int q = 0; q <= i; ++q) {
            double sum = 0;
            for (int s = q; s < 2; ++s) {
                sum += e[s];
            }
            const double p = e[i] / sum;
            omega[i] += (q == i ? 1.0 - p : -p) * teams[i].sigma2 / c;
            delta[i] += gamma * teams[i].sigma2 / c2 * p * (1.0 - p);
        }
    }

    RatedBattle out;
    const auto update = [&](std::span<const Rating> players, int i, std::vector<Rating>& into) {
        into.reserve(players.size());
        for (const Rating& r : players) {
            const double sigma2 = r.sigma * r.sigma + tau2;
            const double share = sigma2 / teams[i].sigma2;
            Rating next;
            next.mu = r.mu + share * omega[i];
            next.sigma = std::sqrt(sigma2) * std::sqrt(std::max(1.0 - share * delta[i], kKappa));
            into.push_back(next);
        }
    };
    update(winners, 0, out.winners);
    update(losers, 1, out.losers);
    return out;
}

double WinChance(std::span<const Rating> a, std::span<const Rating> b) {
    const Team ta = TeamOf(a, 0);
    const Team tb = TeamOf(b, 0);
    const double x = (ta.mu - tb.mu) / std::sqrt(2.0 * kBeta * kBeta + ta.sigma2 + tb.sigma2);
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

} // namespace ladder
