// Page file names are safe on every system, distinct, and the same in every
// run.
#include "report/PageNames.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace report {
namespace {

TEST(PageNamesTest, AnyNameGivesASafeDistinctFileName) {
    const std::string_view names[] = {
        "Bob",
        "bob",
        "BOB",
        "../../etc/passwd",
        "..",
        ".",
        "a/b",
        "a\\b",
        "CON",
        "con.txt",
        "LPT1",
        "nul",
        "Sm\xC3\xA9"
        "agol",
        "Smeagol",
        "",
        " ",
        "trailing.",
        "\xFF\xFE",
        std::string_view("nul\0byte", 8),
        "<img src=x onerror=alert(1)>",
        "a name far longer than any file name should hold, many times over and over again"};
    const std::regex safe("[a-z0-9]+(-[a-z0-9]+)*-[0-9a-f]{16}\\.html");
    PageNamer namer;
    std::set<std::string> seen;
    for (std::string_view name : names) {
        const std::string file = namer.name(name, name);
        EXPECT_TRUE(std::regex_match(file, safe)) << file;
        EXPECT_LE(file.size(), 40U + 1 + 16 + 5) << file;
        EXPECT_TRUE(seen.insert(file).second) << "two names give " << file;
        EXPECT_EQ(namer.name(name, name), file) << "asked again";
    }
    // What the reader sees of the name.
    PageNamer other;
    EXPECT_EQ(other
                  .name("Sm\xC3\xA9"
                        "agol",
                        "Sm\xC3\xA9"
                        "agol")
                  .substr(0, 8),
              "smeagol-");
    EXPECT_EQ(other.name("<b>Bob</b>", "<b>Bob</b>").substr(0, 8), "b-bob-b-");
}

TEST(PageNamesTest, TheSameNameGivesTheSameFileNameInEveryRun) {
    // The hash is FNV-1a over the bytes: these figures hold whatever the
    // platform or the order the names are asked in.
    EXPECT_EQ(NameHash("Bob"), 0x16566419b10316b4ULL);
    EXPECT_EQ(NameHash(""), 0xcbf29ce484222325ULL);
    PageNamer first;
    first.name("Alice", "Alice");
    EXPECT_EQ(first.name("Bob", "Bob"), "bob-16566419b10316b4.html");
    PageNamer second;
    EXPECT_EQ(second.name("Bob", "Bob"), "bob-16566419b10316b4.html");
}

TEST(PageNamesTest, KeysWhoseStemsMeetAreNumberedInTheOrderAsked) {
    PageNamer namer([](std::string_view) -> std::uint64_t { return 0xABC; });
    EXPECT_EQ(namer.name("Bob", "Bob"), "bob-0000000000000abc.html");
    EXPECT_EQ(namer.name("BOB", "BOB"), "bob-0000000000000abc-2.html");
    EXPECT_EQ(namer.name("Bob", "Bob"), "bob-0000000000000abc.html");
    EXPECT_EQ(namer.name("", ""), "x-0000000000000abc.html");
}

} // namespace
} // namespace report
