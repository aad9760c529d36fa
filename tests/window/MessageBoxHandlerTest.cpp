// The viewer's message boxes: the given title and text, OK only, and an icon
// for critical errors alone.
#include "window/MessageBoxHandler.h"

#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace windowtest {
namespace {

using platform::MessageIcon;

// Looks at the viewer's message box from two sides. Its look is checked once per icon pair on a
// box that MakeBox builds without running it; the parent is null, so the unique_ptr alone owns the
// box. Its behaviour is checked through platform::ShowMessage, with a queued callback that
// inspects the open box and then closes it.
struct BoxCase {
    MessageIcon icon;
    QMessageBox::Icon shown;
};

class MessageBoxLookTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxLookTest, TheBoxHasTheTitleTheTextAndOkOnly) {
    const std::unique_ptr<QMessageBox> box(window::MessageBoxHandler::MakeBox(
        {"Cannot find MTW folder", "Battle Log Viewer", GetParam().icon}, nullptr));

    EXPECT_EQ(box->windowTitle(), "Battle Log Viewer");
    EXPECT_EQ(box->text(), "Cannot find MTW folder");
    EXPECT_EQ(box->icon(), GetParam().shown);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->buttons().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Icons, MessageBoxLookTest,
                         ::testing::Values(BoxCase{MessageIcon::None, QMessageBox::NoIcon},
                                           BoxCase{MessageIcon::Critical, QMessageBox::Critical}));

TEST(MessageBoxHandlerTest, ShowMessageOpensAModalBoxAndReturnsWhenItIsClosed) {
    const window::MessageBoxHandler handler;
    QString seenText;
    QString seenTitle;
    bool modal = false;
    // ShowMessage does not return while the box is open, so the look at the box is queued first
    // and runs inside the box's own event loop. A failed ASSERT_NE leaves only this lambda, not
    // the test.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        modal = box->isModal();
        // The click ends the modal loop; without it ShowMessage would not return.
        box->button(QMessageBox::Ok)->click();
    });

    platform::ShowMessage("Invalid logfile format");

    EXPECT_EQ(seenText, "Invalid logfile format");
    EXPECT_EQ(seenTitle, "Battle Log Viewer");
    EXPECT_TRUE(modal);
}

} // namespace
} // namespace windowtest
