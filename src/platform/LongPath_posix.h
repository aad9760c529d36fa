// Paths longer than the system takes in one call (PATH_MAX), reached a
// piece at a time. Internal to the platform layer; POSIX only.
#pragma once

#include <string>
#include <sys/stat.h>

namespace platform::detail {

// open(path, flags), also for a path longer than PATH_MAX: its folders are
// then opened a piece of the path at a time, each relative to the last.
int OpenAnyLength(const std::string& path, int flags);

// stat(path), likewise (links followed).
int StatAnyLength(const std::string& path, struct stat* st);

} // namespace platform::detail
