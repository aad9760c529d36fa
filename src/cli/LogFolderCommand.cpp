// battlelog logfolder: the folder the viewer opens at start.
#include "Commands.h"
#include "platform/MessageBox.h"
#include "settings/modApp.h"

#include <cstdio>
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

// Sends the program's messages to stderr, one text a line, while it lives.
class MessagesToStderr {
public:
    MessagesToStderr()
        : previous_(platform::SetMessageHandler([](const platform::Message& message) {
              std::fprintf(stderr, "%s\n", message.text.c_str());
          })) {}
    ~MessagesToStderr() { platform::SetMessageHandler(std::move(previous_)); }
    MessagesToStderr(const MessagesToStderr&) = delete;
    MessagesToStderr& operator=(const MessagesToStderr&) = delete;

private:
    platform::MessageHandler previous_;
};

} // namespace

int RunLogFolder(std::span<const std::string_view> args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.empty()) {
        std::fprintf(stderr, "battlelog logfolder: unexpected argument '%.*s'\n\n%s",
                     static_cast<int>(args[0].size()), args[0].data(), kUsage);
        return 2;
    }
    std::string folder;
    {
        const MessagesToStderr messages;
        folder = settings::FindLogFolder();
    }
    if (folder.empty()) {
        return 1;
    }
    folder += '\n';
    if (std::fwrite(folder.data(), 1, folder.size(), stdout) != folder.size() ||
        std::fflush(stdout) != 0) {
        std::perror("battlelog logfolder");
        return 1;
    }
    return 0;
}

} // namespace cli
