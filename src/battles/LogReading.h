// The two services of the reading core and the platform that the index
// needs, in one place: parsing a log without a message, and listing a
// folder's logs and subfolders.
#pragma once

#include "logreading/BattleRecords.h"

#include <string>
#include <vector>

namespace battles::detail {

// A parsed log and, when it failed, why in one line.
struct ParsedLog {
    logreading::BattleRecord record;
    std::string error;
};

// Parses the log at `path`. Safe on several threads at once; shows no
// message.
ParsedLog ParseLog(const std::string& path);

// Parses a log held in memory, as ParseLog does a file.
ParsedLog ParseLogText(std::string bytes);

// The regular, visible files of `folder` whose names end in ".log" in any
// case, and its visible subfolders (links followed), in the file list's
// order. Throws std::system_error when the folder cannot be read.
struct FolderListing {
    std::vector<std::string> logs;
    std::vector<std::string> folders;
};
FolderListing ListFolder(const std::string& folder);

} // namespace battles::detail
