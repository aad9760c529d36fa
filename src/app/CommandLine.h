// The viewer's command line: battlelog-viewer [--help | --version] [FOLDER | LOG].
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
    // For a usage error: what was wrong, one line without the program's name.
    std::string error;
};

// Reads the arguments after the program's name. "--" ends the options, so
// that a path beginning with "-" can be given. Any other argument beginning
// with "-" that is not --help (-h) or --version is an unknown option; more
// than one path is an error too.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
extern const char* const kUsage;

} // namespace app
