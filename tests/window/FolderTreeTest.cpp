// The controls under the folder tree: the folder list, the drive list, the
// node pictures and the tree itself.
#include "window/FolderTree.h"

#include "FolderTreeTestSupport.h"
#include "window/ControlError.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/ImageList.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <unistd.h>

namespace window {
namespace {

using testing::MakeFolders;
using testing::WriteFile;

// Keeps the list's own order, so one comparison checks both the contents and the sorting.
QStringList listed(const DirList& list) {
    QStringList paths;
    for (int i = 0; i < list.listCount(); ++i) {
        paths << list.list(i);
    }
    return paths;
}

// Makes setPath fail for the folders it names while it lives.
class FailingFolders {
public:
    // The hook is static and affects every DirList, so the one in force before is kept and put
    // back at the end. Folders are matched as exact strings: name them without a trailing "/", the
    // form in which setPath asks the hook.
    explicit FailingFolders(QStringList folders)
        : previous_(DirList::SetOpenFailureForTesting(
              [folders](const QString& folder) { return folders.contains(folder); })) {}
    ~FailingFolders() { DirList::SetOpenFailureForTesting(previous_); }
    // A copy would put the previous hook back a second time, possibly while another guard is still
    // in use.
    FailingFolders(const FailingFolders&) = delete;
    FailingFolders& operator=(const FailingFolders&) = delete;

private:
    DirList::OpenFailure previous_;
};

// Each test works in its own temporary folder, which is deleted with the fixture. A failed
// assertion in SetUp keeps the test body from running.
class DirListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.isValid()); }
    QString root() const { return temp_.path(); }

    QTemporaryDir temp_;
};

TEST_F(DirListTest, ListsVisibleSubfoldersAndLinksInCaseInsensitiveOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    // Only six of the entries may be listed. The hidden folder, the file, the broken link and the
    // link to a file are left out, and "gamma/deep" is absent because one level is read.
    MakeFolders(root(), {"beta", "Alpha", "gamma/deep", ".hidden", "alpha2", "Zulu"});
    WriteFile(root() + "/file.log");
    ASSERT_TRUE(QFile::link(root() + "/gamma", root() + "/link-to-gamma"));
    ASSERT_TRUE(QFile::link(root() + "/nowhere", root() + "/broken-link"));
    ASSERT_TRUE(QFile::link(root() + "/file.log", root() + "/link-to-file"));

    DirList list;
    list.setPath(root());

    const QString r = root() + "/";
    EXPECT_EQ(listed(list), (QStringList{r + "Alpha", r + "alpha2", r + "beta", r + "gamma",
                                         r + "link-to-gamma", r + "Zulu"}));
    EXPECT_EQ(list.path(), root());
    // The first index past the end and -1 both give an empty string instead of failing.
    EXPECT_EQ(list.list(list.listCount()), QString());
    EXPECT_EQ(list.list(-1), QString());
#endif
}

TEST_F(DirListTest, NamesThatDifferOnlyInCaseKeepAFixedOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names that differ only in case are one name";
#else
    // Ignoring case, "b" and "B" are equal, so a second comparison has to decide: "B" comes first,
    // as its character code is lower. Without it the order could depend on how the disk returns
    // the names.
    MakeFolders(root(), {"b", "B", "a"});
    DirList list;
    list.setPath(root());
    const QString r = root() + "/";
    EXPECT_EQ(listed(list), (QStringList{r + "a", r + "B", r + "b"}));
#endif
}

TEST_F(DirListTest, FollowsALinkToAFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    MakeFolders(root(), {"real/inner"});
    ASSERT_TRUE(QFile::link(root() + "/real", root() + "/link"));
    DirList list;
    // The path stays as it was written and is not resolved to "real", and the subfolder's path is
    // built on the link's name.
    list.setPath(root() + "/link");
    EXPECT_EQ(list.path(), root() + "/link");
    EXPECT_EQ(listed(list), QStringList{root() + "/link/inner"});
#endif
}

