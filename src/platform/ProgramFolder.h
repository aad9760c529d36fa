// The folder that holds the running program's executable.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder of the running executable, without a trailing separator but for
// a drive's root folder (from /proc/self/exe on Linux, GetModuleFileNameW on
// Windows), or the folder set by SetProgramFolderOverride. Empty when it
// cannot be found.
std::string ProgramFolder();

// Makes ProgramFolder answer `folder` instead, or the real folder again when
// given std::nullopt. For tests.
void SetProgramFolderOverride(std::optional<std::string> folder);

// The folder of the running executable as the system tells it, whatever the
// override says. Each system's file defines it.
std::string ExecutableFolder();

} // namespace platform
