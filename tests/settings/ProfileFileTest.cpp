/*
 * Checks the ini text class first in memory and then on disk. Two tables feed it text: one looks
 * values up, the other sets a value and compares the whole resulting text byte for byte. The disk
 * tests save to temporary folders and look at content, permissions, links and leftovers. Cases
 * that might block, or that need a file size limit, run in a forked child, so that a hang or a
 * lowered limit cannot spoil the test process. Cases that depend on permission bits are skipped
 * for root, and those that need Linux behaviour are left out or skipped on Windows.
 */
#include "settings/ProfileFile.h"

#include "TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings::ProfileFile;
using testing_support::ChildEnd;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

#ifndef _WIN32
// Makes this process's writes to files fail past `bytes`, as a full disk
// would (for a child of RunInChild).
void LimitFileSize(rlim_t bytes) {
    // By default this signal kills the process, which RunInChild would report as a crash. Ignored,
    // it lets the write fail with an error, so that Save can answer false.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered along with the soft one, and an ordinary process cannot raise it
    // again. Calling this outside a child would therefore limit all later tests.
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
#endif

// One lookup in a given text. An expected value of nullopt means that the key is not found, which
// differs from an empty string for a key that is there without a value.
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

// With the slash this makes 4096 characters, which must come back uncut.
const std::string kLongValue = "/" + std::string(4095, 'x');

// The first match wins for sections and for keys. With "[S]\na=1\n[S]\nk=2\n" the lookup of k
// stops at the end of the first [S] and finds nothing, although the second one has the key. The
// case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileRead,
    ::testing::Values(
        ReadCase{"Plain", "[Logfile Path]\nDir=/home/u/logs\n", "Logfile Path", "Dir",
                 "/home/u/logs"},
        ReadCase{"WindowsForm", "[Logfile Path]\r\nDir=C:\\Games\\MTW\\logfiles\r\n",
                 "Logfile Path", "Dir", "C:\\Games\\MTW\\logfiles"},
        ReadCase{"NoLastLineEnd", "[Logfile Path]\r\nDir=/x", "Logfile Path", "Dir", "/x"},
        ReadCase{"CrAloneEndsALine", "[Logfile Path]\rDir=/x\r", "Logfile Path", "Dir", "/x"},
        ReadCase{"MixedLineEnds", "[A]\rk=1\n[S]\r\n\r\rk=2\n", "S", "k", "2"},
        ReadCase{"NamesIgnoreCase", "[LOGFILE path]\ndIR=/x\n", "Logfile Path", "Dir", "/x"},
        ReadCase{"SpacesAroundNamesAndValue", "  [ Logfile Path ]  \n \t Dir \t=  /a b  \n",
                 "Logfile Path", "Dir", "/a b"},
        ReadCase{"DoubleQuotesRemoved", "[S]\nk=\"  /a b  \"\n", "S", "k", "  /a b  "},
        ReadCase{"SingleQuotesRemoved", "[S]\nk='/a'\n", "S", "k", "/a"},
        ReadCase{"UnmatchedQuotesKept", "[S]\nk=\"/a'\n", "S", "k", "\"/a'"},
        ReadCase{"EqualsInValue", "[S]\nk=a=b\n", "S", "k", "a=b"},
        ReadCase{"EmptyValue", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"FirstKeyWins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        ReadCase{"KeyWithoutEqualsIsEmptyAndWinsFirst", "[S]\n  k  \nk=/x\n", "S", "k", ""},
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

// One change to a text, with the complete text expected afterwards, so that a stray change to any
// other line shows up.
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
    // Parsing the written text again proves the round trip: "/dir " is stored in quotes to keep
    // its last space and is read back without them.
    EXPECT_EQ(ProfileFile(file.Text()).Value(c.section, c.key), c.value);
}

// Added lines take the line end already used in the text, and an empty text gets "\n". A new key
// goes after the last line with content in its section, before the blank lines that part it from
// the next one. Replacing a value keeps the indent and spelling of the key but drops the spaces
// around the equals sign: "  dir = /old " becomes "  dir=/new".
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
        WriteCase{"AddSectionAfterCrAloneLines", "[A]\rx=1\r", "Logfile Path", "Dir", "/x",
                  "[A]\rx=1\r[Logfile Path]\rDir=/x\r"},
        WriteCase{"AddKeyAfterCrAloneLines", "[S]\ra=1\r[T]\r", "S", "k", "v",
                  "[S]\ra=1\rk=v\r[T]\r"},
        WriteCase{"KeyWithoutEqualsGetsOne", "[S]\n  Dir\n", "S", "dir", "/x", "[S]\n  Dir=/x\n"},
        WriteCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2",
                  "\xEF\xBB\xBF[S]\nk=2\n"},
        WriteCase{"SpacesAtEndsAreQuoted", "[S]\n", "S", "k", "/dir ", "[S]\nk=\"/dir \"\n"},
        WriteCase{"QuotedValueIsQuotedAgain", "[S]\n", "S", "k", "'a'", "[S]\nk=\"'a'\"\n"},
        WriteCase{"EmptyValue", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// Written out, these would be read back as something else: a line break would end the value early,
// "k=x" would split at its first equals sign, and ";k" would turn into a comment. SetValue must
// answer false and leave the text as it was.
TEST(ProfileFileWrite, RefusesWhatTheFormatCannotHold) {
    const std::string before = "[S]\nk=1\n";
    const struct {
        const char* section;
        const char* key;
        // This is a std::string because one case holds a NUL byte: "a\0b" needs its length of 3
        // given, as a plain C string would end after the a.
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

TEST(ProfileFileDisk, LoadOfAMissingFileIsEmpty) {
    const TempFolder temp;
    // The second path lacks its folder as well. Neither counts as a load failure, so a caller can
    // start from an empty text when no settings exist yet.
    for (const std::string& path : {temp / "absent.ini", temp / "absent/LogPath.INI"}) {
        const auto missing = ProfileFile::Load(path);
        ASSERT_TRUE(missing.has_value()) << path;
        EXPECT_EQ(missing->Text(), "");
    }
}

#ifndef _WIN32 // FIFOs, links to devices and child processes are Linux's
// What may stand where the settings file should be, other than a file.
struct Intruder {
    const char* name;
    // Receives the path where the settings file is expected and puts the intruder there.
    std::function<void(const std::string& path)> make;
};

void PrintTo(const Intruder& c, std::ostream* os) {
    *os << c.name;
}

class NotARegularFile : public ::testing::TestWithParam<Intruder> {
protected:
    void SetUp() override { GetParam().make(path); }
    // What stands at the path, to see that it is still there and untouched.
    std::string Kind() const {
        struct stat st {};
        // Uses lstat so that a link is reported as a link and not as its target. A save that
        // swapped the link for a regular file would then change the answer to "other".
        if (::lstat(path.c_str(), &st) != 0) {
            return "nothing";
        }
        return S_ISFIFO(st.st_mode)  ? "fifo"
               : S_ISLNK(st.st_mode) ? "link"
               : S_ISDIR(st.st_mode) ? "folder"
                                     : "other";
    }

    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of their declaration.
    TempFolder temp;
    const std::string path = temp / "LogPath.INI";
};

// Opening a FIFO can wait forever for its other end, and /dev/zero never runs out of bytes. Both
// attempts therefore run in a child, where blocking shows up as Hung and not as a test run that
// stands still.
TEST_P(NotARegularFile, IsNeitherReadNorWrittenAndNothingBlocks) {
    const std::string before = Kind();
    // Nothing is read: a link to nothing reads as a missing file.
    EXPECT_EQ(testing_support::RunInChild([this] {
                  // Refusing to load and loading an empty text are both accepted here; what must
                  // not happen is that content arrives from the intruder.
                  const auto file = ProfileFile::Load(path);
                  return !file || file->Text().empty();
              }),
              ChildEnd::True);
    EXPECT_EQ(testing_support::RunInChild([this] { return ProfileFile("[S]\nk=1\n").Save(path); }),
              ChildEnd::False);
    EXPECT_EQ(Kind(), before);
    // Nothing was made anywhere else either.
    EXPECT_FALSE(testing_support::PathExists(temp / "elsewhere.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotARegularFile,
    ::testing::Values(
        Intruder{"Fifo", [](const std::string& path) { testing_support::MakeFifo(path); }},
        Intruder{"Folder", [](const std::string& path) { testing_support::MakeFolder(path); }},
        Intruder{
            "LinkToADevice",
            [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        Intruder{"LinkToAFifo",
                 [](const std::string& path) {
                     // The FIFO gets a name of its own beside the link, so that the expected path
                     // itself holds only the link.
                     testing_support::MakeFifo(path + ".fifo");
                     std::filesystem::create_symlink(path + ".fifo", path);
                 }},
        // A link to nothing: a save through it would make a file elsewhere.
        Intruder{"DanglingLink",
                 [](const std::string& path) {
                     // The target lies in the test's temporary folder under the same name that the
                     // test body looks for afterwards; the two must be changed together.
                     const std::string folder = std::filesystem::path(path).parent_path();
                     std::filesystem::create_symlink(folder + "/elsewhere.ini", path);
                 }}),
    [](const ::testing::TestParamInfo<Intruder>& info) { return info.param.name; });
#endif

TEST(ProfileFileDisk, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a reader that holds the file open keeps it from being replaced; "
                    "ReplaceWaitsForAProgramThatHoldsTheFile covers that";
#else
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
    // Zero-filled, and read with one byte to spare, so that the content stays a terminated string
    // for the comparison.
    char old[64] = {};
    // The old text has 26 bytes: 14 for the section line, 8 for "Dir=/old" and two line ends of 2
    // bytes each. A file rewritten in place would show the new text through this descriptor.
    EXPECT_EQ(::read(reader, old, sizeof old - 1), 26);
    EXPECT_STREQ(old, "[Logfile Path]\r\nDir=/old\r\n");
    ::close(reader);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The new file must take over the mode of the one it replaces. The mask removes the file type
    // bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        ++entries;
    }
    // Only LogPath.INI itself may remain in the folder.
    EXPECT_EQ(entries, 1);
#endif
}

TEST(ProfileFileDisk, SaveThroughASymbolicLinkKeepsTheLink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    const TempFolder temp;
    const std::string real = temp / "real/LogPath.INI";
    WriteFile(real, "[S]\nk=1\n");
    const std::string link = temp / "LogPath.INI";
    std::filesystem::create_symlink(real, link);

    // The text is read without Load, so that this test depends only on how Save treats the link.
    ProfileFile file(ReadFile(link));
    ASSERT_TRUE(file.SetValue("S", "k", "2"));
    ASSERT_TRUE(file.Save(link));

    // Renaming a new file onto the link's own path would destroy the link and leave the real file
    // with its old text; the two checks catch both halves of that.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[S]\nk=2\n");
#endif
}

TEST(ProfileFileDisk, SaveFailsWithoutHarmWhereItCannotWrite) {
    const TempFolder temp;
    // A missing folder, and a folder standing where the file should be.
    EXPECT_FALSE(ProfileFile("[S]\n").Save(temp / "missing/LogPath.INI"));
    testing_support::MakeFolder(temp / "LogPath.INI");
    EXPECT_FALSE(ProfileFile("[S]\n").Save(temp / "LogPath.INI"));
    // The refused save must leave the folder standing.
    EXPECT_TRUE(std::filesystem::is_directory(temp / "LogPath.INI"));
}

TEST(ProfileFileDisk, SaveInAFolderThatMayNotBeWrittenOverwritesTheFileInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permission bits are Linux's";
#else
    // Permission bits do not hold root back, so the save would not be forced to write in place.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder, so the in-place case cannot be shown here";
    }
    const TempFolder temp;
    const std::string folder = temp / "program";
    const std::string path = folder + "/LogPath.INI";
    const std::string longer = "[Logfile Path]\nDir=/a/much/longer/folder/than/before\n";
    // The file has to be written before its folder loses write permission. After that no file can
    // be created in or renamed into the folder, while the existing file itself can still be
    // written.
    WriteFile(path, "[Logfile Path]\nDir=/old/folder/of/some/length\n");
    ::chmod(folder.c_str(), 0555);

    // The new text has 24 bytes and the old one 46, so this shows that the tail of the old text is
    // cut off. The next save grows the file to 53 bytes.
    EXPECT_TRUE(ProfileFile("[Logfile Path]\nDir=/new\n").Save(path));
    EXPECT_EQ(ReadFile(path), "[Logfile Path]\nDir=/new\n");
    EXPECT_TRUE(ProfileFile(longer).Save(path));
    EXPECT_EQ(ReadFile(path), longer);

    // With no room for the new content, the old one stays whole.
    EXPECT_EQ(testing_support::RunInChild([&path] {
                  // The child may not write past byte 8, but the new text needs 27, so the save
                  // cannot be completed.
                  LimitFileSize(8);
                  return ProfileFile("[Logfile Path]\nDir=/newest\n").Save(path);
              }),
              ChildEnd::False);
    EXPECT_EQ(ReadFile(path), longer);
    ::chmod(folder.c_str(), 0755);
#endif
}

TEST(ProfileFileDisk, ANewFileThatCannotBeWrittenWholeLeavesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "file size limits are Linux's";
#else
    const TempFolder temp;
    EXPECT_EQ(testing_support::RunInChild([&temp] {
                  LimitFileSize(8);
                  return ProfileFile("[Logfile Path]\nDir=/x\n").Save(temp / "LogPath.INI");
              }),
              ChildEnd::False);
    // Neither a LogPath.INI cut off at 8 bytes nor a temporary file may stay behind.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
#endif
}

// The folder is writable here, and on Linux a rename into it would replace even a read-only file.
// Save must therefore respect the permission of the file itself.
TEST(ProfileFileDisk, SaveRefusesAReadOnlyFile) {
#ifndef _WIN32
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file, so a read-only one cannot be shown here";
    }
#endif
    const TempFolder temp;
    const std::string path = temp / "LogPath.INI";
    WriteFile(path, "[S]\nk=1\n");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(ProfileFile("[S]\nk=2\n").Save(path));
    EXPECT_EQ(ReadFile(path), "[S]\nk=1\n");
}

} // namespace
