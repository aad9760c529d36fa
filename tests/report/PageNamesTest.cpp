// Page file names are safe on every system, distinct, and the same in every
// run.
#include "report/PageNames.h"

#include <gtest/gtest.h>
#include <set>

namespace report {
namespace {

// Lower-case letters and digits in runs joined by "-", then "-", 16
// hexadecimal digits and ".html".
bool IsSafeFileName(std::string_view file) {
    if (!file.ends_with(".html") || file.size() < 5 + 17 + 1) {
        return false;
    }
    const std::string_view hash = file.substr(file.size() - 5 - 16, 16);
    const std::string_view stem = file.substr(0, file.size() - 5 - 17);
    if (file[file.size() - 5 - 17] != '-' ||
        hash.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        stem.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string_view::npos) {
        return false;
    }
    return stem.front() != '-' && stem.back() != '-' && stem.find("--") == std::string_view::npos;
}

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
    PageNamer namer;
    std::set<std::string> seen;
    for (std::string_view name : names) {
        const std::string file = namer.name(name, name);
        EXPECT_TRUE(IsSafeFileName(file)) << file;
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
