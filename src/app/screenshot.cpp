// battlelog-screenshot: renders the viewer's windows offscreen and saves them
// as PNG pictures, with a plain title bar drawn around them.
//
//   battlelog-screenshot LOG OUTPUT.png [PLAYER]
//   battlelog-screenshot --battles FOLDER OUTPUT.png
//   battlelog-screenshot --statistics FOLDER OUTPUT.png
//   battlelog-screenshot --ladder FOLDER OUTPUT.png
//   battlelog-screenshot --player FOLDER OUTPUT.png
//
// The first form shows the main window with LOG shown from its own folder
// and player PLAYER (an index from 0, 0 unless given) selected; the second
// the Battles window over the logs of FOLDER, the newest selected; the third
// the same window's statistics and charts; the fourth its Ladder page over
// FOLDER and its subfolders (a clan's pooled folder); the fifth the window
// of the ladder's best player. The real
// settings file and cache are never touched: the windows start from a
// settings file and a cache of their own in a temporary folder.
#include "platform/ProgramFolder.h"
#include "window/BattlesModel.h"
#include "window/BattlesWindow.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/ListBox.h"
#include "window/MainWindow.h"
#include "window/PlayerWindow.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

constexpr int kTitleHeight = 26;
constexpr int kBorder = 1;

// Draws a neutral title bar above the window's client area: the icon, the
// caption, and the minimize and close boxes (the window has no maximize box).
QImage Framed(const QWidget& form, const QPixmap& client) {
    QImage out(client.width() + 2 * kBorder, client.height() + kTitleHeight + kBorder,
               QImage::Format_RGB32);
    out.fill(QColor(0x5A, 0x5E, 0x66));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bar(0, 0, 0, kTitleHeight);
    bar.setColorAt(0, QColor(0x3C, 0x5A, 0x8C));
    bar.setColorAt(1, QColor(0x2A, 0x44, 0x70));
    p.fillRect(QRect(kBorder, kBorder, client.width(), kTitleHeight - kBorder), bar);
    p.drawPixmap(kBorder + 5, (kTitleHeight - 16) / 2, form.windowIcon().pixmap(16, 16));
    QFont font = form.font();
    font.setBold(true);
    font.setPointSizeF(9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(kBorder + 27, 0, client.width() - 90, kTitleHeight),
               Qt::AlignVCenter | Qt::AlignLeft, form.windowTitle());
    const int box = 18;
    const int top = (kTitleHeight - box) / 2;
    const QRect close(out.width() - kBorder - 5 - box, top, box, box);
    const QRect minimize = close.translated(-box - 4, 0);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(minimize.left() + 5, minimize.bottom() - 5, minimize.right() - 5,
               minimize.bottom() - 5);
    p.drawLine(close.topLeft() + QPoint(5, 5), close.bottomRight() - QPoint(5, 5));
    p.drawLine(close.topRight() + QPoint(-5, 5), close.bottomLeft() + QPoint(5, -5));
    p.drawPixmap(kBorder, kTitleHeight, client);
    return out;
}

int Fail(const QString& why) {
    std::fprintf(stderr, "battlelog-screenshot: %s\n", qPrintable(why));
    return 1;
}

// The Battles window over `folder`, once every log is read: its table, or its
// statistics page.
enum class Page { Battles, Statistics, Ladder, Player };

