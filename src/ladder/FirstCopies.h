// Which logs count for their battles, by the copies' rule of FindCopies,
// decided from a few bytes a log rather than from the logs' summaries: for
// commands that stream what they write (statistics, exports) and read the
// logs once more to write it, or keep their rows in a compact form of their
// own (lists).
//
//     ladder::CopyCounter counter;
//     // first run of the index: the names folded already
//     callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
//         for (const auto& log : batch) counter.add(log);
//     };
//     ladder::CopyOutcome outcome = std::move(counter).finish();
//     // the suspects' files read again, then:
//     ReportDisagreements(ladder::SuspectDisagreements(outcome, reread));
//     // second run: a log counts when outcome.copies[log.order] > 0, and is
//     // the log of the first run when CopyStamp(log) == outcome.stamps[log.order]
#pragma once

#include "Ladder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ladder {

// A copy whose figures beyond the copies' rule may differ from those of the
// copy that counts (or that copy itself).
struct CopySuspect {
    std::uint32_t order = 0; // battles::BattleSummary::order in the first run
    std::string file;        // as the index gave it
    // Whether its summary held units in the first run: only then do its
    // units count as differing.
    bool units = false;
};

struct CopyOutcome {
    // For each log, by its order: how many logs its battle has when it is
    // the copy that counts (1 for a log without copies), 0 when another
    // counts. The same as CopyGroups::copies.
    std::vector<std::uint32_t> copies;
    // For each log, by its order: its CopyStamp.
    std::vector<std::uint64_t> stamps;
    // For each battle whose copies' figures may differ: the copy that
    // counts, then the copies whose figures are not its own, in path order;
    // the battles in the order of the copies that count.
    std::vector<std::vector<CopySuspect>> suspects;
};

// Takes logs one at a time, each with its BattleSummary::order (from 0,
// with no gap, in any order of arrival) and its names folded already. Of a
// counted log it keeps about 50 bytes and its file's name (its folder once
// for all of that folder's logs), of any other 8 bytes; logs are told apart
// by 128-bit hashes of what the copies' rule compares, so that two logs
// that are not copies meet by chance about once in 2^128.
class CopyCounter {
public:
    CopyCounter();
    ~CopyCounter();
    CopyCounter(CopyCounter&&) noexcept;
    CopyCounter& operator=(CopyCounter&&) noexcept;

    void add(const battles::BattleSummary& log);

    // Which logs count, and which copies may differ.
    CopyOutcome finish() &&;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// What a second reading of a log must give for the first reading's outcome
// to hold: a hash of its file's name, size and modification time, which
// tell a changed log as the cache tells it, however little of the log the
// reading asks for.
std::uint64_t CopyStamp(const battles::BattleSummary& log);

// The disagreements (as FindCopies gives them) of the battles of
// `outcome.suspects`, from the suspects' summaries read again with their
// units (`read`, by file, names folded; the units of a suspect that held
// none in the first run are let go here). A suspect missing from `read`, or
// that changed since, is left out.
std::vector<Disagreement>
SuspectDisagreements(const CopyOutcome& outcome,
                     std::unordered_map<std::string, battles::BattleSummary>& read);

} // namespace ladder
