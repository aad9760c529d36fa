#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

void WriteToStderr(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
}

MessageHandler& CurrentHandler() {
    thread_local MessageHandler handler = WriteToStderr;
    return handler;
}

} // namespace

void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) {
    // Copy the handler so that one which replaces itself while showing stays alive.
    const MessageHandler handler = CurrentHandler();
    handler(Message{std::string(text), std::string(title), icon});
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    if (!handler) {
        handler = WriteToStderr;
    }
    return std::exchange(CurrentHandler(), std::move(handler));
}

MessageCapture::MessageCapture()
    : previous_(SetMessageHandler([this](const Message& m) { messages_.push_back(m); })) {}

MessageCapture::~MessageCapture() { SetMessageHandler(std::move(previous_)); }

std::vector<std::string> MessageCapture::texts() const {
    std::vector<std::string> result;
    result.reserve(messages_.size());
    for (const Message& m : messages_) {
        result.push_back(m.text);
    }
    return result;
}

} // namespace platform