TEST_F(DirListTest, ALinkThatLoopsIsListedAndCanBeRead) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    // The link points to the folder that holds it. Reading one level at a time keeps this finite:
    // each step down lists one more "/loop" and nothing is followed further.
    ASSERT_TRUE(QFile::link(root(), root() + "/loop"));
    DirList list;
    list.setPath(root());
    EXPECT_EQ(listed(list), QStringList{root() + "/loop"});
    list.setPath(root() + "/loop/loop/loop");
    EXPECT_EQ(listed(list), QStringList{root() + "/loop/loop/loop/loop"});
#endif
}

TEST_F(DirListTest, TheRootFolderGivesPathsWithOneSlash) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has a root folder per drive";
#else
    DirList list;
    list.setPath("/");
    EXPECT_EQ(list.path(), "/");
    // On an empty list the loop below would check nothing and still pass.
    ASSERT_GT(list.listCount(), 0);
    // Putting a "/" between folder and name without regard to the root would give "//usr". The
    // second check makes sure that hidden folders are left out here too.
    for (const QString& path : listed(list)) {
        EXPECT_TRUE(path.startsWith('/') && !path.startsWith("//")) << path.toStdString();
        EXPECT_FALSE(path.startsWith("/.")) << path.toStdString();
    }
#endif
}

TEST_F(DirListTest, ChangedIsEmittedOnlyWhenTheFolderDiffers) {
    MakeFolders(root(), {"a/x", "b"});
    DirList list;
    QSignalSpy changed(&list, &DirList::changed);

    list.setPath(root() + "/a");
    EXPECT_EQ(changed.count(), 1);
    list.setPath(root() + "/a/"); // the same folder, written with a trailing "/"
    EXPECT_EQ(changed.count(), 1);
    // Folder b has no subfolders, so this also shows that the entries of a are gone rather than
    // added to.
    list.setPath(root() + "/b");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(list.listCount(), 0);
}

TEST_F(DirListTest, ChangedIsEmittedAfterTheNewFolderIsRead) {
    MakeFolders(root(), {"a/x"});
    DirList list;
    QString seenPath;
    // Starts at -1 so that a handler that never ran can be told from one that saw an empty list.
    int seenCount = -1;
    // The handler runs inside setPath and reads the list there, so path and entries must both be
    // new before the signal goes out.
    QObject::connect(&list, &DirList::changed, [&] {
        seenPath = list.path();
        seenCount = list.listCount();
    });
    list.setPath(root() + "/a");
    EXPECT_EQ(seenPath, QDir::toNativeSeparators(root() + "/a"));
    EXPECT_EQ(seenCount, 1);
}

TEST_F(DirListTest, SettingTheSameFolderReadsItAgain) {
    MakeFolders(root(), {"a"});
    DirList list;
    list.setPath(root());
    MakeFolders(root(), {"b"});
    // Folder b was made after the first read. An early return for an unchanged path would leave
    // the count at 1.
    list.setPath(root());
    EXPECT_EQ(list.listCount(), 2);
}

TEST_F(DirListTest, AFolderThatCannotBeReadThrowsAndChangesNothing) {
    MakeFolders(root(), {"a/x"});
    WriteFile(root() + "/file.log");
    // Three ways to fail: a folder that does not exist, a file in place of a folder, and an empty
    // path.
    const QStringList bad{root() + "/missing", root() + "/file.log", QString()};
    for (const QString& folder : bad) {
        DirList list;
        // A good folder is set first so that there is a state to lose. The spy comes after it and
        // counts only what the failing call emits.
        list.setPath(root() + "/a");
        QSignalSpy changed(&list, &DirList::changed);
        EXPECT_THROW(list.setPath(folder), ControlError) << folder.toStdString();
        EXPECT_EQ(list.path(), QDir::toNativeSeparators(root() + "/a"));
        EXPECT_EQ(listed(list), QStringList{QDir::toNativeSeparators(root() + "/a/x")});
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(DirListTest, TheTestingHookMakesAFolderFailToOpen) {
    MakeFolders(root(), {"locked/inner", "open"});
    DirList list;
    {
        const FailingFolders failing({root() + "/locked"});
        // The hook names the folder without the trailing "/", so this throws only if the path is
        // tidied before the hook is asked.
        EXPECT_THROW(list.setPath(root() + "/locked/"), ControlError);
        EXPECT_NO_THROW(list.setPath(root() + "/open"));
    }
    // The guard is gone by now, so the same folder can be read again. This checks the restoring as
    // well as the hook.
    EXPECT_NO_THROW(list.setPath(root() + "/locked"));
}

TEST_F(DirListTest, AFolderWithoutReadPermissionThrows) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permission bits are Linux's";
#else
    // Root ignores permission bits, so the folder would open and the test would fail for no good
    // reason.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root can read every folder";
    }
    MakeFolders(root(), {"locked/inner"});
    const QString locked = root() + "/locked";
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::Permissions()));
    DirList list;
    EXPECT_THROW(list.setPath(locked), ControlError);
    // The rights are given back so that the temporary folder can be emptied and removed after the
    // test.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// Drives.

