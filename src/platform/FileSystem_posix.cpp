#include "FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

void SetReason(std::string* reason, int error) {
    if (reason != nullptr) {
        // strerror_r, as files may be opened on several threads at once; the
        // GNU form returns the text, which may or may not be in the buffer.
        char buffer[256] = {};
        *reason = ::strerror_r(error, buffer, sizeof buffer);
    }
}

void SetKind(PathKind* kind, PathKind value) {
    if (kind != nullptr) {
        *kind = value;
    }
}

} // namespace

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

bool IsHidden(const std::string& path) {
    struct stat st {};
    return HasHiddenName(path) && ::lstat(path.c_str(), &st) == 0;
}

int OpenFileForReading(const std::string& path, PathKind* kind, std::string* reason) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        SetKind(kind, error == ENOENT || error == ENOTDIR ? PathKind::Missing : PathKind::Unknown);
        SetReason(reason, error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetKind(kind, PathKind::Unknown);
        SetReason(reason, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        SetKind(kind, S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string UserConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return JoinPath(home, ".config");
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        return JoinPath(entry->pw_dir, ".config");
    }
    return {};
}

} // namespace platform
