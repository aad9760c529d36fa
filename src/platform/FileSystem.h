// Existence tests for files and folders, with the meaning the program needs:
// a log or settings file counts only when it is an ordinary, visible file.
#pragma once

#include <string>

namespace platform {

// True when `path` names a regular file (a symbolic link counts for what it
// points to) whose own name does not begin with "." (hidden). Folders,
// devices, FIFOs and sockets do not count; the empty path never exists.
bool FileExists(const std::string& path);

// True when the last name of `path` begins with "." (a hidden file or
// folder). A path that ends in "/" has no last name and is not hidden.
bool HasHiddenName(const std::string& path);

// True when `path` names a directory (or a link to one). A file there does
// not count; the empty path never exists.
bool FolderExists(const std::string& path);

} // namespace platform
