// The list box and the file list: what they list and when they raise their
// click.
#include "WindowFixture.h"
#include "window/FileListBox.h"
#include "window/ListBox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace windowtest {
namespace {

using window::FileListBox;
using window::ListBox;

// Removes `path` and all it holds when it goes: QTemporaryDir cannot remove
// a name that is not UTF-8.
struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
        // The overload that takes an error code reports a failure there and does not throw, which
        // a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Reads the list through its own count and text calls, in list order. It takes a FileListBox too,
// as that is a ListBox.
QStringList Items(const ListBox& list) {
    QStringList items;
    for (int i = 0; i < list.listCount(); ++i) {
        items << list.listText(i);
    }
    return items;
}

// A list of three items, shown on screen before each test because mouse clicks need rows that are
// laid out.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.resize(200, 200);
        for (const char* text : {"one", "two", "three"}) {
            list_.addItemText(QString::fromLatin1(text));
        }
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }

    // Clicks the middle of the row. The event goes to the viewport, since that is the widget that
    // takes the mouse in a scrolling view and visualItemRect() is given in its coordinates. The
    // row must exist and be in view.
    void clickRow(int row) {
        QTest::mouseClick(list_.viewport(), Qt::LeftButton, {},
                          list_.visualItemRect(list_.item(row)).center());
    }

    ListBox list_;
};

