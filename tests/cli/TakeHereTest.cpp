// The index's batches taken on the calling thread while it reads on.
#include "TakeHere.h"

#include "LimitedThreads.h"
#include "TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// More logs than one batch holds, so that several are handed over.
constexpr int kLogs = 300;

class TakeHereTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kLogs; ++i) {
            // Copies of one sample named b1000.log to b1299.log. The numbers all have four digits,
            // so sorting by name is the same as sorting by number.
            std::filesystem::copy_file(std::filesystem::path(SAMPLES_DIR) / "2v2.log",
                                       dir.path() / ("b" + std::to_string(1000 + i) + ".log"));
        }
    }

    battles::IndexOptions Options(platform::ThreadStarter start = {}) const {
        battles::IndexOptions options;
        // Each test makes several runs or counts on a full reading, so nothing is kept from one
        // run for the next.
        options.useCache = false;
        options.withPlayers = false;
        options.threadStarter = std::move(start);
        return options;
    }

    testsupport::TempDir dir;
    // Set when the fixture is built, which GoogleTest does on the thread that then runs the test
    // body, the one calling RunTakingHere.
    const std::thread::id caller = std::this_thread::get_id();
};

TEST_F(TakeHereTest, BatchesComeInOrderOnTheCallingThreadAsTheIndexGivesThem) {
    battles::BattleIndex plain(Options());
    std::vector<std::string> expected;
    battles::IndexCallbacks direct;
    direct.batch = [&](std::vector<battles::BattleSummary>&& batch) {
        for (const auto& s : batch) {
            expected.push_back(s.file);
        }
    };
    // The index's own run, without RunTakingHere, gives the order of files that both runs below
    // must repeat.
    plain.run({dir.path().string()}, std::move(direct));

    // With the taker slower than the reader, and one batch held at most.
    for (const std::size_t held : {std::size_t{1}, std::size_t{4}}) {
        battles::BattleIndex index(Options());
        std::vector<std::string> files;
        std::size_t batches = 0;
        battles::IndexCallbacks callbacks;
        callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            for (const auto& s : batch) {
                // A log's order must equal the number of logs taken before it, so the first has 0
                // and the count runs on across batches without a gap or a repeat.
                EXPECT_EQ(s.order, files.size());
                files.push_back(s.file);
            }
            ++batches;
            // Slows the taker so that the reader can get ahead and meet the limit on batches held.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        const battles::IndexOutcome outcome =
            cli::RunTakingHere(index, {dir.path().string()}, std::move(callbacks), held);
        EXPECT_EQ(outcome.logs, static_cast<std::size_t>(kLogs));
        EXPECT_EQ(files, expected);
        // With a single batch the order between batches would go unchecked.
        EXPECT_GT(batches, 1U);
    }
}

TEST_F(TakeHereTest, WithoutAThreadTheRunIsMadeHereWithTheSameResults) {
    testsupport::LimitedThreads none(0);
    battles::BattleIndex index(Options(none.starter()));
    std::size_t taken = 0;
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<battles::BattleSummary>&& batch) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        taken += batch.size();
    };
    const battles::IndexOutcome outcome =
        cli::RunTakingHere(index, {dir.path().string()}, std::move(callbacks));
    EXPECT_EQ(taken, static_cast<std::size_t>(kLogs));
    EXPECT_EQ(outcome.logs, static_cast<std::size_t>(kLogs));
    // Shows that a thread was asked for and refused, and that the run did not simply do without
    // one.
    EXPECT_GT(none.asked(), 0);
}

TEST_F(TakeHereTest, ATakerThatThrowsEndsTheRunAndTheExceptionGoesOn) {
    battles::BattleIndex index(Options());
    int calls = 0;
    battles::IndexCallbacks callbacks;
    callbacks.batch = [&](std::vector<battles::BattleSummary>&&) {
        // Counted before the throw, so the failing call is included.
        ++calls;
        throw std::runtime_error("taker failed");
    };
    EXPECT_THROW(cli::RunTakingHere(index, {dir.path().string()}, std::move(callbacks), 1),
                 std::runtime_error);
    // The logs fill more than one batch, yet none is handed over after the one whose taker threw.
    EXPECT_EQ(calls, 1);
    // The index is free for another run.
    EXPECT_EQ(index.run({dir.path().string()}, {}).logs, static_cast<std::size_t>(kLogs));
}

} // namespace
