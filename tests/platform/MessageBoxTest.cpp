// Messages to the user: the default writes them to stderr; handlers and
// captures take their place.
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Checks where a message ends up: on stderr as "title: text" while no handler is installed,
// otherwise in the handler that was set last. That handler is one setting for the whole process,
// shared by all threads and by the tests that follow. A test that changes it therefore puts the
// earlier one back, either through the scope of a MessageCapture or by setting the saved handler
// again.
TEST(MessageBoxTest, TheDefaultWritesTitleAndTextToStderr) {
    testing::internal::CaptureStderr();
    ShowMessage("Invalid logfile format");
    ShowMessage("Some text", "Some Title", MessageIcon::Critical);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Battle Log Viewer: Invalid logfile format\nSome Title: Some text\n");
}

TEST(MessageBoxTest, TheProgramsTitleAndNoIconByDefault) {
    MessageCapture capture;
    ShowMessage("Cannot find MTW folder");
    ShowMessage("[Section] and FileName Not Registered in Private.Ini!", "IniFile Logic Error",
                MessageIcon::Critical);
    const std::vector<Message> expected{
        {"Cannot find MTW folder", "Battle Log Viewer", MessageIcon::None},
        {"[Section] and FileName Not Registered in Private.Ini!", "IniFile Logic Error",
         MessageIcon::Critical},
    };
    EXPECT_EQ(capture.messages(), expected);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"Cannot find MTW folder",
                                        "[Section] and FileName Not Registered in Private.Ini!"}));
    capture.clear();
    EXPECT_TRUE(capture.messages().empty());
}

TEST(MessageBoxTest, ACaptureShowsNothingAndRestoresThePreviousHandler) {
    testing::internal::CaptureStderr();
    {
        // Captures nest like a stack: each puts back the handler it displaced, so the inner one
        // must end before the outer one does. That is why "outer 2" lands in `outer` again.
        MessageCapture outer;
        ShowMessage("outer 1");
        {
            MessageCapture inner;
            ShowMessage("inner");
            EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
        }
        ShowMessage("outer 2");
        EXPECT_EQ(outer.texts(), (std::vector<std::string>{"outer 1", "outer 2"}));
    }
    ShowMessage("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Battle Log Viewer: after\n");
}

TEST(MessageBoxTest, SetMessageHandlerReturnsTheOneItReplaces) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    // Kept so that the last line can put it back; the lambdas installed here refer to vectors that
    // die with this test.
    const MessageHandler original =
        SetMessageHandler([&first](const Message& m) { first.push_back(m.text); });
    ShowMessage("a");
    MessageHandler previous =
        SetMessageHandler([&second](const Message& m) { second.push_back(m.text); });
    ShowMessage("b");
    // A replaced handler remains callable. "c" goes straight to `first`, although `second` is the
    // one installed.
    previous(Message{"c", "t", MessageIcon::None});
    EXPECT_EQ(first, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(second, std::vector<std::string>{"b"});

    // The empty handler brings back the default.
    SetMessageHandler({});
    testing::internal::CaptureStderr();
    ShowMessage("d");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Battle Log Viewer: d\n");
    SetMessageHandler(original);
}

TEST(MessageBoxTest, AHandlerMayReplaceItselfWhileShowing) {
    // Needed for its destructor, which puts back the handler from before this test. Its own list
    // stays empty because the lambda takes its place before the first message.
    MessageCapture capture;
    int shown = 0;
    std::string owned = "state the handler owns";
    SetMessageHandler([&, owned](const Message&) {
        ++shown;
        // Replacing destroys the installed copy of this lambda; what it owns
        // must stay usable until it returns.
        SetMessageHandler([](const Message&) {});
        EXPECT_EQ(owned, "state the handler owns");
    });
    ShowMessage("once");
    ShowMessage("goes to the replacement");
    // The second message reaches the empty lambda, so the count stays at 1.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(MessageBoxTest, OneHandlerServesEveryThread) {
    MessageCapture capture;
    // Joining first makes sure the worker's message is recorded before the texts are read.
    std::thread([] { ShowMessage("from a worker"); }).join();
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"from a worker"});
}

} // namespace
} // namespace platform
