// Cutting one line into tab-separated entries and into tokens.
#include "logreading/TextReader.h"

#include "logreading/LogFormatError.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace logreading {
namespace {

// Collects entries from the reader's current position until it throws, since the exception is the
// sole sign that none is left. A position beyond the 16-bit limit throws the same type and would
// look like a normal end here, so long texts are tested with direct calls instead.
std::vector<std::string> AllEntries(TextReader& reader) {
    std::vector<std::string> entries;
    for (;;) {
        try {
            entries.emplace_back(reader.getNextEntry());
        } catch (const LogFormatError&) {
            return entries;
        }
    }
}

// An empty list of entries means that the very first call must fail.
struct EntryCase {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
};

// Spaces are trimmed at the ends of the whole line before it is cut at tabs. So "  \t  \t "
// becomes "\t  \t", and the two spaces between the tabs survive as an entry.
TEST(TextReaderEntryTest, EntriesBetweenRunsOfTabs) {
    const EntryCase cases[] = {
        {"double tab is one separator", "12\t3\t\tROUTED", {"12", "3", "ROUTED"}},
        {"a tab after the last entry", "12\t3\t\tROUTED\t", {"12", "3", "ROUTED"}},
        {"single-character last entry", "1\t2\t7", {"1", "2", "7"}},
        {"one entry", "ALIVE", {"ALIVE"}},
        {"one character", "7", {"7"}},
        {"leading tabs are skipped", "\t\t1\t2", {"1", "2"}},
        {"spaces around the line go, the tab stays", "   \t1\t2  ", {"1", "2"}},
        {"spaces inside entries stay", "1 \t a b \t2", {"1 ", " a b ", "2"}},
        {"commas are no separator", "1,2\t3", {"1,2", "3"}},
        {"empty text", "", {}},
        {"only spaces", "    ", {}},
        {"only tabs", "\t\t\t", {}},
        {"spaces and tabs", "  \t  \t ", {"  "}},
    };
    // One reader serves all the cases, so each setTxt must also recover from a reader that has
    // just run out of entries.
    TextReader reader;
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        reader.setTxt(c.text);
        EXPECT_EQ(AllEntries(reader), c.entries);
        // Once none is left, every further call fails too.
        EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    }
}

// The second text arrives while "b" and "c" are still unread; neither may turn up among the new
// entries.
TEST(TextReaderEntryTest, SetTxtStartsAfreshWhateverCameBefore) {
    TextReader reader;
    reader.setTxt("a\tb\tc");
    EXPECT_EQ(reader.getNextEntry(), "a");
    reader.setTxt("x\ty");
    EXPECT_EQ(AllEntries(reader), (std::vector<std::string>{"x", "y"}));
    reader.setTxt("");
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    reader.setTxt("z");
    EXPECT_EQ(reader.getNextEntry(), "z");
}

// The caller's string is overwritten before the first read, so a reader that merely pointed at it
// would return the wrong entries.
TEST(TextReaderEntryTest, SetTxtDoesNotHoldOnToTheCallersText) {
    TextReader reader;
    std::string line = "1\t2";
    reader.setTxt(line);
    line = "changed";
    EXPECT_EQ(AllEntries(reader), (std::vector<std::string>{"1", "2"}));
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

// Commas and spaces separate tokens, unlike entries, and a run of mixed separators counts as one.
// So ",,a,," holds one token and no empty ones.
TEST(TextReaderTokenTest, TokensBetweenCommasSpacesAndTabs) {
    const TokenCase cases[] = {
        {"comma and spaces", "a, b  c", {"a", "b", "c"}},
        {"tabs", "\tx\t\ty\t", {"x", "y"}},
        {"one token", "word", {"word"}},
        {"separators only", " ,\t, ", {}},
        {"empty", "", {}},
        {"separators around", ",,a,,", {"a"}},
    };
    TextReader reader;
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        reader.setTxt(c.text);
        // Counting comes first on purpose: the tokens read below must still start at the
        // beginning.
        EXPECT_EQ(reader.CountTokens(), static_cast<int>(c.tokens.size()));
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            tokens.push_back(reader.getNextToken());
        }
        EXPECT_EQ(tokens, c.tokens);
        // Running out of tokens gives an empty string, where running out of entries throws. This
        // extra call precedes the isEOL check, so the table does not settle whether a last token
        // followed by separators already sets the mark.
        EXPECT_EQ(reader.getNextToken(), "");
        EXPECT_TRUE(reader.isEOL());
    }
}

