// battlelog logfolder: the folder the viewer opens at start.
#include "Commands.h"
#include "platform/MessageBox.h"
#include "settings/modApp.h"
#include "text/Escapes.h"

#include <string>
#include <utility>

namespace cli {
namespace {

constexpr const char* kUsage =
    "Usage: battlelog logfolder\n"
    "\n"
    "Print the folder the viewer opens at start: the one saved in LogPath.INI\n"
#ifdef _WIN32
    "(beside the program, else in %APPDATA%\\battlelog), else the \"logfiles\"\n"
    "folder of Medieval: Total War as the registry names it.\n"
#else
    "(beside the program, else in $XDG_CONFIG_HOME/battlelog, by default\n"
    "~/.config/battlelog), else the \"logfiles\" folder of Medieval: Total War as\n"
    "the Wine registry names it (prefix $WINEPREFIX, by default ~/.wine).\n"
#endif
    "\n"
    "Exit status: 0 when a folder is found, 1 when none is (the message goes to\n"
    "stderr), 2 for a usage error.\n";

// Sends the program's messages to err, one text a line, while it lives.
class MessagesToErr {
public:
    // Installing a handler hands back the one before it, which is kept for the destructor. The new
    // handler holds `io` by reference, so `io` must outlive this object.
    explicit MessagesToErr(const CommandIo& io)
        : previous_(platform::SetMessageHandler(
              [&io](const platform::Message& message) { io.say(message.text + "\n"); })) {}
    // Puts the earlier handler back, so none is left holding a reference to `io` once the command
    // has ended.
    ~MessagesToErr() { platform::SetMessageHandler(std::move(previous_)); }
    // A copy would put the earlier handler back a second time.
    MessagesToErr(const MessagesToErr&) = delete;
    MessagesToErr& operator=(const MessagesToErr&) = delete;

private:
    platform::MessageHandler previous_;
};

} // namespace

int RunLogFolder(const CommandIo& io, std::span<const std::string_view> args) {
    // Help is recognised only as the sole argument; with more, the first is reported as
    // unexpected, even if it is --help.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        io.out.write(kUsage);
        return io.out.flush() ? 0 : 1;
    }
    if (!args.empty()) {
        io.say("battlelog logfolder: unexpected argument '" + text::Visible(args[0]) + "'\n\n" +
               kUsage);
        return 2;
    }
    std::string folder;
    {
        // The inner scope limits the redirection to the search: the earlier handler is back before
        // the result is examined or printed.
        const MessagesToErr messages(io);
        folder = settings::FindLogFolder();
    }
    if (folder.empty()) {
        return 1;
    }
    // Added after the empty test, which a lone line end would pass as a folder.
    folder += '\n';
    // The flush counts too: a write may be accepted and still fail on its way out.
    if (!io.out.write(folder) || !io.out.flush()) {
        io.say("battlelog logfolder: " + io.out.failure() + "\n");
        return 1;
    }
    return 0;
}

} // namespace cli
