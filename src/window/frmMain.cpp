/*
 * Builds the viewer's window and moves a battle log from the file list into the panels. The
 * constructor creates the controls, connects their signals and runs Form_Load last. A click in
 * FileList opens a log and ShowBattle parses it into CurrentBattle, fills the header labels and
 * the player list, then selects the first player, whose click leads to ShowPlayer and the unit
 * grid. A folder chosen in the tree arrives through DirData's change signal. The pending members
 * carry the start folder until finishStart lists it, and unloaded_ keeps closing and destruction
 * from both saving.
 */
#include "window/frmMain.h"

#include "logreading/Windows1252.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"
#include "settings/modApp.h"
#include "window/DirList.h"
#include "window/DriveList.h"
#include "window/FileListBox.h"
#include "window/FileNames.h"
#include "window/FlexGrid.h"
#include "window/FolderTree.h"
#include "window/Fonts.h"
#include "window/ListBox.h"
#include "window/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// Qt resources live in a static library: they need registering by name.
static void InitWindowResources() {
    // The macro declares a function in the scope around it, so this wrapper has to stay outside
    // namespace window; inside, the name would not match the one the resource compiler generates.
    Q_INIT_RESOURCE(window);
}

namespace window {

namespace {

// The two sides of a battle, as the game detail panel and the unit table
// colour them.
const QColor kAttackersBack(0xFF, 0xC0, 0xC0);
const QColor kAttackersText(0x00, 0x44, 0x88);
const QColor kDefendersBack(0xC0, 0xC0, 0xFF);
const QColor kDefendersText(0xBB, 0x22, 0x00);

const QColor kCaptionText(0x00, 0x40, 0xB0);
const QColor kValueText(0xBB, 0x22, 0x00);
const QColor kBandDark(0xE6, 0xE4, 0xE0);
const QColor kBandLight(0xEF, 0xED, 0xE8);

// One column for the row labels, 16 for units and one for the totals. ShowPlayer widens the grid
// only for a player with more units than that.
constexpr int kUnitGridCols = 18;
constexpr int kUnitGridRows = 14;
// Up to this many units the grid keeps its 18 columns.
constexpr int kUnitsInStandardGrid = 16;
constexpr int kLabelColWidth = 1300;
constexpr int kTotalsColWidth = 700;

// A label's position is its grid row. ShowPlayer writes by row number and the two coloured rows
// are named by number below, so a label moved here has to move there as well.
constexpr std::array<const char*, kUnitGridRows> kRowLabels = {
    "Unit",       "Type",       "Valor",        "Weapon",       "Armor",
    "Army Size",  "Army Cost",  "Total Kills",  "Total Losses", "Friendly Kills",
    "Men Routed", "Men Killed", "Men Captured", "Men Remaining"};

// The rows of the unit table that hold the two sides' colours.
constexpr int kKillsRow = 7;
constexpr int kLossesRow = 8;

// A log's text, decoded for display.
QString LogText(const std::string& bytes) {
    return QString::fromStdString(logreading::Windows1252ToUtf8(bytes));
}

// A frame's caption shows an ampersand as itself, not as a shortcut mark.
QString LiteralCaption(QString text) {
    // "Smith & Co" becomes "Smith && Co", which a group box draws with a single ampersand.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The upper-case form of Windows-1252 text, letters with accents included.
std::string UpperCase1252(std::string text) {
    // Works on single bytes, before any decoding. Most letters lie 0x20 above their capitals, so
    // 0xE9 becomes 0xC9; 0xF7 is the division sign and is left alone. The letters at 0x9A, 0x9C
    // and 0x9E lie only 0x10 above theirs, and 0xFF has its capital at 0x9F.
    for (char& ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        unsigned char upper = byte;
        if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7)) {
            upper = static_cast<unsigned char>(byte - 0x20);
        } else if (byte == 0x9A || byte == 0x9C || byte == 0x9E) {
            upper = static_cast<unsigned char>(byte - 0x10);
        } else if (byte == 0xFF) {
            upper = 0x9F;
        }
        ch = static_cast<char>(upper);
    }
    return text;
}

// The width of a unit's column: its type's width in pixels, times 16, plus
// 40, in twips.
int UnitColWidth(const QFontMetrics& metrics, const QString& unitType) {
    // A type name 50 pixels wide gives 50 * 16 + 40 = 840 twips, which is 56 pixels: slightly more
    // than the text itself needs.
    const double twips = static_cast<double>(metrics.horizontalAdvance(unitType)) * 16.0 + 40.0;
    return static_cast<int>(std::nearbyint(twips)); // halves to even, the default rounding
}

// The width of the row labels' column: 1300 twips, or just enough for the
// widest label where the grid's font is too wide for that (the font the
// window was drawn for is not on every desktop).
int LabelColWidth(const FlexGrid& grid) {
    // Measures with the grid's own font, so the font has to be set before the first ResetUnitGrid.
    const QFontMetrics metrics(grid.font());
    int widest = 0;
    for (const char* label : kRowLabels) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(label)));
    }
    // A cell's text keeps a margin on each side, and the grid line takes a
    // pixel of the cell.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    // 1300 twips round to 87 pixels. A widest label of 80 with margins of 3 and a grid line needs
    // 80 + 6 + 1 = 87 and keeps 1300; one pixel more gives 88 * 15 = 1320.
    const int pixels = widest + 2 * margin + (grid.showGrid() ? 1 : 0);
    return pixels <= TwipsToPixels(kLabelColWidth) ? kLabelColWidth : pixels * kTwipsPerPixel;
}

