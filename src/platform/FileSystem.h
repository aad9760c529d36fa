// The file system as the program needs it: existence tests with the program's
// meaning (a log or settings file counts only when it is an ordinary, visible
// file), opening a file for reading, and the folder it keeps its settings in.
// Paths are UTF-8 on every system; on Windows they are converted to UTF-16 at
// each call, so that every name round-trips.
#pragma once

#include "Paths.h"

#include <string>
#include <string_view>

namespace platform {

// True when `path` names a regular file (a symbolic link counts for what it
// points to) that is not hidden: on Windows, not marked hidden or system; on
// other systems, its own name does not begin with ".". Folders, devices,
// FIFOs and sockets do not count; the empty path never exists.
bool FileExists(const std::string& path);

// True when the last name of `path` begins with "." (a hidden file or
// folder). A path that ends in "/" has no last name and is not hidden.
bool HasHiddenName(const std::string& path);

// True when `path` names a directory (or a link to one). A file there does
// not count; the empty path never exists.
bool FolderExists(const std::string& path);

// True when the last name of `path` begins with "." (a hidden file or
// folder on Linux). A path that ends in a separator has no last name and is
// not hidden.
bool HasHiddenName(const std::string& path);

// True when `path` names an existing file or folder that this system hides
// from a plain listing: on Windows, one marked hidden or system; elsewhere,
// one whose name is hidden (HasHiddenName).
bool IsHidden(const std::string& path);

// What IsHidden means, as the end of a sentence for the user.
#ifdef _WIN32
inline constexpr const char* kHiddenMeaning = "hidden file, not read";
#else
inline constexpr const char* kHiddenMeaning = "hidden file (its name begins with \".\"), not read";
#endif

// What a path names, for telling the user why it could not be read.
enum class PathKind { Missing, RegularFile, Folder, Other, Unknown };

// Opens the regular file at `path` for reading and returns a file descriptor
// of the C runtime (read with read(), closed with close()). Never waits: a
// FIFO or device in a file's place is refused at once. -1 when it cannot be
// opened or is no regular file, with (when given) `kind` set to what is
// there (Missing, Folder, Other, or Unknown when the system refused the open)
// and `reason` to the system's text for an Unknown.
int OpenFileForReading(const std::string& path, PathKind* kind = nullptr,
                       std::string* reason = nullptr);

// The folder the last file was opened in, held open, so that the next file
// in the same folder or a little below it is opened from there: reading the
// logs of a deep tree in their order then costs no walk of the whole path
// for each. One per thread; where folders are not held open (Windows), each
// file is opened by its path.
class FolderCursor {
public:
    FolderCursor() = default;
    ~FolderCursor();
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;

    // OpenFileForReading, from the folder held where `path` lies in or below
    // it, which then becomes the folder held.
    int openForReading(const std::string& path, PathKind* kind = nullptr,
                       std::string* reason = nullptr);

private:
    std::string folder_;
    int fd_ = -1;
};

// The folder where programs keep the user's settings: on Windows the roaming
// application data folder (%APPDATA%); elsewhere $XDG_CONFIG_HOME when it is
// an absolute path, else "~/.config" (the home folder from HOME, else from
// the user database). Empty when it cannot be named.
std::string UserConfigFolder();

// The folder where programs keep the user's caches: on Windows the local
// application data folder (%LOCALAPPDATA%); elsewhere $XDG_CACHE_HOME when
// it is an absolute path, else "$HOME/.cache". Empty when it cannot be named.
std::string UserCacheFolder();

} // namespace platform
