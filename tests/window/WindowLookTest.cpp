// The window as accessibility tools and tests find it: every control under
// its name, where it stands, and how it looks.
#include "WindowFixture.h"
#include "window/FlexGrid.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

namespace windowtest {
namespace {

// Opens the window before each test. The base SetUp has to come first, because it writes the
// settings that name the temporary log folder.
class WindowLookTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        openWindow();
    }
    // Finds a control by object name and type together, so a control of the wrong class counts as
    // missing. A miss is recorded but does not stop the test, so callers check for null before
    // they use the pointer.
    template <typename T> T* control(const char* name) const {
        T* found = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(WindowLookTest, TheWindowHasItsCaptionFixedSizeIconAndNoMaximizeBox) {
    EXPECT_EQ(form_->objectName(), "frmMain");
    EXPECT_EQ(form_->windowTitle(), "Battle Log Viewer 2.0 -- by the Battle Log Viewer authors");
    EXPECT_EQ(form_->size(), QSize(780, 570));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form_->windowIcon().isNull());
    EXPECT_EQ(form_->font().family(), "MS Sans Serif");
    // The size is not a whole number of points, so it is read with pointSizeF; pointSize would
    // lose the fraction.
    EXPECT_DOUBLE_EQ(form_->font().pointSizeF(), 8.25);
}

// A control's object name and the geometry expected for it, in pixels.
struct Place {
    const char* name;
    QRect pixels;
};

TEST_F(WindowLookTest, EveryControlStandsWhereItBelongs) {
    // Twips divided by 15, to the nearest pixel.
    const std::vector<Place> places = {
        {"FileList", {8, 4, 185, 288}},       {"DirTree", {200, 4, 177, 161}},
        {"PlayerList", {200, 172, 177, 119}}, {"frGameDetail", {384, 4, 393, 289}},
        {"frPlayer", {8, 296, 769, 270}},     {"grdUnits", {8, 16, 753, 247}},
        {"Label1", {8, 16, 377, 25}},         {"Label6", {8, 88, 377, 33}},
        {"Label22", {200, 248, 81, 17}},      {"lbProv", {96, 16, 289, 25}},
        {"lbWinner", {88, 152, 113, 17}},     {"lbRstcam", {280, 248, 105, 17}},
        {"lbEnded", {8, 264, 377, 17}},
    };
    for (const Place& p : places) {
        const QWidget* w = control<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        // geometry is relative to the parent widget. The 8, 16 of grdUnits therefore counts from
        // the corner of frPlayer, not from that of the window.
        EXPECT_EQ(w->geometry(), p.pixels) << p.name;
    }
    EXPECT_NE(control<QListWidget>("FileList"), nullptr);
    EXPECT_NE(control<QListWidget>("PlayerList"), nullptr);
    EXPECT_NE(control<QTreeWidget>("DirTree"), nullptr);
    // These three are looked up as plain QObjects, so the test asks for their names and not for
    // any widget class.
    EXPECT_NE(control<QObject>("DirData"), nullptr);
    EXPECT_NE(control<QObject>("DriveData"), nullptr);
    EXPECT_NE(control<QObject>("IilTree"), nullptr);
    EXPECT_NE(control<QAbstractItemView>("grdUnits"), nullptr);
    // The positions above hold only inside these frames, so the parents are checked as well.
    EXPECT_EQ(form_->grdUnits->parentWidget(), form_->frPlayer);
    EXPECT_EQ(form_->lbProv->parentWidget(), form_->frGameDetail);
}

// What one label must look like. An empty `back` means the label paints no background and its
// parent shows through.
struct LabelCase {
    const char* name;
    const char* text;
    QColor fore;
    std::optional<QColor> back;
    bool bold;
    Qt::Alignment alignment;
    bool wordWrap;
};

TEST_F(WindowLookTest, LabelsHaveTheirTextsColoursFontsAndAlignment) {
    const QColor caption(0x00, 0x40, 0xB0);
    const QColor value(0xBB, 0x22, 0x00);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    const std::vector<LabelCase> cases = {
        {"Label1", "Province", caption, QColor(0xE6, 0xE4, 0xE0), true, left, false},
        {"Label3", "Game Style", caption, QColor(0xEF, 0xED, 0xE8), true, left, false},
        {"Label6", "Attackers", caption, QColor(0xFF, 0xC0, 0xC0), true, left, false},
        {"Label13", "Defenders", caption, QColor(0xC0, 0xC0, 0xFF), true, left, false},
        {"Label23", "Def. Florins", caption, QColor(0xE6, 0xE4, 0xE0), true, left, false},
        {"Label19", "Fatique", caption, std::nullopt, true, left, false},
        {"Label22", "Rstr. Cam.", caption, std::nullopt, true, left, false},
        {"lbProv", "", value, std::nullopt, false, centred, false},
        {"lbAtt", "", QColor(0x00, 0x44, 0x88), std::nullopt, false, centred, true},
        {"lbDef", "", value, std::nullopt, false, centred, true},
        {"lbWinner", "", value, std::nullopt, true, centred, false},
        {"lbRstcam", "", value, std::nullopt, false, centred, false},
        {"lbEnded", "", caption, QColor(0xEF, 0xED, 0xE8), true, centred, false},
    };
    for (const LabelCase& c : cases) {
        const QLabel* label = control<QLabel>(c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.fore) << c.name;
        // The palette has a Window colour even for a label that does not fill its background, so
        // the colour is compared only where a fill is expected.
        EXPECT_EQ(label->autoFillBackground(), c.back.has_value()) << c.name;
        if (c.back) {
            EXPECT_EQ(label->palette().color(QPalette::Window), *c.back) << c.name;
        }
        EXPECT_EQ(label->font().family(), "MS Sans Serif") << c.name;
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8.25) << c.name;
        EXPECT_EQ(label->font().bold(), c.bold) << c.name;
        EXPECT_EQ(label->alignment(), c.alignment) << c.name;
        EXPECT_EQ(label->wordWrap(), c.wordWrap) << c.name;
    }
}