// One of the window's own pictures, all PNG: naming the format spares Qt
// probing its image plugins, a cost the window's start would otherwise pay.
QPixmap OwnPicture(const QString& path) {
    QImageReader reader(path, "png");
    // Without this the reader may still examine the data and try other formats despite the name
    // given.
    reader.setAutoDetectImageFormat(false);
    // A picture that cannot be read yields a null image and so a null pixmap, not an exception.
    return QPixmap::fromImage(reader.read());
}

struct LabelLook {
    QFont font;
    QColor text;
    std::optional<QColor> back; // none: transparent
    Qt::Alignment alignment;
    bool wordWrap = false;
};

// Makes a label owned by `parent`. Siblings made later lie above earlier ones, so the order of
// calls decides what covers what.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  const LabelLook& look) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText); // a log's texts are never markup
    label->setText(text);
    label->setGeometry(place);
    // Set explicitly because a child without a font of its own would inherit the one given to the
    // group box.
    label->setFont(look.font);
    label->setAlignment(look.alignment);
    label->setWordWrap(look.wordWrap);
    label->setMargin(0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.text);
    // Only a label with a back colour fills its background; the others let the band beneath them
    // show through.
    if (look.back) {
        palette.setColor(QPalette::Window, *look.back);
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);
    return label;
}

} // namespace

frmMain::frmMain(QWidget* parent) : frmMain(parent, StartOptions{}) {}

