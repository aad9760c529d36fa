// The end of the viewer by a signal: the window closes as by its close box,
// its unload saves the folder on show once, and the signals go back to what
// they were.
#include "window/SignalCloser.h"

#include "WindowFixture.h"
#include "window/FileListBox.h"
#include "window/MainWindow.h"
#include "window/frmMain.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace windowtest {
namespace {

using window::SignalCloser;

class SignalCloserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logs_.isValid());
        shown_ = logs_.path() + "/shown";
        later_ = logs_.path() + "/later";
        ASSERT_TRUE(QDir().mkpath(shown_));
        ASSERT_TRUE(QDir().mkpath(later_));
        env_.writeSettings(logs_.path());
    }

    IsolatedEnvironment env_;
    QTemporaryDir logs_;
    QString shown_, later_;
    platform::MessageCapture messages_;
};

TEST_F(SignalCloserTest, EachSignalClosesTheWindowAndSavesTheFolderOnShowOnce) {
    for (const int signal : SignalCloser::kSignals) {
        SCOPED_TRACE(signal);
        env_.writeSettings(logs_.path());
        // The program's window, the form under its menu bar.
        auto window = std::make_unique<window::MainWindow>();
        window->show();
        const SignalCloser closer(window.get());
        QSignalSpy caught(&closer, &SignalCloser::caught);
        window->form()->FileList->setPath(shown_);

        ASSERT_EQ(std::raise(signal), 0);

        ASSERT_TRUE(caught.wait(5000));
        EXPECT_EQ(caught.count(), 1);
        EXPECT_EQ(caught.first().first().toInt(), signal);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(env_.savedFolder(), shown_);
        // The unload has run: the window going later saves nothing more.
        window->form()->FileList->setPath(later_);
        window.reset();
        EXPECT_EQ(env_.savedFolder(), shown_);
    }
}

TEST_F(SignalCloserTest, AModalBoxIsClosedFirstAndTheWindowOnlyOnceItsCallerHasCarriedOn) {
    window::frmMain form;
    form.show();
    const SignalCloser closer(&form);
    form.FileList->setPath(shown_);
    std::vector<std::string> order;
    // The program's own loop, and inside it a modal box, as a message
    // shown in the middle of reading a log opens one.
    QEventLoop program;
    QObject::connect(&closer, &SignalCloser::caught, [&] {
        order.push_back("window closed");
        program.quit();
    });
    QTimer::singleShot(0, [&] {
        QDialog box(&form);
        box.setModal(true);
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        order.push_back(box.exec() == QDialog::Rejected ? "box closed" : "box accepted");
        order.push_back(form.isVisible() ? "caller carried on" : "window closed under the box");
    });
    QTimer::singleShot(5000, &program, &QEventLoop::quit);
    program.exec();

    EXPECT_EQ(order,
              (std::vector<std::string>{"box closed", "caller carried on", "window closed"}));
    EXPECT_EQ(env_.savedFolder(), shown_);
}

volatile std::sig_atomic_t earlierHandlerRan = 0;
extern "C" void EarlierHandler(int) {
    earlierHandlerRan = 1;
}

TEST_F(SignalCloserTest, TheEarlierHandlersComeBackWhenItGoes) {
    struct sigaction earlier {};
    earlier.sa_handler = EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, &earlier, &before), 0);
    {
        window::frmMain form;
        const SignalCloser closer(&form);
    }
    earlierHandlerRan = 0;
    std::raise(SIGHUP);
    EXPECT_EQ(earlierHandlerRan, 1);
    ::sigaction(SIGHUP, &before, nullptr);
}

TEST_F(SignalCloserTest, ALogoutsRequestToSaveSavesTheFolderOnShowAndLeavesTheWindowOpen) {
    window::frmMain form;
    form.show();
    form.FileList->setPath(shown_);

    form.SaveShownFolder();

    EXPECT_EQ(env_.savedFolder(), shown_);
    EXPECT_TRUE(form.isVisible());
    // The window's own end still saves what is on show then.
    form.FileList->setPath(later_);
    form.close();
    EXPECT_EQ(env_.savedFolder(), later_);
}

} // namespace
} // namespace windowtest
