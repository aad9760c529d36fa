#include "settings/ProfileFile.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings::ProfileFile;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileFileRead, FindsTheValueAsWindowsDoes) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ProfileFile(c.text).Value(c.section, c.key), c.expected);
}

const std::string kLongValue = "/" + std::string(4095, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileRead,
    ::testing::Values(
        ReadCase{"Plain", "[Logfile Path]\nDir=/home/u/logs\n", "Logfile Path", "Dir",
                 "/home/u/logs"},
        ReadCase{"WindowsForm", "[Logfile Path]\r\nDir=C:\\Games\\MTW\\logfiles\r\n",
                 "Logfile Path", "Dir", "C:\\Games\\MTW\\logfiles"},
        ReadCase{"NoLastLineEnd", "[Logfile Path]\r\nDir=/x", "Logfile Path", "Dir", "/x"},
        ReadCase{"NamesIgnoreCase", "[LOGFILE path]\ndIR=/x\n", "Logfile Path", "Dir", "/x"},
        ReadCase{"SpacesAroundNamesAndValue", "  [ Logfile Path ]  \n \t Dir \t=  /a b  \n",
                 "Logfile Path", "Dir", "/a b"},
        ReadCase{"DoubleQuotesRemoved", "[S]\nk=\"  /a b  \"\n", "S", "k", "  /a b  "},
        ReadCase{"SingleQuotesRemoved", "[S]\nk='/a'\n", "S", "k", "/a"},
        ReadCase{"UnmatchedQuotesKept", "[S]\nk=\"/a'\n", "S", "k", "\"/a'"},
        ReadCase{"EqualsInValue", "[S]\nk=a=b\n", "S", "k", "a=b"},
        ReadCase{"EmptyValue", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"FirstKeyWins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        ReadCase{"FirstSectionWins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        ReadCase{"OnlyTheFirstSectionCounts", "[S]\na=1\n[S]\nk=2\n", "S", "k", std::nullopt},
        ReadCase{"KeyOfAnotherSection", "[A]\nk=1\n[B]\nx=2\n", "B", "k", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "k=1\n[S]\n", "S", "k", std::nullopt},
        ReadCase{"CommentIsNoKey", "[S]\n;k=1\n", "S", "k", std::nullopt},
        ReadCase{"UnknownLinesSkipped", "[S]\nnonsense\n[broken\nk=1\n", "S", "k", "1"},
        ReadCase{"SectionAbsent", "[A]\nk=1\n", "B", "k", std::nullopt},
        ReadCase{"EmptyFile", "", "S", "k", std::nullopt},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "1"},
        ReadCase{"EightBitTextPassesThrough", "[S]\nk=/home/Jos\xC3\xA9\n", "S", "k",
                 "/home/Jos\xC3\xA9"},
        ReadCase{"LongValueWhole", "[S]\nk=" + kLongValue + "\n", "S", "k", kLongValue}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileFileWrite, ChangesOnlyTheOneValue) {
    const WriteCase& c = GetParam();
    ProfileFile file(c.before);
    ASSERT_TRUE(file.SetValue(c.section, c.key, c.value));
    EXPECT_EQ(file.Text(), c.after);
    EXPECT_EQ(ProfileFile(file.Text()).Value(c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileWrite,
    ::testing::Values(
        WriteCase{"EmptyFile", "", "Logfile Path", "Dir", "/x", "[Logfile Path]\nDir=/x\n"},
        WriteCase{"ReplaceKeepsEverythingElse",
                  "; settings\r\n[Other]\r\nDir=/keep\r\n\r\n[Logfile Path]\r\n  dir = /old \r\n"
                  "Extra=1\r\n; note\r\n",
                  "Logfile Path", "Dir", "/new",
                  "; settings\r\n[Other]\r\nDir=/keep\r\n\r\n[Logfile Path]\r\n  dir=/new\r\n"
                  "Extra=1\r\n; note\r\n"},
        WriteCase{"AddKeyAtSectionEnd", "[S]\na=1\n\n[T]\nb=2\n", "S", "k", "v",
                  "[S]\na=1\nk=v\n\n[T]\nb=2\n"},
        WriteCase{"AddKeyToLastSectionWithoutLineEnd", "[S]\r\na=1", "S", "k", "v",
                  "[S]\r\na=1\r\nk=v\r\n"},
        WriteCase{"AddSectionKeepsLineEndStyle", "[A]\r\nx=1\r\n", "Logfile Path", "Dir", "/x",
                  "[A]\r\nx=1\r\n[Logfile Path]\r\nDir=/x\r\n"},
        WriteCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2",
                  "\xEF\xBB\xBF[S]\nk=2\n"},
        WriteCase{"SpacesAtEndsAreQuoted", "[S]\n", "S", "k", "/dir ", "[S]\nk=\"/dir \"\n"},
        WriteCase{"QuotedValueIsQuotedAgain", "[S]\n", "S", "k", "'a'", "[S]\nk=\"'a'\"\n"},
        WriteCase{"EmptyValue", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(ProfileFileWrite, RefusesWhatTheFormatCannotHold) {
    const std::string before = "[S]\nk=1\n";
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"S", "k", "/a\nb"}, {"S", "k", "/a\rb"}, {"S", "k", std::string("a\0b", 3)},
        {"S", "k=x", "v"},   {"S", " ", "v"},     {"S", ";k", "v"},
        {"S]x", "k", "v"},   {"S\n", "k", "v"},
    };
    for (const auto& c : cases) {
        ProfileFile file(before);
        EXPECT_FALSE(file.SetValue(c.section, c.key, c.value)) << c.section << " " << c.key;
        EXPECT_EQ(file.Text(), before);
    }
}

TEST(ProfileFileDisk, LoadOfAMissingFileIsEmptyAndOfAFolderFails) {
    const TempFolder temp;
    const auto missing = ProfileFile::Load(temp / "absent.ini");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->Text(), "");
    EXPECT_FALSE(ProfileFile::Load(temp.path()).has_value());
}

TEST(ProfileFileDisk, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const TempFolder temp;
    const std::string path = temp / "LogPath.INI";
    WriteFile(path, "[Logfile Path]\r\nDir=/old\r\n");
    ::chmod(path.c_str(), 0640);
    // A reader that has the old file open keeps seeing it whole: the new
    // content goes to a new file that is renamed into place.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    auto file = ProfileFile::Load(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->SetValue("Logfile Path", "Dir", "/new"));
    ASSERT_TRUE(file->Save(path));

    EXPECT_EQ(ReadFile(path), "[Logfile Path]\r\nDir=/new\r\n");
    char old[64] = {};
    EXPECT_EQ(::read(reader, old, sizeof old - 1), 26);
    EXPECT_STREQ(old, "[Logfile Path]\r\nDir=/old\r\n");
    ::close(reader);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ProfileFileDisk, SaveThroughASymbolicLinkKeepsTheLink) {
    const TempFolder temp;
    const std::string real = temp / "real/LogPath.INI";
    WriteFile(real, "[S]\nk=1\n");
    const std::string link = temp / "LogPath.INI";
    std::filesystem::create_symlink(real, link);

    ProfileFile file(ReadFile(link));
    ASSERT_TRUE(file.SetValue("S", "k", "2"));
    ASSERT_TRUE(file.Save(link));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[S]\nk=2\n");
}

TEST(ProfileFileDisk, SaveFailsWithoutHarmWhereItCannotWrite) {
    const TempFolder temp;
    // A missing folder, and a folder standing where the file should be.
    EXPECT_FALSE(ProfileFile("[S]\n").Save(temp / "missing/LogPath.INI"));
    testing_support::MakeFolder(temp / "LogPath.INI");
    EXPECT_FALSE(ProfileFile("[S]\n").Save(temp / "LogPath.INI"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "LogPath.INI"));
}

TEST(ProfileFileDisk, SaveRefusesAReadOnlyFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file, so a read-only one cannot be shown here";
    }
    const TempFolder temp;
    const std::string path = temp / "LogPath.INI";
    WriteFile(path, "[S]\nk=1\n");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(ProfileFile("[S]\nk=2\n").Save(path));
    EXPECT_EQ(ReadFile(path), "[S]\nk=1\n");
}

} // namespace