// The order matters: the controls exist before they are connected, and Form_Load comes last
// because it uses the file list, the tree and the unit grid.
frmMain::frmMain(QWidget* parent, StartOptions options)
    : QWidget(parent), start_(std::move(options)) {
    InitWindowResources();
    setObjectName(QStringLiteral("frmMain"));
    // The hints name the title bar's parts one by one and leave out the maximize button, since
    // every control sits at a fixed place.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The length is passed along, so the title need not end in a zero byte.
    setWindowTitle(QString::fromLatin1(platform::kProgramTitle.data(),
                                       static_cast<qsizetype>(platform::kProgramTitle.size())) +
                   QStringLiteral(" 2.0 -- by the Battle Log Viewer authors"));
    QIcon icon;
    for (const int size : {16, 32, 64}) {
        icon.addPixmap(OwnPicture(QStringLiteral(":/window/BattleLogViewer-%1.png").arg(size)));
    }
    setWindowIcon(icon);
    setFont(SansSerifFont());
    // 780 by 570 pixels; the control positions below are measured against this size.
    setFixedSize(TwipsToPixels(11700), TwipsToPixels(8550));

    const QCursor listPointer(OwnPicture(QStringLiteral(":/window/ListPointer.png")), 0, 0);

    FileList = new FileListBox(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setGeometry(TwipsRect(120, 60, 2775, 4320));
    FileList->setCursor(listPointer);

    DirTree = new FolderTree(this);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DirTree->setGeometry(TwipsRect(3000, 60, 2655, 2415));

    PlayerList = new ListBox(this);
    PlayerList->setObjectName(QStringLiteral("PlayerList"));
    PlayerList->setGeometry(TwipsRect(3000, 2580, 2655, 1785));
    PlayerList->setCursor(listPointer);

    buildGameDetail();
    buildPlayerDetail();

    DriveData = new DriveList(this);
    DriveData->setObjectName(QStringLiteral("DriveData"));
    DirData = new DirList(this);
    DirData->setObjectName(QStringLiteral("DirData"));

    connect(FileList, &ListBox::click, this, &frmMain::FileList_Click);
    connect(PlayerList, &ListBox::click, this, &frmMain::PlayerList_Click);
    connect(DirTree, &FolderTree::expandRequested, this, &frmMain::DirTree_Expand);
    connect(DirTree, &FolderTree::nodeClicked, this, &frmMain::DirTree_NodeClick);
    connect(DirData, &DirList::changed, this, &frmMain::DirData_Change);

    Form_Load();
}

frmMain::~frmMain() {
    // The body runs before QWidget's destructor deletes the children, so Form_Unload can still ask
    // FileList for its folder.
    if (!unloaded_) {
        Form_Unload();
    }
}

void frmMain::buildGameDetail() {
    frGameDetail = new QGroupBox(QStringLiteral("Game Detail"), this);
    frGameDetail->setObjectName(QStringLiteral("frGameDetail"));
    frGameDetail->setGeometry(TwipsRect(5760, 60, 5895, 4335));
    frGameDetail->setFont(TahomaFont(true));

    // One row of the table: the member to fill, the object name, the text, the place in twips and
    // the band colour, if any. The pointer to member lets a single loop set all the label fields.
    struct Caption {
        QLabel* frmMain::*label;
        const char* name;
        const char* text;
        int left, top, width, height;
        std::optional<QColor> back;
    };
    // The full-width bands first, so that the captions and values of their
    // rows lie on top of them.
    const std::array<Caption, 19> captions{{
        {&frmMain::Label1, "Label1", "Province", 120, 240, 5655, 375, kBandDark},
        {&frmMain::Label3, "Label3", "Game Style", 120, 600, 5655, 375, kBandLight},
        {&frmMain::Label4, "Label4", "Host", 120, 960, 5655, 375, kBandDark},
        {&frmMain::Label6, "Label6", "Attackers", 120, 1320, 5655, 495, kAttackersBack},
        {&frmMain::Label13, "Label13", "Defenders", 120, 1800, 5655, 495, kDefendersBack},
        {&frmMain::Label7, "Label7", "Winner", 120, 2280, 5655, 255, kBandDark},
        {&frmMain::Label8, "Label8", "Season", 120, 2520, 5655, 255, kBandLight},
        {&frmMain::Label9, "Label9", "Date", 120, 2760, 5655, 255, kBandDark},
        {&frmMain::Label10, "Label10", "Time", 120, 3000, 5655, 255, kBandLight},
        {&frmMain::Label11, "Label11", "Game Lasted", 120, 3240, 5655, 255, kBandDark},
        {&frmMain::Label12, "Label12", "Att. Florins", 120, 3480, 5655, 255, kBandLight},
        {&frmMain::Label23, "Label23", "Def. Florins", 120, 3720, 5655, 255, kBandDark},
        {&frmMain::Label5, "Label5", "Difficulty", 3000, 2280, 1215, 255, std::nullopt},
        {&frmMain::Label24, "Label24", "Unit Size", 3000, 2520, 1215, 255, std::nullopt},
        {&frmMain::Label18, "Label18", "Time Limit", 3000, 2760, 1215, 255, std::nullopt},
        {&frmMain::Label19, "Label19", "Fatique", 3000, 3000, 1215, 255, std::nullopt},
        {&frmMain::Label20, "Label20", "Morale", 3000, 3240, 1215, 255, std::nullopt},
        {&frmMain::Label21, "Label21", "Lmt. Ammo", 3000, 3480, 1215, 255, std::nullopt},
        {&frmMain::Label22, "Label22", "Rstr. Cam.", 3000, 3720, 1215, 255, std::nullopt},
    }};
    // Each band is 15 twips, one pixel, taller than the step to the next, so no gap shows between
    // them: the first covers pixels 16 to 40 and the second starts at 40, drawn over that last
    // row.
    for (const Caption& c : captions) {
        this->*c.label = MakeLabel(
            frGameDetail, c.name, QString::fromLatin1(c.text),
            TwipsRect(c.left, c.top, c.width, c.height),
            {SansSerifFont(true), kCaptionText, c.back, Qt::AlignLeft | Qt::AlignTop, false});
    }

    struct Value {
        QLabel* frmMain::*label;
        const char* name;
        int left, top, width, height;
        bool bold;
        QColor text;
        bool wordWrap;
    };
    // The values are made after the captions and have no back colour, so they lie on the bands
    // without hiding them. Only the two lists of players wrap, as their bands are tall enough for
    // more than one line.
    const std::array<Value, 19> values{{
        {&frmMain::lbProv, "lbProv", 1440, 240, 4335, 375, false, kValueText, false},
        {&frmMain::lbStyle, "lbStyle", 1440, 600, 4335, 375, false, kValueText, false},
        {&frmMain::lbHost, "lbHost", 1440, 960, 4335, 375, false, kValueText, false},
        {&frmMain::lbAtt, "lbAtt", 1440, 1320, 4335, 495, false, kAttackersText, true},
        {&frmMain::lbDef, "lbDef", 1440, 1800, 4335, 495, false, kValueText, true},
        {&frmMain::lbWinner, "lbWinner", 1320, 2280, 1695, 255, true, kValueText, false},
        {&frmMain::lbSeason, "lbSeason", 1320, 2520, 1695, 255, false, kValueText, false},
        {&frmMain::lbDate, "lbDate", 1320, 2760, 1695, 255, false, kValueText, false},
        {&frmMain::lbTime, "lbTime", 1320, 3000, 1695, 255, false, kValueText, false},
        {&frmMain::lbLasted, "lbLasted", 1320, 3240, 1695, 255, false, kValueText, false},
        {&frmMain::lbAttkoku, "lbAttkoku", 1320, 3480, 1695, 255, false, kValueText, false},
        {&frmMain::lbDefkoku, "lbDefkoku", 1320, 3720, 1695, 255, false, kValueText, false},
        {&frmMain::lbDiff, "lbDiff", 4200, 2280, 1575, 255, false, kValueText, false},
        {&frmMain::lbSize, "lbSize", 4200, 2520, 1575, 255, false, kValueText, false},
        {&frmMain::lbTimelmt, "lbTimelmt", 4200, 2760, 1575, 255, false, kValueText, false},
        {&frmMain::lbFati, "lbFati", 4200, 3000, 1575, 255, false, kValueText, false},
        {&frmMain::lbMoral, "lbMoral", 4200, 3240, 1575, 255, false, kValueText, false},
        {&frmMain::lbLmtammo, "lbLmtammo", 4200, 3480, 1575, 255, false, kValueText, false},
        {&frmMain::lbRstcam, "lbRstcam", 4200, 3720, 1575, 255, false, kValueText, false},
    }};
    for (const Value& v : values) {
        this->*v.label =
            MakeLabel(frGameDetail, v.name, QString(), TwipsRect(v.left, v.top, v.width, v.height),
                      {SansSerifFont(v.bold), v.text, std::nullopt, Qt::AlignHCenter | Qt::AlignTop,
                       v.wordWrap});
    }
    // The closing line has no separate caption: it fills its own band with centred text.
    lbEnded = MakeLabel(
        frGameDetail, "lbEnded", QString(), TwipsRect(120, 3960, 5655, 255),
        {SansSerifFont(true), kCaptionText, kBandLight, Qt::AlignHCenter | Qt::AlignTop, false});
}

void frmMain::buildPlayerDetail() {
    frPlayer = new QGroupBox(QStringLiteral("Player Detail"), this);
    frPlayer->setObjectName(QStringLiteral("frPlayer"));
    frPlayer->setGeometry(TwipsRect(120, 4440, 11535, 4050));
    frPlayer->setFont(TahomaFont(true));

    grdUnits = new FlexGrid(frPlayer);
    grdUnits->setObjectName(QStringLiteral("grdUnits"));
    grdUnits->setGeometry(TwipsRect(120, 240, 11295, 3700));
    // Keeps the frame's caption font from passing down to the table, whose label column is
    // measured with this font.
    grdUnits->setFont(SansSerifFont());
}

void frmMain::Form_Load() {
    const QByteArray folder =
        start_.folder ? *start_.folder : QByteArray::fromStdString(settings::FindLogFolder());
    // Both members are set before finishStart may run, because it returns at once while
    // pendingStart_ is false.
    pendingStart_ = true;
    pendingFolder_ = folder;
    if (!start_.fillAfterFirstPaint) {
        finishStart();
    }
    // Runs in either mode, so the labelled, empty table is there for the first paint even when the
    // lists are filled later.
    ResetUnitGrid();
}

void frmMain::finishStart() {
    if (!pendingStart_) {
        return;
    }
    // Cleared before the work begins, so a second call, from another queued timer or from a
    // caller, finds nothing to do.
    pendingStart_ = false;
    if (pendingFolder_) {
        // The exchange empties pendingFolder_ before the list starts reading, so from then on
        // SaveShownFolder takes the folder from FileList.
        FileList->setPathBytes(*std::exchange(pendingFolder_, std::nullopt));
    }
    FillDriveTree();
    // With an immediate start this is emitted inside the constructor, before the creator can
    // connect to it; started() tells such a caller that the lists are filled.
    emit startFinished();
}

void frmMain::Form_Unload() {
    // closeEvent and the destructor both test this flag, so whichever comes second skips the
    // unload.
    unloaded_ = true;
    logreading::CloseLogFile();
    SaveShownFolder();
}

void frmMain::SaveShownFolder() {
    // Until the start finishes, FileList does not show the start folder yet; the pending one is
    // saved in its place, so an early close does not lose it.
    const QByteArray folder = pendingFolder_ ? *pendingFolder_ : FileList->pathBytes();
    settings::SaveLogFolder(folder.toStdString());
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!unloaded_) {
        Form_Unload();
    }
    event->accept();
}

