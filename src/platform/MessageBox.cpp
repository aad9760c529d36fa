#include "MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

void WriteToStderr(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
}

// The program's one handler. A plain static, so it lives until exit and is
// destroyed once; the lock lets a thread show a message while another
// installs a handler.
struct InstalledHandler {
    std::mutex mutex;
    MessageHandler handler = WriteToStderr;
};

InstalledHandler& Installed() {
    static InstalledHandler installed;
    return installed;
}

} // namespace

void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) {
    // Called on a copy, outside the lock: a handler may wait for the user,
    // show a message itself or replace itself while it runs.
    MessageHandler handler;
    {
        InstalledHandler& installed = Installed();
        const std::lock_guard lock(installed.mutex);
        handler = installed.handler;
    }
    handler(Message{std::string(text), std::string(title), icon});
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    if (!handler) {
        handler = WriteToStderr;
    }
    InstalledHandler& installed = Installed();
    const std::lock_guard lock(installed.mutex);
    return std::exchange(installed.handler, std::move(handler));
}

MessageCapture::MessageCapture()
    : previous_(SetMessageHandler([this](const Message& m) { messages_.push_back(m); })) {}

MessageCapture::~MessageCapture() {
    SetMessageHandler(std::move(previous_));
}

std::vector<std::string> MessageCapture::texts() const {
    std::vector<std::string> result;
    result.reserve(messages_.size());
    for (const Message& m : messages_) {
        result.push_back(m.text);
    }
    return result;
}

} // namespace platform
