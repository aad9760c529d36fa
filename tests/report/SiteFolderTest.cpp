// A site appears whole or not at all, and never over a folder that is not
// one of ours.
#include "report/SiteFolder.h"

#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace report {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    // The iterator also gives names with a leading dot, so a temporary folder left beside a site
    // shows up in the lists compared below.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory's entries is unspecified; the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The full course of a site: the subfolder is made before a page is written into it, and finish()
// puts the whole in place. Without finish() the target stays as it was.
void WriteSite(const std::string& folder, std::string_view page) {
    SiteFolder site(folder);
    site.makeFolder("players");
    site.write("index.html", page);
    site.write("players/a.html", "a");
    site.finish();
}

TEST(SiteFolderTest, AMissingOrEmptyFolderGetsTheSite) {
    testsupport::TempDir dir;
    // The parent "new" does not exist either, so it has to be made along with the site.
    WriteSite(dir / "new/site", "one");
    EXPECT_EQ(Read(dir.path() / "new/site/index.html"), "one");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "new/site" / kSiteMarker));
    fs::create_directory(dir.path() / "empty");
    // The slash at the end must not keep the folder from being recognised as the empty one, nor
    // lead to a site under another name.
    WriteSite(dir / "empty/", "two");
    EXPECT_EQ(Read(dir.path() / "empty/players/a.html"), "a");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"empty", "new"}));
}

TEST(SiteFolderTest, ASiteOfOursIsReplacedWhole) {
    testsupport::TempDir dir;
    const std::string folder = dir / "site";
    WriteSite(folder, "old");
    // A file the second run does not write. It has to go, since the folder is replaced and not
    // merged into.
    std::ofstream(dir.path() / "site/stale.html") << "gone";
    WriteSite(folder, "new");
    EXPECT_EQ(Read(dir.path() / "site/index.html"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "site/stale.html"));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"site"}));
}

TEST(SiteFolderTest, AnUnfinishedSiteLeavesTheOldOneAndNothingBeside) {
    testsupport::TempDir dir;
    const std::string folder = dir / "site";
    WriteSite(folder, "old");
    {
        // The block ends without finish(), so the destructor has to clear away what was written so
        // far.
        SiteFolder site(folder);
        site.write("index.html", "half");
        EXPECT_GT(site.bytesWritten(), 0U);
    }
    EXPECT_EQ(Read(dir.path() / "site/index.html"), "old");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"site"}));
}

TEST(SiteFolderTest, AFolderNotOursIsRefusedAndLeftAlone) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "photos");
    std::ofstream(dir.path() / "photos/cat.jpg") << "cat";
    std::ofstream(dir.path() / "file") << "file";
    // The last two are the temporary folder itself and its parent, under names that are no proper
    // folder names. Refusal is expected from the constructor, before there is anything to undo.
    for (const std::string& target : {dir / "photos", dir / "file", dir / ".", dir / ".."}) {
        try {
            SiteFolder site(target);
            // Does not end the loop, so the other targets are tried as well.
            ADD_FAILURE() << target << " was taken";
        } catch (const SiteError& e) {
            EXPECT_TRUE(e.refused()) << e.what();
        }
    }
    EXPECT_EQ(Names(dir.path() / "photos"), (std::vector<std::string>{"cat.jpg"}));
    EXPECT_EQ(Read(dir.path() / "file"), "file");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "photos"}));
}

TEST(SiteFolderTest, AFolderThatBecameForeignMeanwhileIsNotReplaced) {
    testsupport::TempDir dir;
    const std::string folder = dir / "site";
    // There is no such folder yet, so the constructor accepts the target. The folder made below is
    // one that only a second look in finish() can notice.
    SiteFolder site(folder);
    site.write("index.html", "new");
    fs::create_directory(dir.path() / "site");
    std::ofstream(dir.path() / "site/mine.txt") << "mine";
    try {
        site.finish();
        ADD_FAILURE() << "replaced";
    } catch (const SiteError& e) {
        EXPECT_TRUE(e.refused()) << e.what();
    }
    EXPECT_EQ(Names(dir.path() / "site"), (std::vector<std::string>{"mine.txt"}));
}

TEST(SiteFolderTest, LeftoversOfAKilledRunAreRemovedButNotOthers) {
    testsupport::TempDir dir;
    // Both names have the form of a new folder for "site". Only the marker file inside tells ours
    // from another's, so that is what decides which one is removed.
    const fs::path ours = dir.path() / ".site.new-0123abcd";
    const fs::path theirs = dir.path() / ".site.new-89abcdef";
    fs::create_directories(ours);
    std::ofstream(ours / kSiteMarker) << "ours";
    fs::create_directories(theirs);
    std::ofstream(theirs / "note.txt") << "not a site";
    // Writing the next site to the same target is what clears the leftovers.
    WriteSite(dir / "site", "new");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".site.new-89abcdef", "site"}));
}

} // namespace
} // namespace report
