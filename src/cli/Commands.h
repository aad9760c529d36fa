// The subcommands of `battlelog`. Each takes the arguments after its own name
// and returns the process's exit status.
#pragma once

#include <span>
#include <string_view>

namespace cli {

// battlelog json FILE...
int RunJson(std::span<const std::string_view> args);

// battlelog list [OPTION]... PATH...
int RunList(std::span<const std::string_view> args);

// battlelog stats --by player|unit|map|style [OPTION]... PATH...
int RunStats(std::span<const std::string_view> args);

// battlelog export --csv FOLDER | --sqlite FILE [OPTION]... PATH...
int RunExport(std::span<const std::string_view> args);

// battlelog report --html FOLDER [OPTION]... PATH...
int RunReport(std::span<const std::string_view> args);

// battlelog ladder [OPTION]... PATH...
int RunLadder(std::span<const std::string_view> args);

// battlelog player NAME [OPTION]... PATH...
int RunPlayer(std::span<const std::string_view> args);

// battlelog balance -p NAME -p NAME... [OPTION]... PATH...
int RunBalance(std::span<const std::string_view> args);

// battlelog logfolder
int RunLogFolder(std::span<const std::string_view> args);

} // namespace cli