// The mark is set together with the last token, not by the call after it. A loop that tests isEOL
// before using the token it just got would lose "c".
TEST(TextReaderTokenTest, EolIsSetByTheTokenThatEndsTheText) {
    TextReader reader;
    reader.setTxt("a, b  c");
    EXPECT_EQ(reader.CountTokens(), 3);
    EXPECT_EQ(reader.getNextToken(), "a");
    EXPECT_FALSE(reader.isEOL());
    EXPECT_EQ(reader.getNextToken(), "b");
    EXPECT_FALSE(reader.isEOL());
    EXPECT_EQ(reader.getNextToken(), "c");
    EXPECT_TRUE(reader.isEOL());
    EXPECT_EQ(reader.getNextToken(), "");
    EXPECT_TRUE(reader.isEOL());
}

// On empty text the end mark appears after a token has been asked for, and the next setTxt clears
// it.
TEST(TextReaderTokenTest, EmptyText) {
    TextReader reader;
    EXPECT_FALSE(reader.isEOL()) << "a new reader is not at its end";
    reader.setTxt("");
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    EXPECT_EQ(reader.getNextToken(), "");
    EXPECT_TRUE(reader.isEOL());
    EXPECT_EQ(reader.CountTokens(), 0);
    reader.setTxt("x");
    EXPECT_FALSE(reader.isEOL()) << "setTxt clears the end mark";
}

// The same text is cut in two ways at once: three entries "a b", "c,d" and "e", and five tokens
// "a" to "e". Interleaved calls show that neither walk moves the other, and resetPos puts both
// back to the start.
TEST(TextReaderTest, EntriesAndTokensKeepTheirOwnPositions) {
    TextReader reader;
    reader.setTxt("a b\tc,d\te");
    EXPECT_EQ(reader.getNextEntry(), "a b");
    EXPECT_EQ(reader.getNextToken(), "a");
    EXPECT_EQ(reader.getNextEntry(), "c,d");
    EXPECT_EQ(reader.getNextToken(), "b");
    EXPECT_EQ(reader.getNextToken(), "c");
    EXPECT_EQ(reader.CountTokens(), 5) << "counting moves no position";
    EXPECT_EQ(reader.getNextEntry(), "e");
    EXPECT_EQ(reader.getNextToken(), "d");

    reader.resetPos();
    EXPECT_FALSE(reader.isEOL());
    EXPECT_EQ(reader.getNextEntry(), "a b");
    EXPECT_EQ(reader.getNextToken(), "a");
}

// The mark is expected right after "one", although spaces follow it in the text handed in.
TEST(TextReaderTest, ResetPosClearsTheEndMarkAndKeepsTheText) {
    TextReader reader;
    reader.setTxt("  one  ");
    EXPECT_EQ(reader.getNextToken(), "one");
    EXPECT_TRUE(reader.isEOL());
    reader.resetPos();
    EXPECT_FALSE(reader.isEOL());
    EXPECT_EQ(reader.getNextToken(), "one");
    reader.resetPos();
    EXPECT_EQ(reader.getNextEntry(), "one");
}

// Positions and counts are 16-bit: a text of up to 32767 characters is cut
// in full; on a longer one, what needs a position past 32767 fails.
TEST(TextReaderLongTextTest, UpTo32767CharactersNothingFails) {
    // 32765 letters, a tab and a letter put the last character at position 32767, the largest a
    // signed 16-bit number holds.
    const std::string longest = std::string(32765, 'x') + "\ty";
    ASSERT_EQ(longest.size(), 32767u);
    TextReader reader;
    reader.setTxt(longest);
    EXPECT_EQ(reader.getNextEntry().size(), 32765u);
    EXPECT_EQ(reader.getNextEntry(), "y");
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    EXPECT_EQ(reader.CountTokens(), 2);
    EXPECT_EQ(reader.getNextToken().size(), 32765u);
    EXPECT_EQ(reader.getNextToken(), "y");
    EXPECT_TRUE(reader.isEOL());
    EXPECT_EQ(reader.getNextToken(), "");

    // Ending in separators, the token walk runs to the very end and past it.
    reader.setTxt(std::string(32766, 'x') + ",");
    // The comma stands at position 32767, so looking for a second token goes beyond the largest
    // position. That must still end in an empty string and not in a failure.
    EXPECT_EQ(reader.CountTokens(), 1);
    EXPECT_EQ(reader.getNextToken().size(), 32766u);
    EXPECT_EQ(reader.getNextToken(), "");
    EXPECT_TRUE(reader.isEOL());
}

