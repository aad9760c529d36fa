// Opening a battle log.
#pragma once

#include <string>

namespace logreading {

// Opens the log at `path` for reading. When no plain file stands there
// (platform::FileExists: no folder, no hidden file, nothing else), returns
// false and changes nothing: a log already open stays open. Otherwise closes
// any open log first, then opens this one and returns true; when it exists
// but cannot be opened (no permission, say) it returns false and no log is
// open afterwards.
bool OpenLogFile(const std::string& path);

// Opens a log held in memory, read with exactly the rules of a file. Closes
// any open log first; always succeeds. For tests and the fuzzer.
void OpenLogBytes(std::string bytes);

} // namespace logreading