void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Inside another window (the main window with its menu bar) that window
    // places itself.
    if (isWindow() && !centred_ && !event->spontaneous()) {
        centred_ = true;
        if (const QScreen* where = screen()) {
            QRect place = rect();
            place.moveCenter(where->availableGeometry().center());
            move(place.topLeft());
        }
    }
}

void frmMain::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (pendingStart_) {
        // Right after this paint has reached the screen.
        QTimer::singleShot(0, this, &frmMain::finishStart);
    }
}

void frmMain::FileList_Click() {
    // The path stays in bytes from the list to the log reader, so a name that does not decode
    // cleanly can still be opened.
    const QByteArray path = JoinFileName(FileList->pathBytes(), FileList->fileNameBytes());
    if (logreading::OpenLogFile(path.toStdString())) {
        ShowBattle();
    } else {
        // The file has gone since the list was read: let the list say so.
        FileList->refresh();
    }
}

void frmMain::PlayerList_Click() {
    const int index = PlayerList->listIndex();
    // ShowPlayer takes a 16-bit index, so a larger row is ignored here; the cast would otherwise
    // turn 32768 into a negative number.
    if (index >= 0 && index <= INT16_MAX) {
        ShowPlayer(static_cast<std::int16_t>(index));
    }
}

void frmMain::DirData_Change() {
    // Without the reset, finishStart would put the start folder back over this choice, and
    // SaveShownFolder would save the wrong one.
    pendingFolder_.reset(); // a folder chosen before the start finished wins
    FileList->setPathBytes(DirData->pathBytes());
}

