// battlelog report, run in-process: which battles get pages, and the exit
// statuses of a site that cannot or may not be written.
#include "Commands.h"
#include "LogBuilder.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

std::size_t Files(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The command's status, with a cache of the test's own.
int Report(std::vector<std::string> args) {
    static const testsupport::TempDir cache;
    const std::vector<std::string_view> views(args.begin(), args.end());
    cli::StringStream out;
    cli::StringStream err;
    cli::CommandIo io(out, err);
    io.cacheFile = cache / "battles.sqlite";
    return cli::RunReport(io, views);
}

testlog::Log Battle(std::string date, std::string time) {
    testlog::Log log;
    log.date = std::move(date);
    log.time = std::move(time);
    log.victoryFor = "DEFENDERS";
    return log;
}

// A clan's pooled folder: Alice's and Bob's copies of one battle (their
// clocks two hours apart), a rematch the next day, and a battle against the
// computer.
void WritePool(const testsupport::TempDir& dir) {
    fs::create_directories(dir.path() / "pool/alice");
    fs::create_directories(dir.path() / "pool/bob");
    dir.write("pool/alice/1.log", testlog::Text(Battle("12/03/2003", "21:14:00")));
    dir.write("pool/bob/1.log", testlog::Text(Battle("12/03/2003", "23:14:00")));
    dir.write("pool/bob/2.log", testlog::Text(Battle("13/03/2003", "21:00:00")));
    testlog::Log computer = Battle("14/03/2003", "20:00:00");
    computer.players[1].type = "AI";
    dir.write("pool/bob/3.log", testlog::Text(computer));
}

TEST(ReportCommandTest, EachBattleOnceAndAPageForEachPlayer) {
    testsupport::TempDir dir;
    WritePool(dir);
    const std::string site = dir / "site";
    ASSERT_EQ(Report({"--html", site, "-r", "--no-cache", "--title", "Us", dir / "pool"}), 0);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
    EXPECT_EQ(Files(dir.path() / "site/players"), 2U);
    const std::string index = Read(dir.path() / "site/index.html");
    EXPECT_EQ(Count(index, "<tr><td class=\"date\""), 2U);
    EXPECT_NE(index.find("<title>Us</title>"), std::string::npos);
    // Again, over the first site.
    ASSERT_EQ(Report({"--html", site, "-r", "--no-cache", dir / "pool"}), 0);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
}

TEST(ReportCommandTest, AFoldedNameIsOnePlayerWithOnePageUnderHisNewName) {
    testsupport::TempDir dir;
    WritePool(dir);
    testlog::Log renamed = Battle("15/03/2003", "21:00:00");
    renamed.players[1].name = "Robert";
    renamed.defenders = "Robert";
    dir.write("pool/bob/4.log", testlog::Text(renamed));
    dir.write("names.txt", "# Bob took his full name\nBob = Robert\n");
    ASSERT_EQ(Report({"--html", dir / "site", "-r", "--no-cache", "--names", dir / "names.txt",
                      dir / "pool"}),
              0);
    EXPECT_EQ(Files(dir.path() / "site/players"), 2U);
    const std::string index = Read(dir.path() / "site/index.html");
    EXPECT_EQ(index.find(">Bob</a>"), std::string::npos);
    EXPECT_NE(index.find(">Robert</a></th><td class=\"num\" data-v=\""), std::string::npos);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 3U);
}

TEST(ReportCommandTest, ASiteIsWrittenWithAnInvalidLogAndTheStatusSaysSo) {
    testsupport::TempDir dir;
    WritePool(dir);
    dir.write("pool/broken.log", "not a battle log\r\n");
    EXPECT_EQ(Report({"--html", dir / "site", "-r", "--no-cache", dir / "pool"}), 1);
    EXPECT_EQ(Files(dir.path() / "site/battles"), 2U);
}

TEST(ReportCommandTest, WhatMayNotBeWrittenIsRefused) {
    testsupport::TempDir dir;
    WritePool(dir);
    fs::create_directory(dir.path() / "mine");
    dir.write("mine/notes.txt", "mine");
    dir.write("names.txt", "Alice\n");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--html", dir / "mine", dir / "pool"}, 2},
        {{"--html", dir / "names.txt", dir / "pool"}, 2},
        {{"--html", dir / "site", "--names", dir / "names.txt", dir / "pool"}, 2},
        {{"--html", dir / "site", "--names", dir / "missing.txt", dir / "pool"}, 2},
        {{dir / "pool"}, 2},
        {{"--html", dir / "site"}, 2},
        {{"--html", dir / "site", "--title"}, 2},
        {{"--html", dir / "site", dir / "missing"}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report(c.args), c.status) << c.args.back();
    }
    EXPECT_EQ(Read(dir.path() / "mine/notes.txt"), "mine");
    EXPECT_EQ(Files(dir.path() / "mine"), 1U);
    EXPECT_FALSE(fs::exists(dir.path() / "site/index.html") &&
                 Files(dir.path() / "site/battles") > 0);
}

// Err that does `act` once, when the copies' disagreement is said: after
// the first reading of the logs, before any battle's page is written.
class ActingErr final : public cli::Stream {
public:
    explicit ActingErr(std::function<void()> act) : act_(std::move(act)) {}
    bool write(std::string_view text) override {
        text_ += text;
        if (act_ && text.find("differ in") != std::string_view::npos) {
            std::exchange(act_, {})();
        }
        return true;
    }
    bool flush() override { return true; }
    std::string failure() const override { return {}; }
    std::string text_;

private:
    std::function<void()> act_;
};

// Once a page cannot be written the site is lost: no later page is tried
// (the message names the first battle's), nothing is put in place and the
// new folder goes.
TEST(ReportCommandTest, AfterAPageFailsToWriteNoMoreAreTriedAndNothingIsPutInPlace) {
    testsupport::TempDir dir;
    WritePool(dir);
    testlog::Log differs = Battle("12/03/2003", "23:14:00");
    differs.attackersFlorins = "4000";
    dir.write("pool/bob/1.log", testlog::Text(differs));
    // Where the pages go: the new folder's "battles", a file now.
    ActingErr err([&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with(".site.new-")) {
                fs::remove_all(entry.path() / "battles");
                std::ofstream(entry.path() / "battles") << "in the way";
            }
        }
    });
    cli::StringStream out;
    cli::CommandIo io(out, err);
    io.cacheFile = dir / "cache.sqlite";
    const std::vector<std::string> args = {"--html", dir / "site", "-r", dir / "pool"};
    const std::vector<std::string_view> views(args.begin(), args.end());
    EXPECT_EQ(cli::RunReport(io, views), 1);
    EXPECT_EQ(Count(err.text_, "battlelog report: "), 1U) << err.text_;
    EXPECT_NE(err.text_.find(": cannot write battles/2003-03-12-2114-"), std::string::npos)
        << err.text_;
    EXPECT_FALSE(fs::exists(dir.path() / "site"));
    EXPECT_EQ(Files(dir.path()), 2U); // pool and the cache
}

} // namespace