class DriveListTest : public ::testing::Test {
protected:
    // The hook is static and would reach later tests. Clearing it here, rather than at the end of
    // a test, also works when an assertion has ended the test early.
    void TearDown() override { DriveList::SetDrivesForTesting(std::nullopt); }
};

TEST_F(DriveListTest, TheTestingHookSuppliesTheDrives) {
    // Each drive is a root and the text shown for it. The two differ in the second one, so a
    // mix-up between list and root would be seen.
    DriveList::SetDrivesForTesting(
        QList<DriveList::Drive>{{"/", "/"}, {"/media/usb/", "/media/usb [STICK]"}});
    const DriveList drives;
    ASSERT_EQ(drives.listCount(), 2);
    EXPECT_EQ(drives.list(1), "/media/usb [STICK]");
    EXPECT_EQ(drives.root(1), "/media/usb/");
    EXPECT_EQ(drives.list(2), QString());
    EXPECT_EQ(drives.root(2), QString());
}

TEST_F(DriveListTest, TheMachineDrivesBeginWithTheRootAndTheHomeFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "the machine's drives on Windows are tested with the Windows drive list";
#else
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points to an empty temporary folder, so the result does not depend on who runs the
    // test.
    qputenv("HOME", home.path().toLocal8Bit());
    const DriveList drives;
    // Put back before the first assertion, since a failing one leaves the test at once. It can be
    // this early because the list is read when the object is built.
    qputenv("HOME", oldHome);

    ASSERT_GE(drives.listCount(), 2);
    EXPECT_EQ(drives.root(0), "/");
    EXPECT_TRUE(drives.list(0).startsWith("/"));
    EXPECT_EQ(drives.root(1), home.path() + "/");
    EXPECT_EQ(drives.list(1), home.path());
    // Collects the roots seen so far, so that a drive listed twice is found.
    QStringList roots;
    for (int i = 0; i < drives.listCount(); ++i) {
        EXPECT_TRUE(drives.root(i).endsWith('/')) << drives.root(i).toStdString();
        // The text begins with the root less its trailing "/", which cleanPath removes:
        // "/media/usb/" becomes "/media/usb", while "/" stays as it is.
        EXPECT_TRUE(drives.list(i).startsWith(QDir::cleanPath(drives.root(i))))
            << drives.list(i).toStdString();
        EXPECT_FALSE(roots.contains(drives.root(i))) << drives.root(i).toStdString();
        EXPECT_TRUE(QFileInfo(drives.root(i)).isDir()) << drives.root(i).toStdString();
        roots << drives.root(i);
    }
#endif
}

TEST_F(DriveListTest, OnWindowsTheDrivesAreTheLettersInUseWithTheirKinds) {
#ifndef _WIN32
    GTEST_SKIP() << "drive letters are Windows' own";
#else
    // Wine maps C: to its own disk and Z: to the Linux root.
    const DriveList drives;
    int c = -1;
    for (int i = 0; i < drives.listCount(); ++i) {
        const QString root = drives.root(i);
        // An assertion, not an expectation, because the next check reads the first character and
        // needs it to be there.
        ASSERT_EQ(root.size(), 3) << root.toStdString();
        EXPECT_TRUE(root[0].isUpper() && root.endsWith(QStringLiteral(":\\")))
            << root.toStdString();
        EXPECT_TRUE(drives.list(i).startsWith(root.left(2))) << drives.list(i).toStdString();
        if (i > 0) {
            // Strictly rising roots mean that the letters are sorted and that none occurs twice.
            EXPECT_LT(drives.root(i - 1), root);
        }
        if (root == QStringLiteral("C:\\")) {
            c = i;
        }
    }
    ASSERT_GE(c, 0) << "no C: drive";
    EXPECT_EQ(drives.kind(c), platform::DriveKind::Fixed);
    // The first index past the end gives Unknown, just as list and root give empty strings there.
    EXPECT_EQ(drives.kind(drives.listCount()), platform::DriveKind::Unknown);
#endif
}

