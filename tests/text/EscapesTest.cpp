// The escapes for CSV, terminals, web pages and file names, as a
// spreadsheet, a terminal, a browser and a reader of the exports meet them.
#include "text/Escapes.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace text {
namespace {

// Feeds raw bytes to the escaping functions and compares the whole result with a written-out text.
// The CSV and JSON functions append to a string the caller owns, which is why CSV has a small
// wrapper here, while the others return their text. File names are also turned back into their
// bytes, to show that the quoted form loses nothing.
std::string CsvField(std::string_view field) {
    std::string out;
    AppendCsvField(out, field);
    return out;
}

TEST(CsvFieldTest, TextsThatASpreadsheetWouldRunAreMadePlainText) {
    // The apostrophe goes in before the field is quoted, so it stands inside the quotes, as with
    // the carriage return. A sign further on, as in a=1, changes nothing, and a comma brings
    // quotes without an apostrophe.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+cmd", "'+cmd"},
        {"-=Clan=-Bob", "'-=Clan=-Bob"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=1", "a=1"},
        {"Bo, Jr", "\"Bo, Jr\""},
        {"", ""},
    };
    for (const auto& [field, written] : cases) {
        EXPECT_EQ(CsvField(field), written) << field;
    }
}

TEST(VisibleTest, NoControlCharacterReachesTheTerminal) {
    // Controls below 0x20 become the picture at U+2400 plus their value, so ESC (0x1B) is U+241B.
    // Some literals are split because a following b, c or digit would be read as part of the hex
    // escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1B[2J\x1B]0;owned\x07", "\xE2\x90\x9B[2J\xE2\x90\x9B]0;owned\xE2\x90\x87"},
        {"a\tb\nc\x7F", "a\xE2\x90\x89"
                        "b\xE2\x90\x8A"
                        "c\xE2\x90\xA1"},
        {"\xC2\x9B"
         "31m",
         "<U+009B>31m"}, // CSI as one C1 character
        {"\xC2\x9D"
         "0;x",
         "<U+009D>0;x"},                                  // OSC
        {"abc\xE2\x80\xAEgpj.exe", "abc<U+202E>gpj.exe"}, // turns the text round
        {"caf\xE9", "caf<E9>"},                           // no UTF-8
        {"J\xC3\xBCrgen \xE6\x97\xA5", "J\xC3\xBCrgen \xE6\x97\xA5"},
    };
    for (const auto& [input, shown] : cases) {
        EXPECT_EQ(Visible(input), shown) << input;
    }
}

TEST(FileNameTest, EveryNameGetsATextOfItsOwnAndCanBeHadBack) {
    // The third and fourth names must not meet: one holds the byte E9, the other the four
    // characters \xE9. The byte forces quotes, while plain backslashes do not. A name that starts
    // with a quote is quoted too, or it would pass for a quoted text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"logs/caf\xC3\xA9.log", "logs/caf\xC3\xA9.log"},
        {"C:\\logs\\a.log", "C:\\logs\\a.log"},
        {"logs/caf\xE9.log", "\"logs/caf\\xE9.log\""},
        {"logs/caf\\xE9.log", "logs/caf\\xE9.log"},
        {"\"logs/caf\\xE9.log\"", "\"\\\"logs/caf\\\\xE9.log\\\"\""},
        {"\"quoted\".log", "\"\\\"quoted\\\".log\""},
        {"\xED\xA0\x80.log", "\"\\xED\\xA0\\x80.log\""}, // a surrogate is no UTF-8
    };
    std::set<std::string> texts;
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(FileName(name), text) << name;
        texts.insert(FileName(name));
    }
    // A set drops duplicates, so two names that shared a text would make it smaller than the
    // table.
    EXPECT_EQ(texts.size(), cases.size());

    // Back from the text, as the export's documentation tells.
    const auto back = [](const std::string& text) {
        if (text.empty() || text.front() != '"') {
            return text;
        }
        std::string name;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // Three more characters are skipped here and one by the loop. A doubled backslash
            // falls to the next branch, which takes both, so the x after it stays a plain letter.
            if (text[i] == '\\' && text[i + 1] == 'x') {
                name += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else if (text[i] == '\\') {
                name += text[++i];
            } else {
                name += text[i];
            }
        }
        return name;
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(back(FileName(name)), name);
    }
}

TEST(JsonStringTest, EscapesQuotesBackslashesAndControlsOnly) {
    std::string out;
    AppendJsonString(out, "q\"\\\x01\t\xC3\xA9\x7F");
    EXPECT_EQ(out, "\"q\\\"\\\\\\u0001\\t\xC3\xA9\x7F\"");
}

// Texts from other people's games reach a page only as text.
TEST(HtmlTest, MarkupAndControlsBecomeText) {
    // The NUL case gives its length, since a view made from the bare literal would end at the NUL.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain Bob", "plain Bob"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"</script><script>", "&lt;/script&gt;&lt;script&gt;"},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
        {"&amp;", "&amp;amp;"},
        {std::string_view("a\0b", 3), "a\xE2\x90\x80"
                                      "b"}, // NUL as its picture
        {"tab\there", "tab\xE2\x90\x89here"},
        {"\x1B[2J", "\xE2\x90\x9B[2J"}, // ESC
        {"\x7F", "\xE2\x90\xA1"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                           // UTF-8 kept
        {"caf\xE9", "caf\xEF\xBF\xBD"},                           // not UTF-8
        {"\xC2\x85", "\xEF\xBF\xBD"},                             // a C1 control
        {"\xEF\xB7\x90", "\xEF\xBF\xBD"},                         // a noncharacter
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [input, html] : cases) {
        EXPECT_EQ(Html(input), html) << input;
    }
}

} // namespace
} // namespace text
