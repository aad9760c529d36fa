// A walk through a folder and, when asked, all the folders below it: the
// logs of each folder, handed over folder by folder as they are read, so
// that a caller can show them at once.
//
// On POSIX systems each folder is opened relative to its parent's open
// descriptor, so that a deep tree costs no more a folder than a flat one
// and paths of any length are reached. A link to a folder is followed only
// when the folder it leads to lies inside the folder walked and was not met
// before (by its device and inode, or volume and file ID on Windows): links
// out of the tree (a Wine prefix's `dosdevices/z:` leads to "/") and loops
// are not taken.
#pragma once

#include "FileStamp.h"
#include "FolderEntries.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

class ParallelFor;

// The folders met on walks, so that walks of several folders given read a
// folder that two of them hold only once; the folder given is passed over
// too when met before.
class SeenFolders {
public:
    SeenFolders();
    ~SeenFolders();
    SeenFolders(const SeenFolders&) = delete;
    SeenFolders& operator=(const SeenFolders&) = delete;

    struct Set;
    Set& set() { return *set_; }

private:
    std::unique_ptr<Set> set_;
};

// One folder of a walk.
struct WalkedFolder {
    // The folder given, followed by the names that lead here.
    std::string path;
    // 0 for the folder given, 1 for its subfolders, and so on.
    std::size_t depth = 0;
    // The logs of the folder, as ReadFolderEntries takes them, in the order
    // asked for.
    std::vector<std::string> logs;
    // With WalkOptions::stamps: the RegularFileStamp of each log, at the
    // same place as its name.
    std::vector<std::optional<FileStamp>> stamps;
    // With WalkOptions::packed, in place of `logs`: the names back to back,
    // each followed by a '\0', as the listing gave them, and how many.
    std::string names;
    std::size_t count = 0;
    // With WalkOptions::piece: more of the folder's logs follow, in a
    // WalkedFolder of the same path of their own.
    bool more = false;
};

// A folder of the walk that could not be opened or read, so that the logs
// in it (and below it) were not reached.
struct WalkProblem {
    std::string path;
    std::error_code error;
};

struct WalkOptions {
    // Also the visible subfolders, and theirs, each after its parent and in
    // the byte order of their names.
    bool recursive = true;
    // How the logs of each folder are ordered.
    LogOrder order = LogOrder::Bytes;
    // Also look at each log (its stamp), by the folder's open descriptor.
    bool stamps = false;
    // Threads that share out the looking at the logs of a large folder; none
    // for the calling thread alone.
    ParallelFor* pool = nullptr;
    // Shared with other walks; none for this walk's own.
    SeenFolders* seen = nullptr;
    // Set from any thread to end the walk soon.
    const std::atomic<bool>* cancelled = nullptr;
    // The names of the logs in WalkedFolder::names (one buffer, unsorted,
    // never stamped: `order` and `stamps` are not heeded): for a caller
    // that sorts and looks at them itself, a piece at a time, in folders of
    // hundreds of thousands of logs.
    bool packed = false;
    // With `packed`: a folder's logs handed over in pieces of at most this
    // many while it is still being listed (0: once it is listed whole).
    std::size_t piece = 0;
};

// Walks `folder`, calling onFolder for each folder read (the folder given
// first) on the calling thread. A subfolder that cannot be opened or read is
// passed to onProblem and the walk goes on; one that is gone since its
// parent was read is passed over. Throws std::system_error when `folder`
// itself cannot be read (the empty path counts as missing). False when the
// walk was cancelled before its end.
bool WalkFolders(const std::string& folder, const WalkOptions& options,
                 const std::function<void(WalkedFolder&& folder)>& onFolder,
                 const std::function<void(const WalkProblem& problem)>& onProblem);

} // namespace platform
