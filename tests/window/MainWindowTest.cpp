// The main window around frmMain: its size and caption, the menus and their
// actions, the command line's folder or log, and the start that fills the
// list and the tree after the first paint.
#include "window/MainWindow.h"

#include "ProjectInfo.h"
#include "WindowFixture.h"
#include "window/DirList.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/FlexGrid.h"
#include "window/FolderTree.h"
#include "window/ListBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

namespace windowtest {
namespace {

// Runs the whole main window on the folder and settings that WindowTest prepares. Most tests write
// their logs, call openMain() and then work through form(), click() and action(); tests about the
// start or the end of the program build main_ themselves, to choose the options and the moment it
// is shown. Logs must be written before the window opens or be fetched with a refresh. The files,
// the saved folder and the recorded messages are then compared with what the window shows.
class MainWindowTest : public WindowTest {
protected:
    void TearDown() override {
        // Destroys the window while the base fixture's folder and settings are still in place.
        main_.reset();
        WindowTest::TearDown();
    }

    // Shows the window and waits until it is on screen, as mouse clicks need rows that are laid
    // out. Without options it starts in logFolder().
    void openMain(window::frmMain::StartOptions options = {}) {
        main_ = std::make_unique<window::MainWindow>(std::move(options));
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    }

    // Follows main_, so it may be called only while main_ holds a window.
    window::frmMain& form() const { return *main_->form(); }

    // Clicks the listed file `name` with the mouse.
    void click(const QString& name) {
        window::FileListBox* list = form().FileList;
        for (int i = 0; i < list->listCount(); ++i) {
            if (list->listText(i) == name) {
                // A row scrolled out of view has no spot in the viewport to click, so it is
                // brought in first.
                list->scrollToItem(list->item(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(i)).center());
                return;
            }
        }
        // Marks the test as failed but returns from this method alone: the test itself goes on.
        FAIL() << name.toStdString() << " is not listed";
    }

    // Finds an action by its object name at any depth below the window. If there is none, the
    // failure is noted and null returned; EXPECT is used because an ASSERT cannot stand in a
    // method that returns a value.
    QAction* action(const char* name) const {
        auto* found = main_->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::unique_ptr<window::MainWindow> main_;
};

// The form keeps its 780 by 570 pixels, and the menu bar and the status bar are added above and
// below it. With a bar of 22 and a status bar of 20 the window would be 612 high. Both heights are
// asked of the widgets, since they depend on style and font.
TEST_F(MainWindowTest, TheFormIsTheUnchangedMiddleUnderTheMenuBar) {
    openMain();
    const int bar = main_->menuBar()->height();
    EXPECT_GT(bar, 0);
    // It is a child inside the main window, not a window of its own.
    EXPECT_FALSE(form().isWindow());
    EXPECT_EQ(form().objectName(), "frmMain");
    EXPECT_EQ(form().geometry(), QRect(0, bar, 780, 570));
    const int status = main_->statusBar()->height();
    EXPECT_GT(status, 0);
    EXPECT_EQ(main_->statusBar()->geometry().top(), bar + 570); // under the form
    EXPECT_EQ(main_->size(), QSize(780, 570 + bar + status));
    EXPECT_EQ(main_->minimumSize(), main_->maximumSize()); // fixed size
    EXPECT_FALSE(main_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main_->windowTitle().startsWith("Battle Log Viewer 2.0 -- by "));
    // The controls keep their places inside the form.
    EXPECT_EQ(form().FileList->geometry(), QRect(8, 4, 185, 288));
}

TEST_F(MainWindowTest, EachActionHasItsNameMenuAndShortcut) {
    openMain();
    struct Case {
        const char* name;
        const char* menu;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {"actOpenFolder", "&File", QKeySequence("Ctrl+O")},
        {"actExport", "&File", QKeySequence()},
        {"actQuit", "&File", QKeySequence("Ctrl+Q")},
        {"actCopy", "&Edit", QKeySequence("Ctrl+C")},
        {"actBattles", "&View", QKeySequence("Ctrl+B")},
        {"actRefresh", "&View", QKeySequence("F5")},
        {"actAbout", "&Help", QKeySequence()},
    };
    for (const Case& c : cases) {
        QAction* found = action(c.name);
        ASSERT_NE(found, nullptr);
        // An empty key sequence stands for an action without a shortcut.
        EXPECT_EQ(found->shortcut(), c.shortcut) << c.name;
        bool inMenu = false;
        for (QAction* menu : main_->menuBar()->actions()) {
            // The text is compared first, so only the menu that is sought is asked for its
            // actions.
            inMenu = inMenu || (menu->text() == c.menu && menu->menu()->actions().contains(found));
        }
        EXPECT_TRUE(inMenu) << c.name << " is not in " << c.menu;
    }
}

TEST_F(MainWindowTest, TheControlsKeepTheirKeys) {
    for (int i = 0; i < 3; ++i) {
        writeLog(QStringLiteral("log%1.log").arg(i), TwoPlayerBattle());
    }
    openMain();
    // Keys go to the active window's widgets, so the window is made active before they are sent.
    QApplication::setActiveWindow(main_.get());
    click("log0.log");
    ASSERT_TRUE(form().CurrentBattle.Valid);
    // Keys the lists use move them; none of them is a menu's shortcut.
    QTest::keyClick(form().FileList, Qt::Key_End);
    EXPECT_EQ(form().FileList->fileName(), "log2.log");
    // The End key has shown log2.log with its first player selected, so Down leads to the second,
    // Zaynab.
    QTest::keyClick(form().PlayerList, Qt::Key_Down);
    EXPECT_TRUE(form().frPlayer->title().startsWith("Defender Zaynab"));
    EXPECT_TRUE(main_->isVisible());
}

TEST_F(MainWindowTest, QuitUnloadsTheFormAndSavesTheFolder) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    openMain();
    // Moves away from the start folder, so that the saved folder can only be the new one.
    ASSERT_TRUE(main_->openFolder(window::EncodeFileName(other)));

