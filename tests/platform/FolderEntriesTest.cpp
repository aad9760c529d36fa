// One read of a folder: which entries are logs, which are folders, in what
// order, and that no name loses a byte.
#include "platform/FolderEntries.h"

#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Names = std::vector<std::string>;

// Fills temporary folders with files, folders, links and FIFOs, then compares what the folder
// readers return with lists written out or sorted here. ReadFolderEntries gives logs and folders
// from one read, in an order for the logs that the caller may choose; ReadSubfolders and
// HasSubfolders must agree with it about folders. The order tests set the case-folding order
// against plain bytes, and the last ones cover names that are not UTF-8, folders that cannot be
// read, and links.
TEST(FolderEntriesTest, TellsVisibleLogsOfAnyCaseFromFoldersAndEverythingElse) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and symbolic links are Linux's";
#else
    const TempDir dir;
    for (const char* name : {"b.log", "A.LOG", "c.Log", "notes.txt", "log", ".hidden.log", ".log",
                             "d.log.bak", "e.logs"}) {
        dir.write(name, "x");
    }
    // "folder.log" has a log's name but is a folder: the type decides, not the ending.
    for (const char* name : {"alpha", "Sub", "folder.log", ".hidden"}) {
        fs::create_directory(dir / name);
    }
    fs::create_symlink(dir / "b.log", dir / "link.log");
    // With no target there is no type to go by, so a broken link is left out of both lists,
    // whatever its name.
    fs::create_symlink(dir / "missing", dir / "broken.log");
    fs::create_symlink(dir / "alpha", dir / "linked");
    fs::create_symlink(dir / "missing", dir / "broken");
    // A FIFO is neither, and reading the folder does not wait on it.
    ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0600), 0);

    const FolderEntries entries = ReadFolderEntries(dir.path().string());

    EXPECT_EQ(entries.logs, (Names{"A.LOG", "b.log", "c.Log", "link.log"}));
    // Folders go by bytes, unlike the logs above: "Sub" comes before "alpha" because 'S' is 0x53
    // and 'a' is 0x61.
    EXPECT_EQ(entries.folders, (Names{"Sub", "alpha", "folder.log", "linked"}));
    EXPECT_EQ(ReadSubfolders(dir.path().string()), entries.folders);
#endif
}

TEST(FolderEntriesTest, OrdersLogsByTheirLowerCaseFormsThenByBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in case are one name on Windows";
#else
    const TempDir dir;
    // Upper case sorts as lower case, so "_" comes before every letter;
    // accented letters fold too; names equal but for case go by bytes.
    const Names expected{"1.log",
                         "_b.log",
                         "a.LOG",
                         "a.log",
                         "B.log",
                         "z.log",
                         "\xC3\x89t\xC3\xA9.log" /* Été */,
                         "\xC3\xA9u.log" /* éu */,
                         "\xCE\xA9.log" /* Ω */};
    for (const std::string& name : expected) {
        dir.write(name, "");
    }
    EXPECT_EQ(ReadFolderEntries(dir.path().string()).logs, expected);
    // Sorting by bytes moves only "B.log", from after "a.log" to before "_b.log", as 'B' is 0x42
    // and '_' is 0x5F.
    Names bytes = expected;
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(ReadFolderEntries(dir.path().string(), LogOrder::Bytes).logs, bytes);
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end(), LogNameLess));
    // is_sorted would also accept a comparison that calls every pair equal, so one pair is checked
    // in both directions.
    EXPECT_FALSE(LogNameLess("B.log", "a.log"));
    EXPECT_TRUE(LogNameLess("a.log", "B.log"));
#endif
}

// By bytes, also where names share their first eight or sixteen bytes, one
// is the start of another, or a byte is above 0x7F.
TEST(FolderEntriesTest, OrdersLogsByBytesWhateverTheyShare) {
    const TempDir dir;
    // The two names ending in "-2" and "-10" share 25 bytes, and "-10" comes first since '1' is
    // below '2': digits are not read as numbers.
    Names names{"battle-00010.log",
                "battle-00002.log",
                "battle-000010.log",
                "battle-0000.log",
                "battle-00001-a-long-name-2.log",
                "battle-00001-a-long-name-10.log",
                "battle-00001-a-long-name.log",
                "battle-\xC3\xA9.log",
                "Battle-00001.log",
                "b.log",
                "\xC3\x89.log"};
    for (const std::string& name : names) {
        dir.write(name, "");
    }
    // std::string compares its bytes as unsigned, so those above 0x7F sort after all ASCII, which
    // the reader has to match.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ReadFolderEntries(dir.path().string(), LogOrder::Bytes).logs, names);
}

TEST(FolderEntriesTest, KeepsNamesThatAreNotUtf8ByteForByte) {
#ifdef _WIN32
    GTEST_SKIP() << "names on Windows are UTF-16: they cannot hold bytes that are not UTF-8";
#else
    const TempDir dir;
    // 0xE9 would open a three-byte UTF-8 sequence, but a dot follows, so any conversion to text
    // and back could change the name or fail.
    const std::string log = "caf\xE9.log"; // Windows-1252 "café"
    const std::string folder = "\xFF\xFE"; // no text at all
    dir.write(log, "x");
    fs::create_directory(dir / folder);

    const FolderEntries entries = ReadFolderEntries(dir.path().string());
    EXPECT_EQ(entries.logs, Names{log});
    EXPECT_EQ(entries.folders, Names{folder});
    EXPECT_EQ(ReadSubfolders(dir.path().string()), Names{folder});
    EXPECT_TRUE(HasSubfolders(dir.path().string()));
#endif
}

TEST(FolderEntriesTest, AFolderThatCannotBeReadThrows) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are Linux's";
#else
    const TempDir dir;
    const std::string file = dir.write("a.log", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The FIFO must be refused at once, since a plain open for reading would wait for a writer,
    // and the empty path must not be taken for the working folder.
    for (const std::string& folder : {dir / "missing", file, dir / "pipe", std::string()}) {
        EXPECT_THROW(ReadFolderEntries(folder), std::system_error) << folder;
        EXPECT_THROW(ReadSubfolders(folder), std::system_error) << folder;
        EXPECT_THROW(HasSubfolders(folder), std::system_error) << folder;
    }
    if (::geteuid() != 0) { // root reads every folder
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::none);
        EXPECT_THROW(ReadFolderEntries(dir / "locked"), std::system_error);
    }
#endif
}

TEST(FolderEntriesTest, HasSubfoldersCountsLinkedFoldersButNotHiddenOnesOrFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    struct Case {
        const char* name;
        bool withLinkedFolder;
        bool expected;
    };
    for (const Case& c : {Case{"files and a hidden folder only", false, false},
                          Case{"a link to a folder besides", true, true}}) {
        // Made inside the loop, so that each case starts from empty folders.
        const TempDir dir;
        // The link's target lies outside the folder, which leaves the link as the only thing there
        // that can count as a visible subfolder.
        const TempDir elsewhere;
        dir.write("a.log", "x");
        fs::create_directory(dir / ".hidden");
        // Present in both cases, to show that a link leading nowhere does not count as a folder.
        fs::create_symlink(dir / "missing", dir / "broken");
        if (c.withLinkedFolder) {
            fs::create_symlink(elsewhere.path(), dir / "linked");
        }
        EXPECT_EQ(HasSubfolders(dir.path().string()), c.expected) << c.name;
    }
#endif
}

} // namespace
} // namespace platform
