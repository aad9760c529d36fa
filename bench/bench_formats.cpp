// The row writers of `battlelog list` and `export`: CSV, JSON Lines and the
// table over 20,000 summaries held in memory, so that only the writing is
// timed (no reading, no cache, no output device).
#include "battles/Export.h"
#include "battles/Fields.h"
#include "battles/Formats.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// Works each row out from its index alone, with no random source, so every format writes the same
// rows in every run and the timings can be compared.
std::vector<battles::BattleSummary> Summaries(std::size_t count) {
    std::vector<battles::BattleSummary> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        battles::BattleSummary b;
        b.file = "logs/clan/battle-" + std::to_string(i) + ".log";
        b.valid = true;
        // Month and day cycle separately, and the day stops at 28 so that the date exists in every
        // month: i = 30 gives month 7, day 3.
        b.date = battles::BattleDateTime{
            2003, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 17, 49, 45};
        b.map = i % 3 == 0 ? "Navarre" : "Anatolia";
        b.type = "Multiplayer Battle";
        b.style = "High Period";
        b.host = i % 5 == 0 ? "J\xFCrgen" : "Rodrigo";
        // A hex escape takes in every hex digit after it, so the literal is split here; joined up,
        // the second e would be read as part of the escape.
        b.attackers = {"Ren\xE9"
                       "e",
                       "[KotR]M\xFCller", "Rodrigo"};
        b.defenders = {"\xC6thelred", "Raymond", "\xDE\xF3rir"};
        b.victoryFor = "ATTACKERS";
        b.lastedSeconds = 1588 + static_cast<std::int64_t>(i);
        b.playerCount = 6;
        b.attackersFlorins = 10000;
        b.defendersFlorins = 10000;
        out.push_back(std::move(b));
    }
    return out;
}

// Built on the first call and shared by the benchmarks after that. They call it before their timed
// loop, so making the rows is not measured.
const std::vector<battles::BattleSummary>& Corpus() {
    static const auto corpus = Summaries(20000);
    return corpus;
}

void Write(benchmark::State& state, battles::OutputFormat format) {
    const auto& battles = Corpus();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Set back on each pass, so that after the loop it holds the output of one pass, which is
        // then multiplied by the number of iterations.
        bytes = 0;
        battles::WriteList(battles, format, battles::kAnyWidth,
                           [&](std::string_view text) { bytes += text.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * battles.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ListCsv(benchmark::State& state) {
    Write(state, battles::OutputFormat::Csv);
}
void BM_ListJson(benchmark::State& state) {
    Write(state, battles::OutputFormat::Json);
}
void BM_ListTable(benchmark::State& state) {
    Write(state, battles::OutputFormat::Table);
}

// The battles rows of the export, as CsvExport writes them.
void BM_ExportBattlesCsv(benchmark::State& state) {
    const auto& battles = Corpus();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        // Both live for one pass over the rows: clearing the row between battles keeps its
        // capacity, while each new pass pays for its first allocations again.
        std::string row;
        battles::RowScratch scratch;
        for (const auto& b : battles) {
            row.clear();
            battles::AppendCsvRow(row, battles::BattleExportFields(), b, scratch);
            bytes += row.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * battles.size()));
}

// Real time makes the rates count against the wall clock rather than the processor time of the
// main thread.
BENCHMARK(BM_ListCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportBattlesCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