    action("actQuit")->trigger();

    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators(other));
}

TEST_F(MainWindowTest, CopyPutsTheWholeUnitTableWithItsLabelsOnTheClipboard) {
    TestBattle battle = TwoPlayerBattle(2, 1);
    // A tab within a cell would split it in two when pasted. The copy is expected to hold a space
    // in its place.
    battle.players[0].units[1].type = "Pavise\tCrossbowmen";
    writeLog("battle.log", battle);
    openMain();
    click("battle.log");

    action("actCopy")->trigger();

    // Cells are parted by tabs and rows end in a line break; rows without a total end in an empty
    // cell. The last column is not always the sum of the units: Army Size is 40 + 41 = 81, but Men
    // Routed shows 7 beside 0 and 1, and Men Captured 4 beside 0 and 1.
    const QString expected = "Unit\t1\t2\tTotal\n"
                             "Type\tUnit 1\tPavise Crossbowmen\t\n"
                             "Valor\t0\t1\t\n"
                             "Weapon\t0\t1\t\n"
                             "Armor\t0\t1\t\n"
                             "Army Size\t40\t41\t81\n"
                             "Army Cost\t100\t110\t210\n"
                             "Total Kills\t1\t2\t3\n"
                             "Total Losses\t0\t2\t2\n"
                             "Friendly Kills\t0\t1\t1\n"
                             "Men Routed\t0\t1\t7\n"
                             "Men Killed\t0\t1\t1\n"
                             "Men Captured\t0\t1\t4\n"
                             "Men Remaining\t40\t39\t79\n";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected.toStdString());
}

TEST_F(MainWindowTest, RefreshListsTheFolderAgainKeepingTheSelectedFileAndTheScroll) {
    // Numbers from 10 to 69 leave room on both sides: log00.log sorts before them all and
    // log99.log after them.
    for (int i = 10; i < 70; ++i) {
        writeLog(QStringLiteral("log%1.log").arg(i), TwoPlayerBattle());
    }
    openMain();
    window::FileListBox* list = form().FileList;
    click("log50.log");
    ASSERT_TRUE(form().CurrentBattle.Valid);
    list->scrollToItem(list->item(30), QAbstractItemView::PositionAtTop);
    // The top row is remembered by its text, since files that come and go can change its number.
    const QString top = list->itemAt(list->viewport()->rect().topLeft())->text();
    // New files before and after, one gone; the selected log now fails to
    // read, which a new click would report.
    writeLog("log00.log", TwoPlayerBattle());
    writeLog("log99.log", TwoPlayerBattle());
    QFile::remove(logFolder() + "/log11.log");
    writeLog("log50.log", std::string("not a log\r\n"));

    action("actRefresh")->trigger();

    // 60 files, two more and one less.
    EXPECT_EQ(list->listCount(), 61);
    EXPECT_EQ(list->listText(0), "log00.log");
    EXPECT_EQ(list->fileName(), "log50.log");
    EXPECT_EQ(list->itemAt(list->viewport()->rect().topLeft())->text(), top);
    EXPECT_TRUE(messages_.messages().empty()); // nothing was read again
}