TEST_F(DriveListTest, PseudoAndSystemVolumesHoldNoUserFiles) {
    // Type or place alone can make a volume a system one. A tmpfs is one even under /media, and an
    // ext4 is one under /snap, /boot, /usr or /var/lib/docker. Below /run the place matters:
    // /run/lock is a system volume, a card under /run/media is not.
    struct Case {
        const char* type;
        const char* root;
        bool system;
    };
    const Case cases[] = {
        {"proc", "/proc", true},
        {"sysfs", "/sys", true},
        {"tmpfs", "/run/user/1000", true},
        {"tmpfs", "/media/ram", true},
        {"overlay", "/", true},
        {"squashfs", "/snap/core/1", true},
        {"ext4", "/snap/anything", true},
        {"vfat", "/boot/efi", true},
        {"ext4", "/boot", true},
        {"ext4", "/usr", true},
        {"ext4", "/var/lib/docker/volumes/x", true},
        {"ext4", "/run/lock", true},
        {"ext4", "/media/alice/STICK", false},
        {"vfat", "/run/media/alice/CARD", false},
        {"ntfs3", "/mnt/windows", false},
        {"nfs4", "/srv/share/games", false},
        {"fuseblk", "/data", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveList::IsSystemVolume(c.type, c.root), c.system) << c.type << " " << c.root;
    }
}

// The node pictures.

TEST(ImageListTest, HoldsThreePicturesOf16PixelsNamedIilTree) {
    // Asking for no picture, or for an index without one such as 4, gives a null icon rather than
    // a failure, so callers can pass kNone on.
    const ImageList images;
    EXPECT_EQ(images.objectName(), "IilTree");
    EXPECT_EQ(images.count(), 3);
    for (int index : {ImageList::kDrive, ImageList::kFolder, ImageList::kOpenFolder}) {
        const QIcon picture = images.picture(index);
        ASSERT_FALSE(picture.isNull()) << index;
        EXPECT_EQ(picture.pixmap(16, 16).size(), QSize(16, 16)) << index;
    }
    EXPECT_TRUE(images.picture(ImageList::kNone).isNull());
    EXPECT_TRUE(images.picture(4).isNull());
}

TEST(ImageListTest, PicturesTheDesktopLacksComeFromTheProgramsOwn) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // The icons are given in the order drive, folder, open folder. The two null ones stand for
    // pictures that the desktop lacks, and each is replaced on its own without touching the red
    // one.
    const ImageList images({QIcon(), QIcon(red), QIcon()});
    EXPECT_TRUE(images.isOwnPicture(ImageList::kDrive));
    EXPECT_FALSE(images.isOwnPicture(ImageList::kFolder));
    EXPECT_TRUE(images.isOwnPicture(ImageList::kOpenFolder));
    for (int index : {ImageList::kDrive, ImageList::kFolder, ImageList::kOpenFolder}) {
        EXPECT_EQ(images.picture(index).pixmap(16, 16).size(), QSize(16, 16)) << index;
    }
    // The size would be right for a replacement too. The red pixel in the middle shows that the
    // given picture was kept.
    EXPECT_EQ(images.picture(ImageList::kFolder).pixmap(16, 16).toImage().pixelColor(8, 8),
              QColor(Qt::red));
}

TEST(ImageListTest, TheProgramsOwnPicturesAreStoredWithIt) {
    for (int index : {ImageList::kDrive, ImageList::kFolder, ImageList::kOpenFolder}) {
        const QIcon own = ImageList::OwnPicture(index);
        ASSERT_FALSE(own.isNull()) << index;
        // Exactly one size is stored, so at 16 pixels the picture is drawn as it is and not
        // scaled.
        EXPECT_EQ(own.availableSizes(), QList<QSize>{QSize(16, 16)}) << index;
    }
    EXPECT_TRUE(ImageList::OwnPicture(0).isNull());
}

// The tree.

