/*
 * Answers three yes-or-no questions about a path, one from its text alone and two from a single
 * stat that follows links, so that a broken link or a failed look counts as absent.
 */
#include "FileSystem.h"

#include <sys/stat.h>

namespace platform {

bool HasHiddenName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return start < path.size() && path[start] == '.';
}

bool FileExists(const std::string& path) {
    if (path.empty() || HasHiddenName(path)) {
        return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