int BattlesPicture(const QString& folder, const QString& output, Page page) {
    const bool statistics = page == Page::Statistics;
    if (!QFileInfo(folder).isDir()) {
        return Fail(QStringLiteral("no folder at %1").arg(folder));
    }
    QTemporaryDir cache;
    if (!cache.isValid()) {
        return Fail(QStringLiteral("cannot make a temporary folder"));
    }
    battles::IndexOptions options;
    options.cacheFile =
        window::EncodeFileName(cache.filePath(QStringLiteral("battles.sqlite"))).toStdString();
    options.recursive = page == Page::Ladder || page == Page::Player;
    window::BattlesWindow battles(options);
    battles.resize(1100, statistics ? 820 : 560);
    battles.show();
    battles.setFolder(window::EncodeFileName(QFileInfo(folder).absoluteFilePath()));
    QElapsedTimer waited;
    waited.start();
    while (battles.reading() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (battles.reading() || battles.model()->rowCount() == 0) {
        return Fail(QStringLiteral("no logs read in %1").arg(folder));
    }
    battles.BattlesTable->selectRow(0);
    if (statistics) {
        battles.BattlesPages->setCurrentIndex(1);
        battles.updateStatistics();
    }
    QWidget* shown = &battles;
    if (page == Page::Ladder) {
        battles.BattlesPages->setCurrentIndex(2);
        battles.updateLadder();
        battles.LadderTable->selectRow(0);
    } else if (page == Page::Player) {
        if (battles.ladder().players.empty()) {
            return Fail(QStringLiteral("no player on the ladder of %1").arg(folder));
        }
        shown = battles.openPlayer(QString::fromStdString(battles.ladder().players.front().name));
        shown->resize(900, 560);
    }
    QApplication::processEvents();
    if (!Framed(*shown, shown->grab()).save(output, "PNG")) {
        return Fail(QStringLiteral("cannot write %1").arg(output));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Never on a screen: the picture must not depend on the desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    const std::pair<const char*, Page> pages[] = {{"--battles", Page::Battles},
                                                  {"--statistics", Page::Statistics},
                                                  {"--ladder", Page::Ladder},
                                                  {"--player", Page::Player}};
    for (const auto& [option, page] : pages) {
        if (args.size() == 3 && args[0] == QLatin1String(option)) {
            return BattlesPicture(args[1], args[2], page);
        }
    }
    if (args.size() < 2 || args.size() > 3 || args[0].startsWith(QLatin1Char('-'))) {
        std::fputs("Usage: battlelog-screenshot LOG OUTPUT.png [PLAYER]\n"
                   "       battlelog-screenshot --battles FOLDER OUTPUT.png\n"
                   "       battlelog-screenshot --statistics FOLDER OUTPUT.png\n"
                   "       battlelog-screenshot --ladder FOLDER OUTPUT.png\n"
                   "       battlelog-screenshot --player FOLDER OUTPUT.png\n",
                   stderr);
        return 2;
    }
    const QFileInfo log(args[0]);
    if (!log.isFile()) {
        return Fail(QStringLiteral("no log at %1").arg(args[0]));
    }
    bool ok = true;
    const int player = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || player < 0) {
        return Fail(QStringLiteral("the player must be an index from 0"));
    }

    // A settings file of our own, naming the log's folder.
    QTemporaryDir programFolder;
    if (!programFolder.isValid()) {
        return Fail(QStringLiteral("cannot make a temporary folder"));
    }
    {
        QFile ini(programFolder.filePath(QStringLiteral("LogPath.INI")));
        if (!ini.open(QIODevice::WriteOnly)) {
            return Fail(QStringLiteral("cannot write %1").arg(ini.fileName()));
        }
        ini.write("[Logfile Path]\r\nDir=" + window::EncodeFileName(log.absolutePath()) + "\r\n");
    }
    platform::SetProgramFolderOverride(window::EncodeFileName(programFolder.path()).toStdString());
    // The viewer's own settings (recent folders, window places) there too.
    qputenv("XDG_CONFIG_HOME", window::EncodeFileName(programFolder.path()));
    qputenv("APPDATA", window::EncodeFileName(programFolder.path()));

    window::MainWindow main;
    window::frmMain& form = *main.form();
    main.show();
    QApplication::processEvents();
    int row = -1;
    for (int i = 0; i < form.FileList->listCount(); ++i) {
        if (form.FileList->listText(i) == log.fileName()) {
            row = i;
        }
    }
    if (row < 0) {
        return Fail(QStringLiteral("%1 is not listed").arg(log.fileName()));
    }
    form.FileList->setFocus();
    form.FileList->setListIndex(row);
    if (!form.CurrentBattle.Valid) {
        return Fail(QStringLiteral("%1 is not a valid battle log").arg(log.fileName()));
    }
    if (player >= form.PlayerList->listCount()) {
        return Fail(QStringLiteral("the log has %1 players").arg(form.PlayerList->listCount()));
    }
    form.PlayerList->setListIndex(player);
    QApplication::processEvents();

    const QImage picture = Framed(main, main.grab());
    if (!picture.save(args[1], "PNG")) {
        return Fail(QStringLiteral("cannot write %1").arg(args[1]));
    }
    main.close();
    return 0;
}
