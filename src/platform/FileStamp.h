// What tells one version of a file from another without reading it: its
// size and its modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC.
    std::int64_t modified = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` (a link counts for what it points
// to); none when nothing, or something other than a regular file, stands
// there or it cannot be looked at.
std::optional<FileStamp> RegularFileStamp(const std::string& path);

} // namespace platform
