/*
 * Puts the form inside a main window with menus and a status line, and ties it to the folder
 * watcher, the settings and the Battles window. Folders chosen in the dialog, the recent list or
 * by a drop go through openFolder() to DirData; the change leads to folderShown(), which brings
 * the watcher, the Battles window, the recent folders and the status text into line with FileList.
 * The Battles window and the settings are made on first need, so code that uses them has to allow
 * for null. The state of the Battles and player windows is saved as they hide.
 */
#include "window/MainWindow.h"

#include "ProjectInfo.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "window/BattlesCharts.h"
#include "window/BattlesWindow.h"
#include "window/ControlError.h"
#include "window/DirList.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/FlexGrid.h"
#include "window/FolderWatcher.h"
#include "window/ListBox.h"
#include "window/PlayerWindow.h"
#include "window/QuickIconStyle.h"
#include "window/UnitTableText.h"
#include "window/ViewerSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QUrl>

namespace window {

namespace {

QAction* MakeAction(QMenu* menu, const char* name, const QString& text,
                    const QKeySequence& shortcut = {}) {
    // The menu owns the action, so whoever keeps the returned pointer only borrows it. An empty
    // `shortcut` leaves the action without one.
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    return action;
}

// The form, made once the application's style is the one the window keeps:
// a style set later would have to polish every control again.
frmMain* MakeForm(frmMain::StartOptions options) {
    QuickIconStyle::Install(); // before the menu bar asks for its pictures too
    return new frmMain(nullptr, std::move(options));
}

} // namespace

MainWindow::MainWindow(frmMain::StartOptions options, battles::IndexOptions index)
    : form_(MakeForm(std::move(options))), index_(std::move(index)),
      fileListWatcher_(new FolderWatcher(this)), where_(new QLabel(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    // With CustomizeWindowHint only the parts named here appear, which leaves out the maximize
    // button for a window of fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(form_->windowTitle());
    setWindowIcon(form_->windowIcon());
    setFont(form_->font());
    // Made without a parent, the form is a window of its own; as the central
    // widget it becomes a part of this one.
    setCentralWidget(form_);
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("MainStatus"));
    statusBar()->setSizeGripEnabled(false);
    where_->setObjectName(QStringLiteral("MainWhere"));
    where_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(where_, 1);
    // The form keeps its own size and the two bars are added to its height. This comes after the
    // menus and the status label are made, because the size hints depend on what the bars hold.
    setFixedSize(form_->width(), form_->height() + menuBar()->sizeHint().height() +
                                     statusBar()->sizeHint().height());
    setAcceptDrops(true);

    connect(form_->DirData, &DirList::changed, this, &MainWindow::folderShown);
    connect(form_, &frmMain::startFinished, this, &MainWindow::folderShown);
    // After frmMain's own handler, which opens the log.
    connect(form_->FileList, &ListBox::click, this, &MainWindow::showWhere);
    connect(fileListWatcher_, &FolderWatcher::changed, this, &MainWindow::refresh);
    // A start that finished before the connections above were made sent its signal unheard, so its
    // folder is taken up here.
    if (form_->started()) {
        folderShown();
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::folderShown() {
    const QByteArray folder = form_->FileList->pathBytes();
    if (folder.isEmpty()) {
        fileListWatcher_->clear();
    } else {
        // watch() replaces the earlier set, so only the folder on show is watched.
        fileListWatcher_->watch({folder});
    }
    // A log of a subfolder shown from the Battles window moves FileList
    // there; the Battles window keeps the whole tree it shows.
    if (battles_ != nullptr && !battles_->covers(folder)) {
        battles_->setFolder(folder);
    }
    if (!folder.isEmpty()) {
        // revealWanted_ is a wish for one time, set by chooseFolder() and openDropped(). Clearing
        // it here tells them that the reveal has been done.
        if (revealWanted_ && form_->started()) {
            revealWanted_ = false;
            form_->RevealFolder(folder);
        }
        if (QSettings* kept = settings()) {
            // This runs for the start folder and for clicks in DirData too, so these enter the
            // recent folders as well.
            AddRecentFolder(*kept, folder);
        }
    }
    showWhere();
}

QString MainWindow::statusText() const {
    const QByteArray folder = form_->FileList->pathBytes();
    if (folder.isEmpty()) {
        return {};
    }
    const int chosen = form_->FileList->listIndex();
    if (chosen >= 0) {
        // Folder and name are joined as bytes and decoded only for display, so the bytes used to
        // reach the file are never taken from this text.
        return window::DecodeFileName(
            window::JoinFileName(folder, form_->FileList->listBytes(chosen)));
    }
    return window::DecodeFileName(folder);
}

void MainWindow::showWhere() {
    where_->setText(statusText());
}

QSettings* MainWindow::settings() {
    if (!settingsOpened_) {
        // Set before the attempt and whatever its result: if no settings can be had, the opening
        // is not tried again and callers get null each time.
        settingsOpened_ = true;
        settings_ = OpenViewerSettings();
    }
    return settings_.get();
}

QList<QByteArray> MainWindow::recentFolders() const {
    // The first use opens the settings and so changes the object; the cast lets this const query
    // do that too.
    auto* self = const_cast<MainWindow*>(this);
    QSettings* kept = self->settings();
    return kept != nullptr ? RecentFolders(*kept) : QList<QByteArray>();
}

void MainWindow::fillRecentFolders() {
    // The menu is filled anew whenever it is about to show; clear() also deletes the actions the
    // menu owns, and their connections go with them.
    menuRecentFolders->clear();
    const QList<QByteArray> folders = recentFolders();
    for (int i = 0; i < folders.size(); ++i) {
        QString text = window::DecodeFileName(folders[i]);
        // A single ampersand would mark a shortcut letter and vanish from the name; doubled, a
        // folder A&B is shown as A&B.
        text.replace(u'&', QStringLiteral("&&"));
        // The first nine entries get the keys 1 to 9, so place 0 reads "1" and its folder; the
        // tenth and later show the name alone. The number is filled in before the name, so a "%2"
        // in a folder's name is not taken for a place to fill.
        QAction* action = menuRecentFolders->addAction(
            i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(text) : text);
        action->setObjectName(QStringLiteral("actRecentFolder%1").arg(i));
        // The handler keeps its own copy of the bytes: the list ends with this method, and `text`
        // has been altered for display.
        connect(action, &QAction::triggered, this,
                [this, folder = folders[i]] { openFolder(folder); });
    }
    menuRecentFolders->setEnabled(!folders.isEmpty());
}

void MainWindow::showBattles() {
    // The start is finished first, because a new Battles window is given the folder that FileList
    // shows.
    form_->finishStart();
    if (battles_ == nullptr) {
        battles_ = new BattlesWindow(index_, this);
        // As an action of the Battles window too, Copy answers its shortcut while that window is
        // active; copy() then tells the two windows apart.
        battles_->addAction(actCopy);
        battles_->addAction(actExport);
        battles_->addAction(actExportExcel);
        if (QSettings* kept = settings()) {
            battles_->restoreState(*kept);
        }
        // From here on eventFilter() sees the window hide and saves its state.
        battles_->installEventFilter(this);
        connect(battles_, &BattlesWindow::playerWindowOpened, this, [this](PlayerWindow* player) {
            if (QSettings* kept = settings()) {
                player->restoreState(*kept);
            }
            player->installEventFilter(this);
        });
        connect(battles_, &BattlesWindow::showLogRequested, this, [this](const QByteArray& file) {
            // This window comes to the front only when the log was found; otherwise the Battles
            // window stays where it is.
            if (openLog(file)) {
                raise();
                activateWindow();
            }
        });
        actExport->setEnabled(true);
        actExportExcel->setEnabled(true);
        battles_->setFolder(form_->FileList->pathBytes());
    }
    battles_->show();
    battles_->raise();
    battles_->activateWindow();
}

void MainWindow::showFairSides() {
    // This makes the window if there is none yet, so battles_ can be used below without a check.
    showBattles();
    battles_->showFairSides();
}

void MainWindow::showPlayer() {
    const int chosen = form_->PlayerList->listIndex();
    if (chosen < 0) {
        return;
    }
    // The name is copied first, so nothing that follows depends on PlayerList keeping its choice.
    const QString name = form_->PlayerList->listText(chosen);
    showBattles();
    // The ladder needs the folder's rows.
    if (battles_->reading()) {
        // Single-shot, or each later reading would open this player again. With battles_ as the
        // context, the connection also ends with that window.
        connect(
            battles_, &BattlesWindow::readingFinished, this,
            [this, name] { battles_->openPlayer(name); }, Qt::SingleShotConnection);
    } else {
        battles_->openPlayer(name);
    }
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    actOpenFolder = MakeAction(file, "actOpenFolder", tr("&Open Folder..."),
                               QKeySequence(Qt::CTRL | Qt::Key_O));
    actExport = MakeAction(file, "actExport", tr("&Export..."));
    actExportExcel = MakeAction(file, "actExportExcel", tr("Export as CSV for E&xcel..."));
    // Exporting needs the Battles window's rows.
    actExport->setEnabled(false);
    actExportExcel->setEnabled(false);
    file->addSeparator();
    menuRecentFolders = file->addMenu(tr("&Recent Folders"));
    menuRecentFolders->setObjectName(QStringLiteral("menuRecentFolders"));
    connect(menuRecentFolders, &QMenu::aboutToShow, this, &MainWindow::fillRecentFolders);
    file->addSeparator();
    actQuit = MakeAction(file, "actQuit", tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    actCopy = MakeAction(edit, "actCopy", tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    actBattles = MakeAction(view, "actBattles", tr("&Battles"), QKeySequence(Qt::CTRL | Qt::Key_B));
    actFairSides = MakeAction(view, "actFairSides", tr("&Fair Sides..."));
    actRefresh = MakeAction(view, "actRefresh", tr("&Refresh"), QKeySequence(Qt::Key_F5));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    actAbout = MakeAction(help, "actAbout", tr("&About"));

    connect(actOpenFolder, &QAction::triggered, this, &MainWindow::chooseFolder);
    connect(actQuit, &QAction::triggered, this, &MainWindow::close);
    connect(actExport, &QAction::triggered, this, [this] {
        if (battles_ != nullptr) {
            battles_->chooseExport();
        }
    });
    connect(actExportExcel, &QAction::triggered, this, [this] {
        if (battles_ != nullptr) {
            battles_->chooseExport(true);
        }
    });
    connect(actBattles, &QAction::triggered, this, &MainWindow::showBattles);
    connect(actFairSides, &QAction::triggered, this, &MainWindow::showFairSides);
    // This action stands in no menu of the menu bar, so the window owns it; ActionsContextMenu
    // makes PlayerList offer it on a right click.
    actShowPlayer = new QAction(tr("Show &player"), this);
    actShowPlayer->setObjectName(QStringLiteral("actShowPlayer"));
    connect(actShowPlayer, &QAction::triggered, this, &MainWindow::showPlayer);
    form_->PlayerList->setContextMenuPolicy(Qt::ActionsContextMenu);
    form_->PlayerList->addAction(actShowPlayer);
    connect(actCopy, &QAction::triggered, this, &MainWindow::copy);
    connect(actRefresh, &QAction::triggered, this, &MainWindow::refresh);
    connect(actAbout, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::chooseFolder() {
    auto* dialog = new QFileDialog(this, tr("Open Folder"), form_->FileList->path());
    dialog->setObjectName(QStringLiteral("OpenFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        // Set before the call, because folderShown() runs inside openFolder() when the folder
        // changes and uses up the wish there. If it is still set afterwards, no such change was
        // reported.
        revealWanted_ = true;
        openFolder(window::EncodeFileName(folder));
        if (revealWanted_) {
            // The folder was on show already.
            revealWanted_ = false;
            form_->RevealFolder(form_->FileList->pathBytes());
        }
    });
    // open() returns at once. The choice arrives through fileSelected, and the dialog deletes
    // itself when it closes.
    dialog->open();
}

bool MainWindow::openFolder(const QByteArray& folder) {
    form_->finishStart();
    // Only a ControlError becomes false; any other exception passes on to the caller.
    try {
        form_->DirData->setPathBytes(folder);
    } catch (const ControlError&) {
        return false; // as a click on a folder that cannot be read
    }
    // DirData passes on only a change of its folder; FileList may show
    // another one (the start folder) while DirData already holds this one.
    if (form_->FileList->pathBytes() != form_->DirData->pathBytes()) {
        form_->DirData_Change();
    }
    return true;
}

bool MainWindow::openLog(const QByteArray& file) {
    const auto [folder, logName] = platform::SplitPath(platform::AbsolutePath(file.toStdString()));
    // A path without a file name is refused before openFolder() is called, so the folder on show
    // stays as it is.
    if (logName.empty() || !openFolder(QByteArray::fromStdString(folder))) {
        return false;
    }
    const QByteArray name = QByteArray::fromStdString(logName);
    FileListBox* list = form_->FileList;
    for (int i = 0; i < list->listCount(); ++i) {
        // Names are compared byte by byte, so case counts and names that are not UTF-8 can be
        // found too.
        if (list->listBytes(i) == name) {
            list->setListIndex(i); // the click flow: open, read, show
            return true;
        }
    }
    // The folder has been changed by now, although FileList holds no such log.
    return false;
}

void MainWindow::copy() {
    // The action is shared, so the active window decides what is copied: the Battles window's own
    // content or, in any other case, the form's unit grid.
    if (battles_ != nullptr && battles_->isActiveWindow()) {
        battles_->copy();
        return;
    }
    QApplication::clipboard()->setText(GridAsTabSeparated(*form_->grdUnits));
}

void MainWindow::refresh() {
    // Both the menu and the folder watcher come here, possibly before the form has finished its
    // start.
    form_->finishStart();
    form_->FileList->refreshKeepingPlace();
}

void MainWindow::about() {
    const QString title = QString::fromLatin1(
        platform::kProgramTitle.data(), static_cast<qsizetype>(platform::kProgramTitle.size()));
    auto* box = new QMessageBox(QMessageBox::NoIcon, tr("About %1").arg(title), QString(),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(windowIcon().pixmap(64, 64));
    box->setText(title);
    // The four values go in with one arg() call, which fills all places in a single pass, so a
    // percent sign in one value cannot be taken for a place of the next.
    box->setInformativeText(
        tr("Version %1\n\nShows the battle logs of Medieval: Total War.\n\n"
           "Copyright %2. Released under the %3 License.\n\n"
           "The charts are drawn with QCustomPlot %4 (Copyright Emanuel Eichhammer), "
           "released under the GNU General Public License, version 3 or later (GPL-3.0); "
           "the viewer, linking it, is distributed under that licence.")
            .arg(QString::fromUtf8(project::kVersion), QString::fromUtf8(project::kAuthors),
                 QString::fromUtf8(project::kLicense), ChartLibraryVersion()));
    box->open();
}

bool MainWindow::openDropped(const QByteArray& path) {
    const QFileInfo dropped(window::DecodeFileName(path));
    if (dropped.isDir()) {
        revealWanted_ = true;
        const bool opened = openFolder(path);
        // As after the dialog: a wish still set means that folderShown() has not revealed the
        // folder, so it is done here.
        if (opened && revealWanted_) {
            revealWanted_ = false;
            form_->RevealFolder(form_->FileList->pathBytes());
        }
        return opened;
    }
    // A path that is neither a folder nor a file, such as one deleted meanwhile, gives false.
    return dropped.isFile() && openLog(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a single local file or folder is welcome; several at once, or an address on the web,
    // are turned away as the drag enters.
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop brings its own data, so the test is repeated. It counts as accepted only when the
    // folder or log could be opened.
    if (urls.size() == 1 && urls.front().isLocalFile() &&
        openDropped(window::EncodeFileName(urls.front().toLocalFile()))) {
        event->acceptProposedAction();
        activateWindow();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The Battles window's place and choices are kept when it goes.
    if (watched == battles_ && event->type() == QEvent::Hide) {
        if (QSettings* kept = settings()) {
            battles_->saveState(*kept);
        }
    }
    // Player windows are recognised by their type, since there can be several and this class keeps
    // no list of them.
    if (auto* player = qobject_cast<PlayerWindow*>(watched);
        player != nullptr && event->type() == QEvent::Hide) {
        if (QSettings* kept = settings()) {
            player->saveState(*kept);
        }
    }
    // The event is only observed here; the base class's answer decides whether it goes on to its
    // window.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (battles_ != nullptr) {
        // A window hidden earlier had its state saved by eventFilter() at that time, so only a
        // visible one is saved here.
        if (battles_->isVisible()) {
            if (QSettings* kept = settings()) {
                battles_->saveState(*kept);
            }
        }
        battles_->close();
    }
    // The member is tested directly, because settings() would open the settings just to write
    // nothing. The sync follows the closing of the Battles window, whose Hide event can still
    // store values.
    if (settings_ != nullptr) {
        settings_->sync();
    }
    form_->close(); // Form_Unload
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show made by the program centres the window. A spontaneous one comes from the
    // window system, as when a minimized window returns, and must not move a window the user has
    // placed.
    if (!centred_ && !event->spontaneous()) {
        centred_ = true;
        if (const QScreen* where = screen()) {
            // The frame, title bar included, is what move() places. A frame 800 pixels wide in an
            // available width of 1920 starting at 0 gets its left edge at 560.
            QRect place = frameGeometry();
            place.moveCenter(where->availableGeometry().center());
            move(place.topLeft());
        }
    }
}

} // namespace window