void frmMain::ShowBattle() {
    // Parsed into a local record first, so that a failed read leaves CurrentBattle matching what
    // the window shows.
    logreading::BattleRecord record = logreading::ReadBattleLog();
    if (!record.Valid) {
        return; // the parser has said so; what is on show stays
    }
    // Has to be replaced before the selection below, because the click it raises makes ShowPlayer
    // read CurrentBattle.
    CurrentBattle = std::move(record);
    const logreading::BattleRecord& battle = CurrentBattle;

    PlayerList->clearItems();
    frGameDetail->setTitle(LiteralCaption(LogText(battle.BattleType)));
    // Pairs each label with the text it shows. The pointers lead into CurrentBattle, not into the
    // moved-from local record.
    const std::array<std::pair<QLabel*, const std::string*>, 20> fields{{
        {lbProv, &battle.MapName},
        {lbStyle, &battle.GameStyle},
        {lbHost, &battle.Host},
        {lbAtt, &battle.Attackers},
        {lbDef, &battle.Defenders},
        {lbWinner, &battle.VictoryFor},
        {lbSeason, &battle.Season},
        {lbDate, &battle.BattleDate},
        {lbTime, &battle.BattleTime},
        {lbLasted, &battle.GameTime},
        {lbAttkoku, &battle.AttackersFlorins},
        {lbDefkoku, &battle.DefendersFlorins},
        {lbDiff, &battle.Difficulty},
        {lbSize, &battle.UnitSize},
        {lbTimelmt, &battle.TimeLimit},
        {lbFati, &battle.Fatigue},
        {lbMoral, &battle.Morale},
        {lbLmtammo, &battle.LimitedAmmo},
        {lbRstcam, &battle.RestrictedCamera},
        {lbEnded, &battle.TerminatedHow},
    }};
    for (const auto& [label, text] : fields) {
        label->setText(LogText(*text));
    }

    // The count comes from the record and may disagree with the players held: a negative one
    // counts as 0, and 8 with only 3 records gives 3.
    const std::size_t players =
        std::min(static_cast<std::size_t>(std::max(battle.PlayerCount, 0)), battle.Players.size());
    // Added in record order, since PlayerList_Click passes the row number on as the index into
    // Players.
    for (std::size_t i = 0; i < players; ++i) {
        PlayerList->addItemText(LogText(battle.Players[i].PlayerName));
    }
    // Raises PlayerList's click, which shows the first player.
    PlayerList->setListIndex(0);
}