TEST_F(MainWindowTest, RefreshAfterTheSelectedFileWentSelectsNothing) {
    writeLog("a.log", TwoPlayerBattle());
    writeLog("b.log", TwoPlayerBattle());
    openMain();
    click("b.log");
    QFile::remove(logFolder() + "/b.log");

    main_->refresh();

    EXPECT_EQ(form().FileList->listCount(), 1);
    // No neighbour is selected in its place, which would have shown another log.
    EXPECT_EQ(form().FileList->listIndex(), -1);
    EXPECT_TRUE(form().CurrentBattle.Valid); // what was shown stays
}

TEST_F(MainWindowTest, AboutNamesTheProgramItsVersionAndLicenceWithoutBlocking) {
    openMain();
    action("actAbout")->trigger();

    // This line is reached with the box still open. A box that ran its own event loop would hold
    // trigger() until someone closed it.
    auto* box = main_->findChild<QMessageBox*>("AboutBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const QString text = box->text() + "\n" + box->informativeText();
    EXPECT_TRUE(text.contains("Battle Log Viewer"));
    EXPECT_TRUE(text.contains(QStringLiteral("Version ") + QString::fromUtf8(project::kVersion)));
    EXPECT_TRUE(text.contains("MIT License"));
    EXPECT_TRUE(text.contains("QCustomPlot")) << text.toStdString();
    EXPECT_TRUE(text.contains("GPL-3.0"));
    box->accept();
}

TEST_F(MainWindowTest, OpenFolderSendsTheChosenFolderThroughDirDataToFileList) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + "/x.log", LogText(TwoPlayerBattle()));
    openMain();

    action("actOpenFolder")->trigger();
    auto* dialog = main_->findChild<QFileDialog*>("OpenFolderDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // Stands in for the user's choice: with nothing else picked, the dialog hands over the folder
    // it is in.
    dialog->setDirectory(other);
    // Called by name through the meta-object, because accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");

    // Both must have moved: the tree's path first, and through it the file list.
    EXPECT_EQ(form().DirData->path(), QDir::toNativeSeparators(other));
    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(other));
    ASSERT_EQ(form().FileList->listCount(), 1);
    EXPECT_EQ(form().FileList->listText(0), "x.log");
}

TEST_F(MainWindowTest, OpenLogListsItsFolderSelectsItAndShowsIt) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFile(other + "/a.log", LogText(TwoPlayerBattle()));
    TestBattle battle = TwoPlayerBattle();
    // Another map than in a.log, which comes first in the list, so the label tells which of the
    // two was read.
    battle.mapName = "Kiev";
    WriteFile(other + "/b.log", LogText(battle));
    openMain();

    ASSERT_TRUE(main_->openLog(window::EncodeFileName(other + "/b.log")));

    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(other));
    EXPECT_EQ(form().FileList->fileName(), "b.log");
    EXPECT_EQ(form().lbProv->text(), "Kiev");
    EXPECT_EQ(form().PlayerList->listIndex(), 0);
    // Both ways to miss give false: no such file in a folder that exists, and no such folder.
    EXPECT_FALSE(main_->openLog(window::EncodeFileName(other + "/missing.log")));
    EXPECT_FALSE(main_->openLog(window::EncodeFileName(logFolder() + "/nowhere/b.log")));
}

