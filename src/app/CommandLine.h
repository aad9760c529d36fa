// The viewer's command line:
//   battlelog-viewer [--help | --version] [FOLDER | LOG | --battles FOLDER].
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // The folder or log to open (bytes, as given), when one was given.
    std::optional<std::string> path;
    // --battles: the Battles window opens on the folder `path`.
    bool battles = false;
    // For a usage error: what was wrong, one line without the program's name.
    std::string error;
};

// Reads the arguments after the program's name. "--" ends the options, so
// that a path beginning with "-" can be given. Any other argument beginning
// with "-" that is not --help (-h) or --version is an unknown option; more
// than one path is an error too.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Why the viewer cannot open `path` (a folder, or with `folderOnly` false
// also a log), as one line without the program's name; empty when it can.
// Nothing there, something that is neither a folder nor a regular file (a
// FIFO, a device), and a folder or file that may not be read each say so.
std::string PathProblem(const std::string& path, bool folderOnly);

// The text --help prints.
extern const char* const kUsage;

} // namespace app
