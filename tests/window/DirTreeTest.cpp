// The folder tree in the real main window: the drives at start, folders read
// as they are expanded, and clicks that show a folder's logs in FileList.
// Drives come from DriveList's testing hook; the program folder, the home
// folder, the configuration folder and the Wine prefix all lie in a
// temporary folder, so nothing of the machine's is read or written.
#include "FolderTreeTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/FolderTree.h"
#include "window/ImageList.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace window {
namespace {

using testing::MakeFolders;
using testing::WriteFile;

// Removes `path` and all it holds when it goes: QTemporaryDir cannot remove
// a name that is not UTF-8.
struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

QStringList childTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) {
        texts << FolderTree::text(node->child(i));
    }
    return texts;
}

bool isPlaceholder(const QTreeWidgetItem* node) {
    return node != nullptr && FolderTree::key(node).isEmpty() && FolderTree::text(node).isEmpty();
}

// The child of `node` with text `text`; throws when there is none, which
// fails the test.
QTreeWidgetItem* childNamed(const QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; i < node->childCount(); ++i) {
        if (FolderTree::text(node->child(i)) == text) {
            return node->child(i);
        }
    }
    throw std::runtime_error("no child \"" + text.toStdString() + "\" under \"" +
                             FolderTree::key(node).toStdString() + "\"");
}

QStringList files(const FileListBox& list) {
    QStringList names;
    for (int i = 0; i < list.listCount(); ++i) {
        names << list.listText(i);
    }
    return names;
}

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Makes DirList fail for the folders `decider` names while it lives.
class FailingFolders {
public:
    explicit FailingFolders(DirList::OpenFailure decider)
        : previous_(DirList::SetOpenFailureForTesting(std::move(decider))) {}
    explicit FailingFolders(const QStringList& folders)
        : FailingFolders([folders](const QString& folder) { return folders.contains(folder); }) {}
    ~FailingFolders() { DirList::SetOpenFailureForTesting(previous_); }
    FailingFolders(const FailingFolders&) = delete;
    FailingFolders& operator=(const FailingFolders&) = delete;

private:
    DirList::OpenFailure previous_;
};

