// What tells one version of a file from another without reading it: its
// size, its modification time, and what no user tool can set back: the time
// its status last changed and the file's number on its disk, so that a log
// rewritten with its size and modification time put back is still told
// apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC; a time beyond what 64 bits hold
    // (after 2262, before 1677) stops at their end.
    std::int64_t modified = 0;
    // When the file's content or status last changed (ctime; on Windows its
    // change time), as `modified` counts.
    std::int64_t changed = 0;
    // The file's number on its disk: the inode, or Windows' file ID.
    std::uint64_t file = 0;

    bool operator==(const FileStamp&) const = default;
};

// `seconds` and `nanoseconds` since 1970-01-01 as nanoseconds, stopped at
// the ends of 64 bits rather than overflowing.
std::int64_t SaturatedNanoseconds(std::int64_t seconds, std::int64_t nanoseconds);

// The stamp of the regular file at `path` (a link counts for what it points
// to); none when nothing, or something other than a regular file, stands
// there or it cannot be looked at.
std::optional<FileStamp> RegularFileStamp(const std::string& path);

// What tells one file from every other on the machine, whichever of its
// names a path takes (a link, or on Windows the same name in other letter
// cases): its disk and its number there.
struct FileIdentity {
    std::uint64_t disk = 0; // the device, or Windows' volume serial number
    std::uint64_t file = 0; // the inode, or Windows' file ID

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` (a link counts for what it
// points to); none when no regular file stands there or it cannot be looked
// at.
std::optional<FileIdentity> RegularFileIdentity(const std::string& path);

#ifndef _WIN32
// RegularFileStamp of the file `name` in the folder open as the descriptor
// `folder`.
std::optional<FileStamp> RegularFileStampAt(int folder, const std::string& name);
#endif

// A folder held open so that its files are looked at by name, which is
// much cheaper than by whole paths walked anew each time. Where it cannot
// be opened (or on systems without such lookups) names are joined to the
// folder's path instead, with the same results.
class OpenFolder {
public:
    explicit OpenFolder(std::string folder);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // RegularFileStamp of the file `name` in the folder.
    std::optional<FileStamp> regularFileStamp(const std::string& name) const;

private:
    std::string folder_;
    int fd_ = -1;
};

} // namespace platform
