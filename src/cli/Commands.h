// The subcommands of `battlelog`. Each takes where it writes and the
// arguments after its own name, and returns the process's exit status.
#pragma once

#include "CommandIo.h"

#include <span>
#include <string_view>

namespace cli {

// battlelog json FILE...
int RunJson(const CommandIo& io, std::span<const std::string_view> args);

// battlelog list [OPTION]... PATH...
int RunList(const CommandIo& io, std::span<const std::string_view> args);

// battlelog stats --by player|unit|map|style [OPTION]... PATH...
int RunStats(const CommandIo& io, std::span<const std::string_view> args);

// battlelog export --csv FOLDER | --sqlite FILE [OPTION]... PATH...
int RunExport(const CommandIo& io, std::span<const std::string_view> args);

// battlelog report --html FOLDER [OPTION]... PATH...
int RunReport(const CommandIo& io, std::span<const std::string_view> args);

// battlelog ladder [OPTION]... PATH...
int RunLadder(const CommandIo& io, std::span<const std::string_view> args);

// battlelog player NAME [OPTION]... PATH...
int RunPlayer(const CommandIo& io, std::span<const std::string_view> args);

// battlelog balance -p NAME -p NAME... [OPTION]... PATH...
int RunBalance(const CommandIo& io, std::span<const std::string_view> args);

// battlelog logfolder
int RunLogFolder(const CommandIo& io, std::span<const std::string_view> args);

// A command by its name ("list"); null for a name that is none.
using Command = int (*)(const CommandIo& io, std::span<const std::string_view> args);
Command FindCommand(std::string_view name);

} // namespace cli