// The temporary machine: a "disk" drive holding
//   Alpha/inner, beta, Games/MTW/logfiles (two logs and a text file),
//   .hidden/x, top.log
// and a second drive, "absent", that is not ready (its folder is missing).
class DirTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        const QString t = temp_.path();
        disk_ = t + "/disk";
        absent_ = t + "/absent";
        logs_ = disk_ + "/Games/MTW/logfiles";
        MakeFolders(t, {"program", "home", "config", "wine", "start"});
        MakeFolders(disk_, {"Alpha/inner", "beta", "Games/MTW/logfiles", ".hidden/x"});
        WriteFile(disk_ + "/top.log");
        WriteFile(logs_ + "/b.log");
        WriteFile(logs_ + "/a.log");
        WriteFile(logs_ + "/notes.txt");
        WriteFile(t + "/start/start.log");
        // The folder shown at start, as a previous run saved it.
        WriteFile(t + "/program/LogPath.INI",
                  "[Logfile Path]\r\nDir=" + QFile::encodeName(t + "/start") + "\r\n");

        platform::SetProgramFolderOverride(QFile::encodeName(t + "/program").toStdString());
        home_ = std::make_unique<ScopedEnv>("HOME", t + "/home");
        config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", t + "/config");
        wine_ = std::make_unique<ScopedEnv>("WINEPREFIX", t + "/wine");
        DriveList::SetDrivesForTesting(
            QList<DriveList::Drive>{{disk_ + "/", disk_ + " [DISK]"}, {absent_ + "/", absent_}});
    }

    void TearDown() override {
        window_.reset();
        DriveList::SetDrivesForTesting(std::nullopt);
        platform::SetProgramFolderOverride(std::nullopt);
    }

    frmMain& start() {
        window_ = std::make_unique<frmMain>();
        return *window_;
    }
    frmMain& startShown() {
        start().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }

    QTreeWidgetItem* drive() const { return window_->DirTree->topLevelItem(0); }
    QTreeWidgetItem* absentDrive() const { return window_->DirTree->topLevelItem(1); }
    // The folder FileList shows, and a node's key, in Qt's form ("/" on
    // Windows too, where the program writes "\\").
    QString shown() const { return QDir::fromNativeSeparators(window_->FileList->path()); }
    static QString keyText(QTreeWidgetItem* node) {
        return QDir::fromNativeSeparators(FolderTree::key(node));
    }

    // Expands `node` as the user's click on its expand button does.
    void expand(QTreeWidgetItem* node) { window_->DirTree->expandItem(node); }

    // Expands the drive, Games and MTW in turn and returns the MTW node.
    QTreeWidgetItem* expandDownToMtw() {
        expand(drive());
        QTreeWidgetItem* games = childNamed(drive(), "Games");
        expand(games);
        QTreeWidgetItem* mtw = childNamed(games, "MTW");
        expand(mtw);
        return mtw;
    }
    // Clicks on a node's picture with the mouse, through the window (its
    // text may reach past the tree's right edge).
    void click(QTreeWidgetItem* node) {
        FolderTree* tree = window_->DirTree;
        tree->scrollToItem(node);
        QApplication::processEvents();
        const QRect rect = tree->visualItemRect(node);
        const QPoint at =
            tree->viewport()->mapTo(window_.get(), QPoint(rect.left() + 8, rect.center().y()));
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at);
    }

    QTemporaryDir temp_;
    QString disk_, absent_, logs_;
    std::unique_ptr<ScopedEnv> home_, config_, wine_;
    platform::MessageCapture messages_;
    std::unique_ptr<frmMain> window_;
};

TEST_F(DirTreeTest, AtStartTheTreeHoldsTheDrivesEachWithAPlaceholder) {
    startShown();
    FolderTree* tree = window_->DirTree;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const QString keys[] = {disk_ + "/", absent_ + "/"};
    const QString texts[] = {disk_ + " [DISK]", absent_};
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        EXPECT_EQ(keyText(node), keys[i]);
        EXPECT_EQ(FolderTree::text(node), texts[i]);
        EXPECT_EQ(FolderTree::image(node), ImageList::kDrive);
        ASSERT_EQ(node->childCount(), 1);
        EXPECT_TRUE(isPlaceholder(node->child(0)));
        EXPECT_FALSE(node->isExpanded());
        EXPECT_FALSE(node->isSelected());
    }
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    // FileList shows the saved folder; the tree does not follow it.
    EXPECT_EQ(shown(), temp_.path() + "/start");
    EXPECT_EQ(files(*window_->FileList), QStringList{"start.log"});
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, TheMachineDrivesFillTheTreeWhenNoneAreSupplied) {
#ifdef _WIN32
    // Wine's C: drive, a fixed disk, with the drive picture; its folders'
    // keys go on with "\\".
    DriveList::SetDrivesForTesting(std::nullopt);
    start();
    FolderTree* tree = window_->DirTree;
    QTreeWidgetItem* c = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        EXPECT_EQ(keyText(node), QDir::fromNativeSeparators(window_->DriveData->root(i)));
        EXPECT_EQ(FolderTree::text(node), window_->DriveData->list(i));
        EXPECT_EQ(FolderTree::image(node), ImageList::kDrive);
        if (FolderTree::key(node) == QStringLiteral("C:\\")) {
            c = node;
            EXPECT_EQ(window_->DriveData->kind(i), platform::DriveKind::Fixed);
        }
    }
    ASSERT_NE(c, nullptr) << "no C: drive";
    ASSERT_TRUE(isPlaceholder(FolderTree::firstChild(c)));
    tree->expandItem(c);
    ASSERT_GT(c->childCount(), 0);
    QTreeWidgetItem* windows = childNamed(c, "windows");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(FolderTree::key(windows).toLower(), QStringLiteral("c:\\windows\\"));
