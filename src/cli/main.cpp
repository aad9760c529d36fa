// battlelog: the command-line face of the battle log reader.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "CommandIo.h"
#include "Commands.h"
#include "ProjectInfo.h"
#include "TableWidth.h"
#include "platform/Console.h"
#include "platform/Terminal.h"
#include "text/Escapes.h"

namespace {

// One literal, joined around the preprocessor's choice of the Files section, so each platform
// shows its own paths. It is printed for --help, and also when the command is missing or unknown.
constexpr const char* kUsage =
    "Usage: battlelog COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  json FILE...     print each battle log as one line of JSON (JSON Lines)\n"
    "  list PATH...     list the battles of logs and folders of logs, newest first\n"
    "      -r, --recursive, --sort KEY, --reverse, --format FORMAT, --unique,\n"
    "      --names FILE, --no-cache\n"
    "  stats --by player|unit|map|style PATH...\n"
    "                   figures over the valid logs, by player, unit, map or style\n"
    "      -r, --recursive, --format FORMAT, --unique, --ai, --names FILE, --no-cache\n"
    "  export --csv FOLDER | --sqlite FILE PATH...\n"
    "                   write battles, players and units as CSV files or SQLite\n"
    "      -r, --recursive, --unique, --names FILE, --no-cache\n"
    "  report --html FOLDER PATH...\n"
    "                   write the clan's website: the ladder, players and battles\n"
    "      -r, --recursive, --names FILE, --title TEXT, --no-cache\n"
    "  ladder PATH...   the clan's ladder: each battle between humans once, rated\n"
    "      -r, --recursive, --names FILE, --since DATE, --until DATE, --format FORMAT,\n"
    "      --no-cache\n"
    "  player NAME PATH...\n"
    "                   one player's record: battles, opponents, partners, units\n"
    "      -r, --recursive, --names FILE, --format FORMAT, --no-cache\n"
    "  balance -p NAME -p NAME... PATH...\n"
    "                   the fairest two sides of the players named\n"
    "      -p, --player NAME, --all, -r, --recursive, --names FILE, --format FORMAT,\n"
    "      --no-cache\n"
    "  logfolder        print the folder the viewer opens at start\n"
    "\n"
    "'battlelog COMMAND --help' tells more of each.\n"
    "\n"
    "Options:\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Files:\n"
#ifdef _WIN32
    "  %LOCALAPPDATA%\\battlelog\\battles.sqlite\n"
    "                   the cache of the logs read by list, stats and export\n"
    "  %APPDATA%\\battlelog\\LogPath.INI\n"
    "                   the viewer's settings, unless LogPath.INI is beside the program\n"
#else
    "  $XDG_CACHE_HOME/battlelog/battles.sqlite (by default ~/.cache/battlelog/)\n"
    "                   the cache of the logs read by list, stats and export\n"
    "  $XDG_CONFIG_HOME/battlelog/LogPath.INI (by default ~/.config/battlelog/)\n"
    "                   the viewer's settings, unless LogPath.INI is beside the program\n"
#endif
    "\n"
    "Exit status: 0 on success, 1 when a log is invalid or cannot be read or no\n"
    "folder is found, 2 for a usage error.\n";

} // namespace

// Sets up the console and streams, then hands everything after the command's name to the command
// found for it. The options handled here count only as the first argument: in "battlelog stats
// --help" the command is "stats" and "--help" is passed on to it.
int main(int argc, char** argv) {
    // Comes before anything is written, so that no output goes out under the earlier console mode.
    platform::UseBinaryConsole();
#if defined(__GLIBC__)
    // The worker threads' heaps otherwise grow a page at a time, each step a
    // call that takes the address space's lock: with summaries made on all
    // threads, the threads then mostly wait on one another. Untouched pages
    // of the pad cost no memory.
    mallopt(M_TOP_PAD, 8 << 20);
#endif
    // Owns the text that args, command and rest merely view, so it must stay unchanged until the
    // command has returned.
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    // Both streams are declared before io, which is built on them, and so are destroyed after it.
    cli::FileStream out(stdout);
    cli::FileStream err(stderr);
    cli::CommandIo io(out, err);
    // Each stream is asked for itself, since one may be redirected without the other. The width
    // follows standard output alone: sending errors to a file leaves tables fitted to the
    // terminal.
    io.outIsTerminal = platform::IsTerminal(platform::StandardStream::Output);
    io.errIsTerminal = platform::IsTerminal(platform::StandardStream::Error);
    io.width = cli::TableWidth(io.outIsTerminal);
    if (args.empty()) {
        io.say(kUsage);
        return 2;
    }
    const std::string_view command = args.front();
    // The empty case has returned above, so the subtraction cannot wrap; with the command alone
    // this is an empty span.
    const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
    if (command == "--help" || command == "-h") {
        out.write(kUsage);
        // Output may fail as late as the flush, on a full disk for instance, so its result decides
        // the exit status.
        return out.flush() ? 0 : 1;
    }
    if (command == "--version") {
        out.write("battlelog " + std::string(project::kVersion) + "\n");
        return out.flush() ? 0 : 1;
    }
    // A name that is not found gives a value that tests false and falls through to the usage
    // error; otherwise the command's own result is the exit status.
    if (const cli::Command run = cli::FindCommand(command)) {
        return run(io, rest);
    }
    // The name is whatever was typed, so it goes through text::Visible, unlike the fixed text
    // around it.
    io.say("battlelog: unknown command '" + text::Visible(command) + "'\n\n" + kUsage);
    return 2;
}
