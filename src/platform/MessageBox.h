// Messages to the user: a text, a title and an icon, shown modally with an OK
// button. The core only calls ShowMessage; who shows it is up to the program:
// the viewer installs a handler that opens a dialog, the command line writes
// to stderr (the default), and tests capture the messages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's title: the first words of the window's caption and the title
// of the program's own messages.
inline constexpr std::string_view kProgramTitle = "Battle Log Viewer";

enum class MessageIcon { None, Critical };

// One message as shown. Texts are UTF-8.
struct Message {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::None;

    bool operator==(const Message&) const = default;
};

using MessageHandler = std::function<void(const Message&)>;

// Shows a message through the installed handler and returns when the user
// has dismissed it (at once for handlers that do not wait).
void ShowMessage(std::string_view text, std::string_view title = kProgramTitle,
                 MessageIcon icon = MessageIcon::None);

// Installs the handler that shows every later message of the program and
// returns the one it replaces. An empty handler restores the default, which
// writes "title: text" as one line on stderr. There is one handler for the
// whole program; code that works on several threads reports its failures as
// data instead (see logreading/ParseLog.h).
MessageHandler SetMessageHandler(MessageHandler handler);

// Collects every message the program shows while it lives, instead of
// showing them, and restores the previous handler when it goes. Captures
// nest: the innermost one collects.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<Message>& messages() const { return messages_; }
    // The texts alone, in the order shown.
    std::vector<std::string> texts() const;
    void clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    MessageHandler previous_;
};

} // namespace platform
