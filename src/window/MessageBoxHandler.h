// Shows the program's messages as modal message boxes while it lives: the
// given title, OK only, and an icon only for critical errors. The handler it
// replaced comes back when it goes.
#pragma once

#include "platform/MessageBox.h"

class QMessageBox;
class QWidget;

namespace window {

class MessageBoxHandler {
public:
    MessageBoxHandler();
    ~MessageBoxHandler();
    MessageBoxHandler(const MessageBoxHandler&) = delete;
    MessageBoxHandler& operator=(const MessageBoxHandler&) = delete;

    // Makes the box that shows `message`, over `parent` (may be null), ready
    // to be opened.
    static QMessageBox* MakeBox(const platform::Message& message, QWidget* parent);

    // Shows `message` in a modal box over the active window and returns when
    // the user has closed it.
    static void Show(const platform::Message& message);

private:
    platform::MessageHandler previous_;
};

} // namespace window