TEST(TextReaderLongTextTest, OnALongerTextEntriesNearTheStartAreFine) {
    // The soldier lines' case: a few entries, then a long tail never read.
    const std::string line = "1\t2\t3\t" + std::string(40000, 'z');
    TextReader reader;
    // Setting an overlong text is accepted; the limit counts when a call needs a position beyond
    // it.
    reader.setTxt(line);
    EXPECT_EQ(reader.getNextEntry(), "1");
    EXPECT_EQ(reader.getNextEntry(), "2");
    EXPECT_EQ(reader.getNextEntry(), "3");
    // The tail has no tab: reaching its end needs position 40006.
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
}

TEST(TextReaderLongTextTest, AnEntryThatEndsPast32767Fails) {
    TextReader reader;
    // The tab after the entry stands at position 32768.
    reader.setTxt(std::string(32767, 'a') + "\tb");
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    // Ends at 32767 exactly, with its tab at 32767: fine, then the next
    // entry starts past 32767 and fails.
    reader.setTxt(std::string(32766, 'a') + "\tb");
    EXPECT_EQ(reader.getNextEntry().size(), 32766u);
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
    // Runs of tabs that reach past 32767 fail as well.
    reader.setTxt("a" + std::string(40000, '\t') + "b");
    // The tab that ends "a" is at position 2, so this entry is within reach. The next one would
    // start at position 40002, behind the run of tabs.
    EXPECT_EQ(reader.getNextEntry(), "a");
    EXPECT_THROW(reader.getNextEntry(), LogFormatError);
}

TEST(TextReaderLongTextTest, TokensAndCountsPast32767Fail) {
    TextReader reader;
    reader.setTxt("a b " + std::string(40000, 'c'));
    // Counting has to go through the whole text and so fails at once, while "a" and "b" near the
    // start can still be read. The failed count leaves the token position where it was.
    EXPECT_THROW(reader.CountTokens(), LogFormatError);
    EXPECT_EQ(reader.getNextToken(), "a");
    EXPECT_EQ(reader.getNextToken(), "b");
    EXPECT_THROW(reader.getNextToken(), LogFormatError);

    // A single token that ends one position too far is enough to make the count fail.
    reader.setTxt(std::string(32768, 'c'));
    EXPECT_THROW(reader.CountTokens(), LogFormatError);
}

} // namespace
} // namespace logreading

namespace logreading {
namespace {

// The entries of a text as the walk over positions finds them, character by
// character: the measure for the reader's faster ways on short and long texts.
std::vector<std::string> EntriesByWalking(std::string text) {
    // Text that is empty or all spaces finds no first character and must be handled apart, because
    // substr with npos as its start would throw.
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::vector<std::string> entries;
    std::size_t pos = 0; // 1-based position last reached
    for (;;) {
        // Steps before it looks, so the walk leaves the tab that ended the last entry and then
        // passes any further tabs. The size is tested first, which keeps the index within the
        // text.
        do {
            ++pos;
        } while (pos <= text.size() && text[pos - 1] == '\t');
        if (pos > text.size()) {
            return entries;
        }
        // Positions count from 1 and string indexes from 0, hence the pos - 1.
        const auto tab = text.find('\t', pos - 1);
        if (tab == std::string::npos) {
            entries.push_back(text.substr(pos - 1));
            // Leaves the walk on the last character, so the next step goes past the end and
            // returns.
            pos = text.size();
        } else {
            entries.push_back(text.substr(pos - 1, tab - (pos - 1)));
            // The index of the tab plus one is its 1-based position. For "a\t\tb" the walk takes
            // "a", stands at 2, steps over 3 to 4, takes "b" and ends at 5.
            pos = tab + 1;
        }
    }
}

// The seed is fixed and the numbers are reduced with a plain remainder, not a library distribution
// whose results may differ between implementations. A failing text therefore comes up again on the
// next run.
TEST(TextReaderEntryTest, AgreesWithAWalkOverEveryPositionOnManyTexts) {
    // Texts around the lengths where the reader changes its way of working.
    std::mt19937 random(20030214);
    // Three of the nine characters are tabs and two are spaces, which makes runs of tabs and
    // spaces at the ends frequent. An element is one byte, so sizeof gives their number.
    const char alphabet[] = {'\t', '\t', '\t', ' ', ' ', 'a', '7', ',', '\xe9'};
    TextReader reader;
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 139, so empty text is among the cases.
        const std::size_t length = random() % 140;
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % sizeof alphabet];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        const std::vector<std::string> expected = EntriesByWalking(text);
        reader.setTxt(text);
        EXPECT_EQ(AllEntries(reader), expected);
        EXPECT_THROW(reader.getNextEntry(), LogFormatError);
        // Starting again gives the same entries, whatever the tokens did.
        reader.resetPos();
        // Moves the token position alone; the entries that follow must still begin with the first.
        reader.getNextToken();
        EXPECT_EQ(AllEntries(reader), expected);
    }
}

} // namespace
} // namespace logreading