class FolderTreeTest : public ::testing::Test {
public:
    void SetUp() override {
        tree_.resize(300, 300);
        // Two top nodes are built. The first holds a folder with a placeholder and a leaf without
        // one; the second holds a placeholder alone and is visible without expanding anything.
        drive_ = tree_.addNode(nullptr, "/", "/", ImageList::kDrive);
        folder_ = tree_.addNode(drive_, "/a/", "a", ImageList::kFolder);
        tree_.setExpandedImage(folder_, ImageList::kOpenFolder);
        // A placeholder gives the node a child, so that it can be expanded before its real
        // subfolders are known.
        tree_.addPlaceholder(folder_);
        leaf_ = tree_.addNode(drive_, "/b/", "b", ImageList::kFolder);
        second_ = tree_.addNode(nullptr, "/home/me/", "/home/me", ImageList::kDrive);
        tree_.addPlaceholder(second_);
        tree_.show();
        // Clicks are sent to the native window and aimed by item rectangles, so the window must be
        // on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
    }

    // The point is in viewport coordinates. An item under a collapsed parent has no rectangle, so
    // expand its parents before clicking it.
    QPoint textOf(QTreeWidgetItem* node) const { return tree_.visualItemRect(node).center(); }
    // The expand button sits in the indentation left of the item's rectangle, and half an
    // indentation back hits its middle. With an indentation of 20, a top node starts at x = 20 and
    // its button is hit at 10.
    QPoint arrowOf(QTreeWidgetItem* node) const {
        const QRect rect = tree_.visualItemRect(node);
        return {rect.left() - tree_.indentation() / 2, rect.center().y()};
    }
    // Mouse actions go through the window, as the platform's would, so that
    // a double-click comes as press, release, press, double-click, release.
    void click(QPoint at) {
        QWindow* window = tree_.window()->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, windowPoint(at));
    }
    void doubleClick(QPoint at) {
        QWindow* window = tree_.window()->windowHandle();
        QTest::mouseDClick(window, Qt::LeftButton, {}, windowPoint(at));
    }
    QPoint windowPoint(QPoint inViewport) const {
        return tree_.viewport()->mapTo(tree_.window(), inViewport);
    }

    FolderTree tree_;
    QTreeWidgetItem* drive_ = nullptr;
    QTreeWidgetItem* folder_ = nullptr;
    QTreeWidgetItem* leaf_ = nullptr;
    QTreeWidgetItem* second_ = nullptr;
};

TEST_F(FolderTreeTest, NodesKeepTheirKeyTextAndPictures) {
    EXPECT_EQ(FolderTree::key(folder_), "/a/");
    EXPECT_EQ(FolderTree::text(folder_), "a");
    EXPECT_EQ(FolderTree::image(folder_), ImageList::kFolder);
    EXPECT_EQ(FolderTree::expandedImage(folder_), ImageList::kOpenFolder);
    EXPECT_EQ(FolderTree::expandedImage(leaf_), ImageList::kNone);
    EXPECT_EQ(FolderTree::firstChild(drive_), folder_);
    EXPECT_EQ(FolderTree::firstChild(leaf_), nullptr);

    QTreeWidgetItem* placeholder = FolderTree::firstChild(folder_);
    // An empty key and text and a null icon set the placeholder apart from a real folder.
    EXPECT_EQ(FolderTree::key(placeholder), QString());
    EXPECT_EQ(FolderTree::text(placeholder), QString());
    EXPECT_TRUE(placeholder->icon(0).isNull());

    tree_.removeNode(placeholder);
    EXPECT_EQ(folder_->childCount(), 0);
}

TEST_F(FolderTreeTest, AnExpandedFolderShowsItsOpenPicture) {
    // Copies of an icon share one cache key, so equal keys mean the same picture without comparing
    // pixels.
    const auto cacheKey = [](QTreeWidgetItem* node) { return node->icon(0).cacheKey(); };
    const qint64 closed = tree_.images()->picture(ImageList::kFolder).cacheKey();
    const qint64 open = tree_.images()->picture(ImageList::kOpenFolder).cacheKey();
    // If both pictures had the same key, none of the checks below could tell open from closed.
    ASSERT_NE(closed, open);
    tree_.expandItem(drive_);
    // Expanding the parent must leave the child's picture alone, since only the node's own state
    // counts.
    EXPECT_EQ(cacheKey(folder_), closed);
    tree_.expandItem(folder_);
    EXPECT_EQ(cacheKey(folder_), open);
    tree_.collapseItem(folder_);
    EXPECT_EQ(cacheKey(folder_), closed);
    // A drive has no open picture.
    EXPECT_EQ(cacheKey(drive_), tree_.images()->picture(ImageList::kDrive).cacheKey());
}