// 30 and 25 units make tables wider than the grid. Each time the view is pushed to the far right,
// once before another player is chosen and once before another log, and must be back at the first
// unit.
TEST_F(MainWindowTest, EveryNewlyShownPlayerStartsFromTheFirstUnitColumn) {
    writeLog("big.log", TwoPlayerBattle(30, 25));
    writeLog("small.log", TwoPlayerBattle(2, 1));
    openMain();
    click("big.log");
    QScrollBar* sideways = form().grdUnits->horizontalScrollBar();
    // Without room to scroll the checks below would prove nothing.
    ASSERT_GT(sideways->maximum(), 0);

    sideways->setValue(sideways->maximum());
    QTest::mouseClick(form().PlayerList->viewport(), Qt::LeftButton, {},
                      form().PlayerList->visualItemRect(form().PlayerList->item(1)).center());
    EXPECT_EQ(sideways->value(), 0);

    sideways->setValue(sideways->maximum());
    click("small.log");
    EXPECT_EQ(sideways->value(), 0);
}

// Tries font sizes from small to large on the label column. It is measured in twips, 15 to a
// pixel, and "Men Remaining" is the label that decides its width.
TEST_F(MainWindowTest, TheLabelColumnKeeps1300TwipsUnlessItsWidestLabelDoesNotFit) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows style pads the grid's columns more than the tolerance allows";
#else
    openMain();
    window::FlexGrid* grid = form().grdUnits;
    const QFont original = grid->font();
    for (const int pixels : {7, 11, 16, 24}) {
        QFont font = original;
        font.setPixelSize(pixels);
        grid->setFont(font);
        // Sets the columns up again for the new font.
        form().ResetUnitGrid();
        const int label = QFontMetrics(font).horizontalAdvance("Men Remaining");
        // 1300 twips are 86.7 pixels, rounded to 87, and 8 pixels are kept for the margins. A
        // label of 79 pixels just fits (79 + 8 = 87); one of 80 does not.
        if (label + 8 <= 87) {
            EXPECT_EQ(grid->colWidth(0), 1300) << pixels << " px";
        } else {
            // Wide enough for the label and its margins, and no wider.
            EXPECT_GE(grid->columnWidth(0), label + 4) << pixels << " px";
            EXPECT_LE(grid->columnWidth(0), label + 10) << pixels << " px";
            // The width in twips must agree with the one in pixels: 108 pixels are 1620 twips.
            EXPECT_EQ(grid->colWidth(0), grid->columnWidth(0) * 15) << pixels << " px";
        }
    }
    grid->setFont(original);
#endif
}

TEST_F(MainWindowTest, AStartFilledAfterTheFirstPaintListsTheFolderAndTheTreeThen) {
    writeLog("a.log", TwoPlayerBattle());
    window::frmMain::StartOptions options;
    options.fillAfterFirstPaint = true;
    main_ = std::make_unique<window::MainWindow>(options);
    // Before the window is shown the list and the tree are empty, but the unit table already has
    // its labels: they need nothing from the disk.
    EXPECT_EQ(form().FileList->listCount(), 0);
    EXPECT_EQ(form().DirTree->topLevelItemCount(), 0);
    EXPECT_EQ(form().grdUnits->textMatrix(13, 0), "Men Remaining");

    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    // The filling is only due after the first paint, so events must run until the form says it has
    // started.
    QTRY_VERIFY(form().started());

    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(logFolder()));
    EXPECT_EQ(form().FileList->listCount(), 1);
    EXPECT_GT(form().DirTree->topLevelItemCount(), 0);
}

// Closes the window before it was ever shown, and so before the delayed filling ran. The given
// folder must be saved all the same, not the old one.
TEST_F(MainWindowTest, AGivenStartFolderReplacesTheSavedOneAndIsSavedWhenClosedEarly) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    window::frmMain::StartOptions options;
    options.folder = window::EncodeFileName(other);
    options.fillAfterFirstPaint = true;
    main_ = std::make_unique<window::MainWindow>(options);

    main_->close();

    EXPECT_EQ(env_.savedFolder(), QDir::toNativeSeparators(other));
}

