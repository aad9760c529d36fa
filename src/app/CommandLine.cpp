/*
 * Turns the arguments into one requested action and tests whether a path can be shown. Parsing
 * never touches the disk; PathProblem does, and reports trouble as text, an empty string meaning
 * none.
 */
#include "CommandLine.h"

#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"
#include "platform/RegularFile.h"

#include <system_error>

namespace app {

const char* const kUsage =
    "Usage: battlelog-viewer [FOLDER | LOG]\n"
    "       battlelog-viewer --battles FOLDER\n"
    "\n"
    "Shows the battle logs of Medieval: Total War. With a FOLDER, its logs are\n"
    "listed instead of those of the folder shown last; with a LOG, the logs of\n"
    "its folder are listed and that log is shown.\n"
    "\n"
    "Options:\n"
    "  --battles FOLDER  open the Battles window on FOLDER too\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// Reads left to right, and the first argument that settles the outcome ends the parse: "--help a
// b" gives help, while "a b --help" stops at b with an error.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
        // Only the first "--" is dropped; after it "--help", or a second "--", is taken as a path.
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (options && arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (options && arg == "--battles") {
            // A flag only, so the folder may stand before or after it.
            line.battles = true;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            // A lone "-" is too short to match here and becomes the path.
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
    // Has to wait for the loop's end, since the path may follow the option.
    if (line.battles && !line.path) {
        line.action = CommandLine::Action::UsageError;
        line.error = "--battles needs a FOLDER";
    }
    return line;
}

// Folders are tried first, so the switch below deals only with what is not a folder.
std::string PathProblem(const std::string& path, bool folderOnly) {
    if (platform::FolderExists(path)) {
        try {
            platform::CheckFolderOpens(path);
        } catch (const std::system_error& e) {
            return "cannot read the folder " + path + ": " + e.code().message();
        }
        return {};
    }
    const platform::ReadableFile file(path);
    switch (file.status()) {
    case platform::ReadableFile::Status::Open:
        return folderOnly ? "not a folder: " + path : std::string();
    case platform::ReadableFile::Status::Missing:
        return (folderOnly ? "no such folder: " : "no such folder or file: ") + path;
    case platform::ReadableFile::Status::NotRegular:
        return "neither a folder nor a regular file (a FIFO, a device or a socket): " + path;
    case platform::ReadableFile::Status::Failed:
        break;
    }
    // Reached from Failed, the one status that breaks out of the switch.
    return "cannot read the file: " + path;
}

} // namespace app