void frmMain::ShowPlayer(std::int16_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= CurrentBattle.Players.size()) {
        return;
    }
    const logreading::PlayerRecord& player = CurrentBattle.Players[static_cast<std::size_t>(index)];

    // VictoryFor is compared with the stance in capitals plus an S: a stance of "Attacker" wins
    // when it reads "ATTACKERS". Any other text there, a draw included, counts as lost.
    const bool won = CurrentBattle.VictoryFor == UpperCase1252(player.Stance) + "S";
    const std::string caption = player.Stance + " " + player.PlayerName + " (Rank " +
                                player.GeneralsRank + ") " +
                                (won ? " WON the game with " : " LOST the game with ") +
                                player.TotalEnemyKilled + " kills, " + player.TotalEnemyCaptured +
                                " captures and " + player.TotalMenKilled + " deaths!";
    // The caption is put together in the log's own encoding and decoded once, as a whole.
    frPlayer->setTitle(LiteralCaption(LogText(caption)));

    // The table shows once, when it is full: column by column, a player of
    // thousands of units would take time with the square of their number.
    const FlexGridBatch batch(*grdUnits);
    ResetUnitGrid();

    // Limited like the player count: never below 0 and never past the unit records held.
    const int units = static_cast<int>(std::min(
        static_cast<std::size_t>(std::max<int>(player.UnitCount, 0)), player.Units.size()));
    if (units > kUnitsInStandardGrid) {
        // Column 0 and the totals add two: 17 units need 19 columns. With fewer than 16 units the
        // totals follow the last unit and the columns after them stay empty.
        grdUnits->setCols(units + 2);
    }

    // The colour setters take no position and act on the current cell, so row and column are set
    // before each pair. The grid's current cell is left on the losses row.
    const auto colourSides = [this](int col) {
        grdUnits->setRow(kKillsRow);
        grdUnits->setCol(col);
        grdUnits->setCellBackColor(kAttackersBack);
        grdUnits->setCellForeColor(kAttackersText);
        grdUnits->setRow(kLossesRow);
        grdUnits->setCol(col);
        grdUnits->setCellBackColor(kDefendersBack);
        grdUnits->setCellForeColor(kDefendersText);
    };

    // The sums are kept in 64 bits: the 32-bit figures of many units can
    // add up past the 32-bit range, and the table shows the true total.
    std::int64_t menCount = 0, cost = 0, kills = 0, losses = 0, friendlyKills = 0, menKilled = 0,
                 menRemaining = 0;
    const QFontMetrics metrics(font());
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    for (int i = 0; i < units; ++i) {
        const int c = i + 1;
        const logreading::UnitRecord& unit = player.Units[static_cast<std::size_t>(i)];
        grdUnits->setColAlignment(c, centred);
        colourSides(c);

        // Units are numbered from 1, like their columns. The faction leader is tested last, so a
        // unit with both marks is headed "King".
        QString heading = QString::number(c);
        if (unit.IsGeneral) {
            heading = QStringLiteral("General");
        }
        if (unit.IsFactionLeader) {
            heading = QStringLiteral("King");
        }
        grdUnits->setTextMatrix(0, c, heading);
        const QString type = LogText(unit.UnitType);
        grdUnits->setTextMatrix(1, c, type);
        grdUnits->setColWidth(c, UnitColWidth(metrics, type));

        // Row numbers follow kRowLabels; rows 0 and 1 hold the heading and type written above.
        const std::array<std::pair<int, std::int32_t>, 12> figures{{
            {2, unit.Valor},
            {3, unit.Weapon},
            {4, unit.Armor},
            {5, unit.MenCount},
            {6, unit.InitialCost},
            {7, unit.Kills},
            {8, unit.Losses},
            {9, unit.FriendlyKills},
            {10, unit.MenRouted},
            {11, unit.MenKilled},
            {12, unit.MenCaptured},
            {13, unit.MenRemaining},
        }};
        for (const auto& [row, value] : figures) {
            grdUnits->setTextMatrix(row, c, QString::number(value));
        }
        menCount += unit.MenCount;
        cost += unit.InitialCost;
        kills += unit.Kills;
        losses += unit.Losses;
        friendlyKills += unit.FriendlyKills;
        menKilled += unit.MenKilled;
        menRemaining += unit.MenRemaining;
    }

    // The column after the last unit; without units it is column 1 and its sums are 0.
    const int t = units + 1;
    grdUnits->setColAlignment(t, centred);
    grdUnits->setColWidth(t, kTotalsColWidth);
    colourSides(t);
    grdUnits->setTextMatrix(0, t, QStringLiteral("Total"));
    grdUnits->setTextMatrix(5, t, QString::number(menCount));
    grdUnits->setTextMatrix(6, t, QString::number(cost));
    grdUnits->setTextMatrix(7, t, QString::number(kills));
    grdUnits->setTextMatrix(8, t, QString::number(losses));
    grdUnits->setTextMatrix(9, t, QString::number(friendlyKills));
    // The routed and captured totals are the log's own texts, not sums of the units' rows. Type,
    // valor, weapon and armor get no total.
    grdUnits->setTextMatrix(10, t, LogText(player.TotalMenRouted));
    grdUnits->setTextMatrix(11, t, QString::number(menKilled));
    grdUnits->setTextMatrix(12, t, LogText(player.TotalMenCaptured));
    grdUnits->setTextMatrix(13, t, QString::number(menRemaining));

    // A new player is shown from the first unit, wherever the last one had
    // been scrolled to.
    grdUnits->horizontalScrollBar()->setValue(0);
}

void frmMain::ResetUnitGrid() {
    grdUnits->clear();
    // Brings the grid back to its standard size after a player whose units had widened it.
    grdUnits->setCols(kUnitGridCols);
    grdUnits->setRows(kUnitGridRows);
    grdUnits->setColWidth(0, LabelColWidth(*grdUnits));
    for (int row = 0; row < kUnitGridRows; ++row) {
        grdUnits->setTextMatrix(row, 0,
                                QString::fromLatin1(kRowLabels[static_cast<std::size_t>(row)]));
    }
}

} // namespace window
