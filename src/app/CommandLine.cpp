#include "CommandLine.h"

namespace app {

const char* const kUsage =
    "Usage: battlelog-viewer [FOLDER | LOG]\n"
    "\n"
    "Shows the battle logs of Medieval: Total War. With a FOLDER, its logs are\n"
    "listed instead of those of the folder shown last; with a LOG, the logs of\n"
    "its folder are listed and that log is shown.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (options && arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            line.action = CommandLine::Action::UsageError;
            line.error = "unknown option '" + arg + "'";
            return line;
        } else if (line.path) {
            line.action = CommandLine::Action::UsageError;
            line.error = "more than one folder or log given";
            return line;
        } else {
            line.path = arg;
        }
    }
    return line;
}

} // namespace app
