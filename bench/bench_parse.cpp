// Parse throughput over the sample logs and the generated corpus, beside a
// plain pass over the same bytes that only finds line ends.
//
//   bench_parse [--samples=DIR] [--corpus=DIR] [Google Benchmark options]
#include "LineEnds.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Keeps the path beside the contents, so that the same log can be run from memory or from its
// file.
struct LogFile {
    std::string path;
    std::string bytes;
};

struct LogSet {
    std::string name;
    std::vector<LogFile> logs;
    std::size_t totalBytes = 0;
};

// A folder that cannot be opened sets the error code and yields no entries, so the set comes back
// empty and Usable reports it when a benchmark runs. Subfolders are not searched.
LogSet LoadLogs(const std::string& name, const std::filesystem::path& folder) {
    LogSet set{name, {}, 0};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".log") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            // The size is added before the string is moved from, since its contents cannot be
            // relied on afterwards.
            set.totalBytes += bytes.size();
            set.logs.push_back({entry.path().string(), std::move(bytes)});
        }
    }
    // A directory is listed in no particular order; sorting by path makes each run take the logs
    // in the same order.
    std::sort(set.logs.begin(), set.logs.end(),
              [](const LogFile& a, const LogFile& b) { return a.path < b.path; });
    return set;
}

bool Usable(benchmark::State& state, const LogSet& set) {
    if (set.logs.empty()) {
        // Marks this benchmark alone as failed, so the other set can still be measured; the caller
        // must return when it gets false.
        state.SkipWithError(("no logs in the " + set.name + " folder").c_str());
        return false;
    }
    return true;
}

// Each benchmark runs over a log either as bytes held in memory or as its
// file, so that the cost of reading the file shows apart.
void OpenBytes(const LogFile& log) {
    logreading::OpenLogBytes(log.bytes);
}
void OpenFile(const LogFile& log) {
    logreading::OpenLogFile(log.path);
}
void LineEndsOfBytes(const LogFile& log, bench::LineCount& count) {
    bench::CountLineEnds(log.bytes, count);
}
void LineEndsOfFile(const LogFile& log, bench::LineCount& count) {
    bench::CountFileLineEnds(log.path, count);
}

// The whole parse of every log of the set.
template <void (*Open)(const LogFile&)> void Parse(benchmark::State& state, const LogSet* set) {
    if (!Usable(state, *set)) {
        return;
    }
    std::size_t invalid = 0;
    for (auto _ : state) {
        for (const LogFile& log : set->logs) {
            // Has to come first: ReadBattleLog takes no argument and reads the log that was opened
            // last.
            Open(log);
            const logreading::BattleRecord battle = logreading::ReadBattleLog();
            // Only counted here, so that the timed loop does not branch out; a single invalid log
            // in any pass turns the whole result into an error below.
            invalid += battle.Valid ? 0 : 1;
            benchmark::DoNotOptimize(battle);
        }
    }
    if (invalid > 0) {
        state.SkipWithError("a log did not parse");
    }
    // The sizes are those found at loading, for the file variants too, so both variants are rated
    // over the same number of bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set->totalBytes));
}

// The plain pass over the same bytes: every line end found, nothing else.
template <void (*Count)(const LogFile&, bench::LineCount&)>
void LineEnds(benchmark::State& state, const LogSet* set) {
    if (!Usable(state, *set)) {
        return;
    }
    for (auto _ : state) {
        // Starts afresh on each pass and adds up over all logs of the set.
        bench::LineCount count;
        for (const LogFile& log : set->logs) {
            Count(log, count);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set->totalBytes));
}

// Returns the value of the first --name=value argument and takes that argument out of argv, or
// returns the fallback and leaves argv alone. With three arguments, the program, --samples=x and a
// benchmark option, the last moves to index 1 and argc becomes 2.
std::string TakeOption(int& argc, char** argv, std::string_view name, std::string fallback) {
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).substr(0, prefix.size()) == prefix) {
            // Copied before the shift below overwrites argv[i].
            std::string value(argv[i] + prefix.size());
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return value;
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    // The benchmarks keep pointers to these sets, so they must outlive the registration. Loading
    // also comes before benchmark::Initialize, because TakeOption has to remove the two folder
    // options before the check for unrecognized arguments.
    static const LogSet samples =
        LoadLogs("samples", TakeOption(argc, argv, "samples", BENCH_SAMPLES_DIR));
    static const LogSet corpus =
        LoadLogs("corpus", TakeOption(argc, argv, "corpus", BENCH_CORPUS_DIR));
    // Goes to stderr, so that the results on stdout stay whole for a program that reads them.
    std::fprintf(stderr, "samples: %zu logs, %zu bytes; corpus: %zu logs, %zu bytes\n",
                 samples.logs.size(), samples.totalBytes, corpus.logs.size(), corpus.totalBytes);

    // Every log here is valid; a message would only slow the loop.
    platform::SetMessageHandler([](const platform::Message&) {});

    // Four benchmarks for each set, named such as Parse/bytes/samples, so a filter can pick by
    // pass, by source or by set.
    for (const LogSet* set : {&samples, &corpus}) {
        benchmark::RegisterBenchmark(("Parse/bytes/" + set->name).c_str(), Parse<OpenBytes>, set);
        benchmark::RegisterBenchmark(("LineEnds/bytes/" + set->name).c_str(),
                                     LineEnds<LineEndsOfBytes>, set);
        benchmark::RegisterBenchmark(("Parse/files/" + set->name).c_str(), Parse<OpenFile>, set);
        benchmark::RegisterBenchmark(("LineEnds/files/" + set->name).c_str(),
                                     LineEnds<LineEndsOfFile>, set);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows, so anything still left after the program's name
    // is a mistake and ends the run before it measures.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