TEST_F(WindowLookTest, FramesCaptionInTahomaBoldAndTheListsHaveTheirOwnPointer) {
    for (const QGroupBox* frame : {form_->frGameDetail, form_->frPlayer}) {
        EXPECT_EQ(frame->font().family(), "Tahoma");
        EXPECT_TRUE(frame->font().bold());
        EXPECT_DOUBLE_EQ(frame->font().pointSizeF(), 8.25);
    }
    // In Qt a child takes over its parent's font unless it has its own. The grid sits in the bold
    // Tahoma frame and must not pick that font up.
    EXPECT_FALSE(form_->grdUnits->font().bold());
    EXPECT_EQ(form_->grdUnits->font().family(), "MS Sans Serif");
    for (const char* name : {"FileList", "PlayerList"}) {
        const QWidget* list = control<QWidget>(name);
        ASSERT_NE(list, nullptr);
        // BitmapCursor is the shape Qt reports for a cursor made from a picture, and the pixmap
        // check makes sure that picture was there.
        EXPECT_EQ(list->cursor().shape(), Qt::BitmapCursor) << name;
        EXPECT_FALSE(list->cursor().pixmap().isNull()) << name;
    }
}

TEST_F(WindowLookTest, LongSideListsWrapInsideTheirLabels) {
    TestBattle battle = TwoPlayerBattle();
    // Six copies of the second player, a defender, make seven defenders, and their joined names
    // are too long for one line of lbDef.
    for (int i = 0; i < 6; ++i) {
        TestPlayer extra = battle.players[1];
        extra.name = "Defender number " + std::to_string(i);
        battle.players.push_back(extra);
    }
    // The window has been open since SetUp, so this file appears in the list only when clickFile
    // refreshes it.
    writeLog("many.log", battle);
    clickFile("many.log");

    const QLabel* def = form_->lbDef;
    // First the premise, that the text on one line would be wider than the label. Then the result:
    // at the label's own width it needs more than one line's height.
    EXPECT_GT(def->fontMetrics().horizontalAdvance(def->text()), def->width());
    EXPECT_GT(def->heightForWidth(def->width()), def->fontMetrics().height());
}

} // namespace
} // namespace windowtest