TEST_F(FolderTreeTest, EachWayOfExpandingRaisesTheSignalOnce) {
    struct Way {
        const char* name;
        // The fixture is passed in by reference, which is why its members are public: a test class
        // may not reach protected members through a reference to its base.
        std::function<void(FolderTreeTest&)> expand;
    };
    const Way ways[] = {
        {"expand button", [](FolderTreeTest& t) { t.click(t.arrowOf(t.second_)); }},
        {"double-click", [](FolderTreeTest& t) { t.doubleClick(t.textOf(t.second_)); }},
        {"right arrow key",
         [](FolderTreeTest& t) {
             t.tree_.setCurrentItem(t.second_);
             QTest::keyClick(&t.tree_, Qt::Key_Right);
         }},
        {"plus key",
         [](FolderTreeTest& t) {
             t.tree_.setCurrentItem(t.second_);
             QTest::keyClick(&t.tree_, Qt::Key_Plus);
         }},
        {"asterisk key",
         [](FolderTreeTest& t) {
             t.tree_.setCurrentItem(t.second_);
             QTest::keyClick(&t.tree_, Qt::Key_Asterisk);
         }},
        {"expandItem", [](FolderTreeTest& t) { t.tree_.expandItem(t.second_); }},
        {"setExpanded", [](FolderTreeTest& t) { t.second_->setExpanded(true); }},
    };
    for (const Way& way : ways) {
        // Collapsed again before each way so that there is something to expand. The spy is made
        // afresh each time, so its count starts at 0.
        tree_.collapseItem(second_);
        QSignalSpy expanded(&tree_, &FolderTree::expandRequested);
        way.expand(*this);
        // A double-click is the risky case: its several mouse events could expand the node twice
        // or close it again. The count and the final state together rule that out.
        ASSERT_EQ(expanded.count(), 1) << way.name;
        EXPECT_EQ(expanded.at(0).at(0).value<QTreeWidgetItem*>(), second_) << way.name;
        EXPECT_TRUE(second_->isExpanded()) << way.name;
    }
}

TEST_F(FolderTreeTest, TheAsteriskKeyExpandsOnlyTheCurrentNode) {
    QSignalSpy expanded(&tree_, &FolderTree::expandRequested);
    tree_.setCurrentItem(drive_);
    // A plain QTreeView expands the whole branch on this key. Here folder_ has a placeholder and
    // could be expanded too, so a count of 1 shows that the branch was left alone.
    QTest::keyClick(&tree_, Qt::Key_Asterisk);
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_TRUE(drive_->isExpanded());
    EXPECT_FALSE(folder_->isExpanded());
}

TEST_F(FolderTreeTest, AClickOnANodeRaisesNodeClickedButOneOnItsExpandButtonDoesNot) {
    QSignalSpy clicked(&tree_, &FolderTree::nodeClicked);
    // This click also brings leaf_ into view. Had the drive stayed closed, the click on the leaf
    // below would have no place to aim at.
    click(arrowOf(drive_));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(drive_->isExpanded());

    click(textOf(leaf_));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QTreeWidgetItem*>(), leaf_);
}

TEST_F(FolderTreeTest, MovingWithTheKeyboardRaisesNodeClicked) {
    tree_.expandItem(drive_);
    tree_.setCurrentItem(drive_);
    // Made after setCurrentItem, so that the setup cannot add to the count. Down then moves from
    // the open drive to its first child.
    QSignalSpy clicked(&tree_, &FolderTree::nodeClicked);
    QTest::keyClick(&tree_, Qt::Key_Down);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QTreeWidgetItem*>(), folder_);
    // Expanding with the keyboard moves nowhere.
    QTest::keyClick(&tree_, Qt::Key_Right);
    // The current node is still folder_, so the count stays at the 1 from the Down key.
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
} // namespace window