TEST_F(ListBoxTest, ItemsStayInTheOrderAddedAndNoneIsSelected) {
    EXPECT_EQ(Items(list_), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(list_.listIndex(), -1);
}

TEST_F(ListBoxTest, SelectingFromCodeRaisesTheClickBeforeReturningAlsoWhenAlreadySelected) {
    // -1 already means "nothing selected", so -2 shows that the slot never ran.
    int seenIndex = -2;
    int clicks = 0;
    QObject::connect(&list_, &ListBox::click, [&] {
        ++clicks;
        seenIndex = list_.listIndex();
    });

    list_.setListIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(seenIndex, 1);
    // The row does not change here, yet a click is expected: choosing the selected item again
    // counts as a choice.
    list_.setListIndex(1);
    EXPECT_EQ(clicks, 2);
    // Taking the selection away is no choice, so the count stays at 2.
    list_.setListIndex(-1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(list_.listIndex(), -1);
}

TEST_F(ListBoxTest, EachMouseOrKeyboardChoiceRaisesOneClick) {
    QSignalSpy clicks(&list_, &ListBox::click);

    clickRow(0);
    EXPECT_EQ(clicks.count(), 1);
    clickRow(2);
    EXPECT_EQ(clicks.count(), 2);
    clickRow(2); // the item already selected
    EXPECT_EQ(clicks.count(), 3);
    // Up goes from row 2 to row 1, and Home then to row 0, with one click each.
    QTest::keyClick(&list_, Qt::Key_Up);
    EXPECT_EQ(clicks.count(), 4);
    EXPECT_EQ(list_.listIndex(), 1);
    QTest::keyClick(&list_, Qt::Key_Home);
    EXPECT_EQ(clicks.count(), 5);
    EXPECT_EQ(list_.listIndex(), 0);
    // Nowhere to go: no choice, no click.
    QTest::keyClick(&list_, Qt::Key_Up);
    EXPECT_EQ(clicks.count(), 5);
}

TEST_F(ListBoxTest, ClearingAndFocusRaiseNoClick) {
    QSignalSpy clicks(&list_, &ListBox::click);
    // Focus comes before any selection. Of the steps here only setListIndex(0) may raise a click,
    // so a count of 1 at the end clears both the focus and the clearing.
    list_.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    list_.setListIndex(0);
    list_.clearItems();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list_.listCount(), 0);
    EXPECT_EQ(list_.listIndex(), -1);
}

class FileListTest : public ::testing::Test {
protected:
    // The content is no battle log, which does not matter: these tests are about names.
    void touch(const QString& name) { WriteFile(folder_.filePath(name), "x"); }
    QTemporaryDir folder_;
    FileListBox list_;
};

// Each name that must not be listed breaks one rule: another ending, no dot, a leading dot, text
// after ".log", a folder, or a link that leads nowhere. The link to b.log stays, as there is a
// file behind it.
TEST_F(FileListTest, ListsVisibleMatchingFilesOfAnyCaseInNameOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights that tests do not have on Windows";
#else
    for (const char* name :
         {"b.log", "A.LOG", "c.Log", "notes.txt", "log", ".hidden.log", "d.log.bak", "e.logs"}) {
        touch(QString::fromLatin1(name));
    }
    ASSERT_TRUE(QDir(folder_.path()).mkdir("folder.log"));
    ASSERT_TRUE(QFile::link(folder_.filePath("b.log"), folder_.filePath("link.log")));
    ASSERT_TRUE(QFile::link(folder_.filePath("missing"), folder_.filePath("broken.log")));

    list_.setPath(folder_.path());

    EXPECT_EQ(list_.path(), folder_.path());
    EXPECT_EQ(list_.pattern(), "*.log");
    EXPECT_EQ(Items(list_), (QStringList{"A.LOG", "b.log", "c.Log", "link.log"}));
#endif
}

TEST_F(FileListTest, ListsInTheOrderQDirGivesIgnoringCase) {
    // Digits, punctuation on either side of the letters, accented and
    // non-Latin letters of both cases; no two names differ by case alone,
    // an order that QDir leaves open.
    for (const char* name :
         {"Zeta.log", "alpha.log",  "_under.log",    "[bracket].log", "~tilde.log",   "10.log",
          "9.log",    "Beta.log",   "ÃtÃ©.log", "Ã©u.log",       "Ãrger.log", "Ã¥s.log",
          "Î©.log",   "Î±.log",     "Ð.log",      "Ð°.log",        "a b.log",      "a-b.log",
          "a.b.log",  "â¬.log", "ð.log",  "ï¼¡.log"}) {
        touch(QString::fromUtf8(name));
    }
    // The expected order is asked of QDir and not written out, so the test holds for whatever
    // order Qt gives on the system it runs on.
    const QDir reference(folder_.path(), "*.log", QDir::Name | QDir::IgnoreCase, QDir::Files);

    list_.setPath(folder_.path());

    EXPECT_EQ(Items(list_), reference.entryList());
}

TEST_F(FileListTest, KeepsTheBytesOfNamesThatAreNotUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "names on Windows are UTF-16: they cannot hold bytes that are not UTF-8";
#else
    // A folder and a log named in Windows-1252, which Qt cannot give back.
    const QByteArray folder = QFile::encodeName(folder_.path()) + "/\xE9t\xE9";
    const QByteArray name("caf\xE9.log");
    // Made through the system call because QDir takes a QString, which cannot carry these bytes.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Set up before the files are written, so they go even if a check below ends the test. As a
    // local it is destroyed before folder_, which then finds only names it can remove.
    const RemovedAtEnd cleanup{folder.toStdString()};
    // The unnamed stream closes at the end of its statement, so the file is complete before the
    // folder is listed.
    std::ofstream((folder + '/' + name).constData()) << "x";
    std::ofstream((folder + "/plain.log").constData()) << "x";

    list_.setPathBytes(folder);

    EXPECT_EQ(list_.pathBytes(), folder);
    ASSERT_EQ(Items(list_), (QStringList{QString::fromUtf8("caf\uFFFD.log"), "plain.log"}));
    // The item's text holds U+FFFD in place of the byte E9. fileNameBytes() must still give that
    // byte, or the file could not be opened.
    list_.setListIndex(0);
    EXPECT_EQ(list_.fileNameBytes(), name);
    list_.setListIndex(1);
    EXPECT_EQ(list_.fileNameBytes(), "plain.log");
#endif
}

TEST_F(FileListTest, AnEmptyOrMissingFolderGivesAnEmptyList) {
    touch("a.log");
    list_.setPath(folder_.path());
    ASSERT_EQ(list_.listCount(), 1);

    // An empty path must clear the list and must not fall back to the current folder.
    list_.setPath(QString());
    EXPECT_EQ(list_.listCount(), 0);
    EXPECT_EQ(list_.path(), "");

    list_.setPath(folder_.filePath("missing"));
    EXPECT_EQ(list_.listCount(), 0);
}

TEST_F(FileListTest, RefreshListsTheFolderAgainWithoutAClick) {
    touch("a.log");
    touch("b.log");
    list_.setPath(folder_.path());
    list_.setListIndex(1);
    EXPECT_EQ(list_.fileName(), "b.log");
    // Connected after the selection above, so only clicks raised by refresh() are counted.
    QSignalSpy clicks(&list_, &ListBox::click);
    ASSERT_TRUE(QFile::remove(folder_.filePath("b.log")));
    touch("c.log");

    list_.refresh();

    EXPECT_EQ(Items(list_), (QStringList{"a.log", "c.log"}));
    // c.log now stands in row 1, where the selected b.log was, but must not take over its
    // selection.
    EXPECT_EQ(list_.fileName(), "");
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
} // namespace windowtest