TEST_F(MainWindowTest, TheStatusBarNamesTheFolderThenTheLogAndTheTreeOpensToTheFolder) {
    const QString deep = logFolder() + "/clan/2004";
    ASSERT_TRUE(QDir().mkpath(deep));
    WriteFile(deep + "/b.log", LogText(TwoPlayerBattle()));
    openMain();
    // Looks the label up at each call, so it gives the text of that moment.
    const auto where = [this] { return main_->findChild<QLabel*>("MainWhere")->text(); };
    // Keys as a path compares on this system ("C:\\" and "c:/" alike on
    // Windows).
    const auto key = [](QString path) {
        path.replace(u'\\', u'/');
        if (!path.endsWith(u'/')) {
            path += u'/';
        }
#ifdef _WIN32
        path = path.toLower();
#endif
        return path;
    };
    // Gives the folder of the tree's current item, brought into the same form as the status bar's
    // text.
    const auto current = [this, key] {
        return key(window::FolderTree::key(form().DirTree->currentItem()));
    };
    EXPECT_EQ(key(where()), key(logFolder()));
    EXPECT_EQ(current(), key(logFolder()));

    action("actOpenFolder")->trigger();
    auto* dialog = main_->findChild<QFileDialog*>("OpenFolderDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(deep);
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(key(where()), key(deep));
    EXPECT_EQ(current(), key(deep));
    ASSERT_NE(form().DirTree->currentItem()->parent(), nullptr);
    // An item shows only if its parent is open, so the tree must have opened the way down and not
    // just set the current item.
    EXPECT_TRUE(form().DirTree->currentItem()->parent()->isExpanded());
    EXPECT_EQ(form().FileList->path(),
              QDir::toNativeSeparators(deep)); // the way down did not move it

    click("b.log");
    // Once a log is shown, the status bar names the file and no longer the folder alone.
    EXPECT_EQ(key(where()), key(deep + "/b.log"));
}

TEST_F(MainWindowTest, ADroppedFolderOrLogOpens) {
    const QString other = logFolder() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    TestBattle battle = TwoPlayerBattle();
    battle.mapName = "Kiev";
    WriteFile(other + "/k.log", LogText(battle));
    openMain();
    // Plays a drag by hand: the enter event, then the drop, both sent straight to the main window.
    // Tells whether the drop was taken. The enter event must be accepted for each path, even the
    // missing log, so it is the drop that finds out whether the path can be opened.
    const auto drop = [this](const QString& path) {
        // Lives until the lambda ends, as both events only point to it.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main_.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main_.get(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(drop(other));
    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(other));
    EXPECT_TRUE(drop(logFolder()));
    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(logFolder()));
    // The folder shown is the log folder again, so the drop of a log must change the folder as
    // well as show the log.
    EXPECT_TRUE(drop(other + "/k.log"));
    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(other));
    EXPECT_EQ(form().lbProv->text(), "Kiev");
    EXPECT_FALSE(drop(other + "/missing.log"));
}

TEST_F(MainWindowTest, RecentFoldersHoldTheLastTenNewestFirstAndOpenOneWhenChosen) {
    openMain();
    QStringList folders;
    // Opens f0 to f11, two more than the list holds. With f5 opened once more the order is f5,
    // f11, f10, f9, f8, f7, f6, f4, f3, f2; f0 and f1 have dropped out, and f5 stands there once.
    for (int i = 0; i < 12; ++i) {
        folders << logFolder() + QStringLiteral("/f%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folders.back()));
        ASSERT_TRUE(main_->openFolder(window::EncodeFileName(folders.back())));
    }
    ASSERT_TRUE(main_->openFolder(window::EncodeFileName(folders[5]))); // again: first, once

    // Kept for the next start, which shows f5 again.
    main_.reset();
    main_ = std::make_unique<window::MainWindow>();
    main_->show();
    QMenu* recent = main_->menuRecentFolders;
    ASSERT_NE(recent, nullptr);
    // Raised by hand in place of opening the menu, so that its entries are up to date when they
    // are read.
    emit recent->aboutToShow();
    const QList<QAction*> items = recent->actions();
    ASSERT_EQ(items.size(), 10);
    // Compares the end of the entry, with one kind of slash. The slash in `folder` matters: "/f2"
    // cannot match an entry ending in "/f12".
    const auto names = [](const QAction* item, const char* folder) {
        QString text = item->text();
        return text.replace(u'\\', u'/').endsWith(QLatin1String(folder));
    };
    EXPECT_TRUE(names(items[0], "/f5")) << items[0]->text().toStdString();
    EXPECT_TRUE(names(items[1], "/f11"));
    EXPECT_TRUE(names(items[9], "/f2"));
    items[1]->trigger();
    EXPECT_EQ(form().FileList->path(), QDir::toNativeSeparators(folders[11]));
}

} // namespace
} // namespace windowtest