#else
    DriveList::SetDrivesForTesting(std::nullopt);
    start();
    FolderTree* tree = window_->DirTree;
    ASSERT_GE(tree->topLevelItemCount(), 2);
    EXPECT_EQ(keyText(tree->topLevelItem(0)), "/");
    EXPECT_EQ(keyText(tree->topLevelItem(1)), temp_.path() + "/home/");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        EXPECT_EQ(keyText(tree->topLevelItem(i)), window_->DriveData->root(i));
        EXPECT_EQ(FolderTree::text(tree->topLevelItem(i)), window_->DriveData->list(i));
    }
#endif
}

TEST_F(DirTreeTest, AFirstExpansionReadsTheSubfoldersAndMovesFileListThere) {
    start();
    // The busy pointer is up while the disk is read.
    QList<Qt::CursorShape> pointers;
    QObject::connect(window_->DirData, &DirList::changed, [&] {
        const QCursor* pointer = QApplication::overrideCursor();
        pointers << (pointer != nullptr ? pointer->shape() : Qt::ArrowCursor);
    });

    expand(drive());

    ASSERT_EQ(childTexts(drive()), (QStringList{"Alpha", "beta", "Games"}));
    struct Expected {
        const char* name;
        bool hasSubfolders;
    };
    for (const Expected& e : {Expected{"Alpha", true}, {"beta", false}, {"Games", true}}) {
        QTreeWidgetItem* child = childNamed(drive(), e.name);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(keyText(child), disk_ + "/" + e.name + "/");
        EXPECT_EQ(FolderTree::image(child), ImageList::kFolder);
        EXPECT_EQ(FolderTree::expandedImage(child),
                  e.hasSubfolders ? ImageList::kOpenFolder : ImageList::kNone)
            << e.name;
        EXPECT_EQ(child->childCount(), e.hasSubfolders ? 1 : 0) << e.name;
        if (e.hasSubfolders) {
            EXPECT_TRUE(isPlaceholder(child->child(0))) << e.name;
        }
        EXPECT_FALSE(child->isExpanded());
    }
    EXPECT_TRUE(drive()->isExpanded());
    EXPECT_EQ(shown(), disk_);
    EXPECT_EQ(files(*window_->FileList), QStringList{"top.log"});
    // DirData moves once, to the expanded folder, and never to a child: the
    // children are looked into where they are.
    ASSERT_EQ(pointers.size(), 1);
    EXPECT_EQ(pointers.front(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, KeysGrowByTheNameAndASlashAtEachLevel) {
    start();
    QTreeWidgetItem* mtw = expandDownToMtw();
    QTreeWidgetItem* logfiles = childNamed(mtw, "logfiles");
    EXPECT_EQ(keyText(mtw), disk_ + "/Games/MTW/");
    EXPECT_EQ(keyText(logfiles), logs_ + "/");
    EXPECT_EQ(logfiles->childCount(), 0);
    EXPECT_EQ(shown(), disk_ + "/Games/MTW");
}

TEST_F(DirTreeTest, ASecondExpansionReadsNothing) {
    start();
    expand(drive());
    window_->DirTree->collapseItem(drive());
    MakeFolders(disk_, {"delta", "Alpha/newer"});
    window_->DirData->setPath(logs_);
    QSignalSpy changed(window_->DirData, &DirList::changed);

    expand(drive());

    EXPECT_EQ(childTexts(drive()), (QStringList{"Alpha", "beta", "Games"}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(shown(), logs_);
    // A node not read yet sees what was added since start.
    expand(childNamed(drive(), "Alpha"));
    EXPECT_EQ(childTexts(childNamed(drive(), "Alpha")), (QStringList{"inner", "newer"}));
}

TEST_F(DirTreeTest, ASubfolderThatCannotBeOpenedStaysALeafAndItsSiblingsStillAppear) {
    MakeFolders(disk_, {"beta/x"});
    start();
    {
        const FailingFolders failing({disk_ + "/beta"});
        expand(drive());
    }
    EXPECT_EQ(childTexts(drive()), (QStringList{"Alpha", "beta", "Games"}));
    QTreeWidgetItem* beta = childNamed(drive(), "beta");
    EXPECT_EQ(beta->childCount(), 0);
    EXPECT_EQ(FolderTree::expandedImage(beta), ImageList::kNone);
    EXPECT_EQ(childNamed(drive(), "Games")->childCount(), 1);
    EXPECT_EQ(shown(), disk_);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, AFolderWithoutPermissionStaysALeafForAnOrdinaryUser) {
#ifdef _WIN32
    GTEST_SKIP() << "folder permission bits are Linux's";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "root opens every folder; the testing hook covers this case";
    }
    MakeFolders(disk_, {"beta/x"});
    const QString beta = disk_ + "/beta";
    ASSERT_TRUE(QFile::setPermissions(beta, QFile::Permissions()));
    start();
    expand(drive());
    QFile::setPermissions(beta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(childTexts(drive()), (QStringList{"Alpha", "beta", "Games"}));
    EXPECT_EQ(childNamed(drive(), "beta")->childCount(), 0);
#endif
}

TEST_F(DirTreeTest, ADriveThatIsNotReadyFailsQuietlyAndStaysExpandable) {
    start();
    expand(absentDrive());
    ASSERT_EQ(absentDrive()->childCount(), 1);
    EXPECT_TRUE(isPlaceholder(absentDrive()->child(0)));
    EXPECT_FALSE(absentDrive()->isExpanded());
    EXPECT_EQ(shown(), temp_.path() + "/start");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.messages().empty());

    // Once the medium is in, the next expansion reads it.
    MakeFolders(absent_, {"music"});
    expand(absentDrive());
    EXPECT_EQ(childTexts(absentDrive()), QStringList{"music"});
    EXPECT_EQ(shown(), absent_);
}

TEST_F(DirTreeTest, AMediumTakenOutPartWayKeepsWhatWasReadAndAPlaceholderLast) {
    MakeFolders(disk_, {"beta/x"});
    start();
    bool out = false;
    const FailingFolders failing([&](const QString& folder) {
        // The drive reads, and so does Alpha; the medium goes as beta is
        // looked into, and the drive cannot be opened from then on.
        out = out || folder == disk_ + "/beta";
        return out && folder.startsWith(disk_);
    });
    expand(drive());
    ASSERT_EQ(childTexts(drive()), (QStringList{"Alpha", "beta", QString()}));
    EXPECT_TRUE(isPlaceholder(drive()->child(2)));
    EXPECT_EQ(childNamed(drive(), "Alpha")->childCount(), 1);
    EXPECT_EQ(childNamed(drive(), "beta")->childCount(), 0);
    EXPECT_TRUE(drive()->isExpanded());
    EXPECT_EQ(shown(), disk_);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, AFolderThatVanishedBeforeItWasExpandedFailsQuietly) {
    start();
    expand(drive());
    QTreeWidgetItem* alpha = childNamed(drive(), "Alpha");
    ASSERT_TRUE(QDir(disk_ + "/Alpha").removeRecursively());

    expand(alpha);
    ASSERT_EQ(alpha->childCount(), 1);
    EXPECT_TRUE(isPlaceholder(alpha->child(0)));
    EXPECT_FALSE(alpha->isExpanded());
    EXPECT_EQ(shown(), disk_);

    window_->DirTree_NodeClick(alpha);
    EXPECT_EQ(shown(), disk_);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, AClickOnANodeShowsThatFoldersLogs) {
    startShown();
    QTreeWidgetItem* mtw = expandDownToMtw();

    click(childNamed(mtw, "logfiles"));
    EXPECT_EQ(shown(), logs_);
    EXPECT_EQ(files(*window_->FileList), (QStringList{"a.log", "b.log"}));

    click(drive());
    EXPECT_EQ(shown(), disk_);
    EXPECT_EQ(files(*window_->FileList), QStringList{"top.log"});
}

TEST_F(DirTreeTest, AClickOnAPlaceholderOrOnADriveThatIsNotReadyChangesNothing) {
    startShown();
    expand(drive());
    window_->DirTree_NodeClick(childNamed(drive(), "Alpha")->child(0));
    EXPECT_EQ(shown(), disk_);
    click(absentDrive());
    EXPECT_EQ(shown(), disk_);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(DirTreeTest, AFolderWhoseNameIsNotUtf8ExpandsShowsItsLogsAndIsSaved) {
#ifdef _WIN32
    GTEST_SKIP() << "names on Windows are UTF-16: they cannot hold bytes that are not UTF-8";
#else
    // Windows-1252 "\u00E9t\u00E9" and "caf\u00E9", bytes that are no UTF-8.
    const QByteArray odd = QFile::encodeName(disk_) + "/\xE9t\xE9";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    const RemovedAtEnd cleanup{odd.toStdString()};
    ASSERT_EQ(::mkdir((odd + "/inner").constData(), 0700), 0);
    std::ofstream((odd + "/caf\xE9.log").constData()) << "x";
    start();
    expand(drive());

    QTreeWidgetItem* node = childNamed(drive(), QString::fromUtf8("\uFFFDt\uFFFD"));
    EXPECT_EQ(FolderTree::keyBytes(node), odd + '/');
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_TRUE(isPlaceholder(node->child(0)));
    expand(node);
    EXPECT_EQ(childTexts(node), QStringList{"inner"});
    EXPECT_EQ(FolderTree::keyBytes(node->child(0)), odd + "/inner/");
    EXPECT_EQ(window_->FileList->pathBytes(), odd);
    EXPECT_EQ(files(*window_->FileList), QStringList{QString::fromUtf8("caf\uFFFD.log")});

    window_->DirTree_NodeClick(drive());
    window_->DirTree_NodeClick(node);
    EXPECT_EQ(window_->FileList->pathBytes(), odd);
    // Saved at exit, and shown again at the next start.
    window_->close();
    start();
    EXPECT_EQ(window_->FileList->pathBytes(), odd);
    EXPECT_TRUE(messages_.messages().empty());
#endif
}

TEST_F(DirTreeTest, ALinkThatLoopsIsReadOnlyAsFarAsItIsExpanded) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    ASSERT_TRUE(QFile::link(disk_, disk_ + "/loop"));
    start();
    expand(drive());
    QTreeWidgetItem* loop = childNamed(drive(), "loop");
    ASSERT_NE(loop, nullptr);
    expand(loop);
    EXPECT_EQ(childTexts(loop), (QStringList{"Alpha", "beta", "Games", "loop"}));
    EXPECT_EQ(keyText(childNamed(loop, "loop")), disk_ + "/loop/loop/");
    EXPECT_EQ(shown(), disk_ + "/loop");
#endif
}

TEST_F(DirTreeTest, TheFolderReachedThroughTheTreeIsSavedAndOpensNextTime) {
    startShown();
    QTreeWidgetItem* mtw = expandDownToMtw();
    click(childNamed(mtw, "logfiles"));
    window_->close();
    window_.reset();
    // Saved in the system's form: on Windows with "\\" only.
    QFile saved(temp_.filePath("program/LogPath.INI"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(
        "Dir=" + window::EncodeFileName(QDir::toNativeSeparators(logs_)) + "\r\n"));

    start();
    EXPECT_EQ(shown(), logs_);
    EXPECT_EQ(files(*window_->FileList), (QStringList{"a.log", "b.log"}));
    EXPECT_TRUE(messages_.messages().empty());
}

} // namespace
} // namespace window
