/*
 * Looks up and opens files through POSIX calls, with errno carrying each failure up to the caller.
 * Both ways of opening a file, by its whole path or from the folder a cursor holds, end in the
 * same check, which turns errno or the opened file's type into a kind and a reason. Paths the
 * kernel refuses as too long are walked in pieces, each opened relative to the folder before it.
 * Because close may change errno, it is saved before cleanup and put back where a caller still
 * needs it.
 */
#include "FileSystem.h"
#include "LongPath_posix.h"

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

// For "a/.b" the name starts at 2, just after the slash, and is hidden; for "a/" the start equals
// the size, so nothing is read past the end. "." and ".." count as hidden too.
bool HasHiddenName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    return start < path.size() && path[start] == '.';
}

// The name tested is the path's own, not that of a link's target: a visible link to a hidden file
// still counts.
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

// lstat, so that a hidden link whose target is gone still counts as existing.
bool IsHidden(const std::string& path) {
    struct stat st {};
    return HasHiddenName(path) && ::lstat(path.c_str(), &st) == 0;
}

namespace {

// The checks of OpenFileForReading on what `fd` (a non-blocking open, or
// -1 with errno set) opened.
int CheckOpenedForReading(int fd, PathKind* kind, std::string* reason) {
    // errno must still be that of the open, so nothing may run between the two. ENOTDIR means that
    // a file stands where the path needs a folder, as in "a.log/b", so nothing can exist there.
    if (fd < 0) {
        const int error = errno;
        SetKind(kind, error == ENOENT || error == ENOTDIR ? PathKind::Missing : PathKind::Unknown);
        SetReason(reason, error);
        return -1;
    }
    // Asks the descriptor, not the path, so that the file checked is the very one that will be
    // read, even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SetKind(kind, PathKind::Unknown);
        SetReason(reason, errno);
        ::close(fd);
        return -1;
    }
    // A read-only open of a folder succeeds, so it has to be refused here. `reason` stays
    // untouched, as the kind says enough.
    if (!S_ISREG(st.st_mode)) {
        SetKind(kind, S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here on the caller owns the descriptor, which now blocks as usual; `kind` and `reason`
    // are left as they were.
    return fd;
}

// Non-blocking, so that a FIFO put in the file's place cannot hang the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#ifdef O_PATH
// With O_PATH the folder needs only search permission, as in a lookup by whole path; the read-only
// form also needs permission to read it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// A folder this far below the one held is still reached from it.
constexpr std::size_t kCursorReach = 1024;

} // namespace

int OpenFileForReading(const std::string& path, PathKind* kind, std::string* reason) {
    return CheckOpenedForReading(detail::OpenAnyLength(path, kReadFlags), kind, reason);
}

FolderCursor::~FolderCursor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The held folder changes only after the new one has opened, so a failure leaves the cursor
// usable. The result is a descriptor of its own, which outlives the cursor.
int FolderCursor::openForReading(const std::string& path, PathKind* kind, std::string* reason) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return OpenFileForReading(path, kind, reason);
    }
    const std::string_view folder(path.data(), slash);
    const char* name = path.c_str() + slash + 1;
    if (fd_ < 0 || folder != folder_) {
        int next = -1;
        // With "/logs/a" held, "/logs/a/b" has a "/" at index 7 and is opened as "b". "/logs/ab"
        // begins the same but has "b" there, so it is opened by its whole path.
        if (fd_ >= 0 && folder.size() > folder_.size() &&
            folder.size() - folder_.size() < kCursorReach && folder.starts_with(folder_) &&
            folder[folder_.size()] == '/') {
            const std::string below(folder.substr(folder_.size() + 1));
            next = ::openat(fd_, below.c_str(), kFolderFlags);
        } else {
            next = detail::OpenAnyLength(std::string(folder), kFolderFlags);
        }
        if (next < 0) {
            // Say what the whole path says.
            return OpenFileForReading(path, kind, reason);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // The descriptor and its path must change together, as the next call trusts `folder_` to
        // say what `fd_` is. `folder` only views the caller's path, so its text is copied.
        fd_ = next;
        folder_.assign(folder);
    }
    return CheckOpenedForReading(::openat(fd_, name, kReadFlags), kind, reason);
}

std::string UserConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return JoinPath(home, ".config");
    }
    // getpwuid returns storage that a later call may overwrite, so the folder is made into a
    // string at once.
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        return JoinPath(entry->pw_dir, ".config");
    }
    return {};
}

std::string UserCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        return cache;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return JoinPath(home, ".cache");
    }
    return {};
}

} // namespace platform

namespace platform::detail {
namespace {

#ifdef O_PATH
constexpr int kPassThrough = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassThrough = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder of `path` (all but its last name) opened a piece at a time;
// the last name is left in `name`. -1 with errno set on failure.
int OpenFolderOf(const std::string& path, std::string& name) {
    const std::size_t last = path.find_last_of('/');
    if (last == std::string::npos) {
        errno = ENAMETOOLONG; // one name alone too long
        return -1;
    }
    name = path.substr(last + 1);
    // A relative path starts at the working directory. An absolute one starts at an opened "/",
    // with its first slash skipped.
    int at = AT_FDCWD;
    std::size_t from = 0;
    if (path[0] == '/') {
        at = ::open("/", kPassThrough);
        if (at < 0) {
            return -1;
        }
        from = 1;
    }
    // Pieces of whole names, each well below PATH_MAX.
    constexpr std::size_t kPiece = 2048;
    while (from < last) {
        std::size_t end = last;
        // With `from` at 1 and `last` at 5000, the piece ends at the last "/" up to 2049, so it
        // holds at most 2048 bytes.
        if (end - from > kPiece) {
            end = path.rfind('/', from + kPiece);
            if (end == std::string::npos || end <= from) {
                end = path.find('/', from + kPiece); // one name longer than a piece
                if (end == std::string::npos || end > last) {
                    end = last;
                }
            }
        }
        const std::string piece = path.substr(from, end - from);
        if (piece.empty()) {
            from = end + 1; // a doubled "/"
            continue;
        }
        const int next = ::openat(at, piece.c_str(), kPassThrough);
        const int error = errno;
        // AT_FDCWD is no real descriptor and must not be closed. Any other folder is done with
        // once the next open was tried, so a long walk holds two at most.
        if (at != AT_FDCWD) {
            ::close(at);
        }
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
        from = end + 1;
    }
    if (at == AT_FDCWD) {
        at = ::open(".", kPassThrough);
    }
    return at;
}

} // namespace

// `flags` must not ask to create a file, as no mode is passed. An ordinary path costs one open;
// only ENAMETOOLONG leads to the walk.
int OpenAnyLength(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENAMETOOLONG || path.find('/') == std::string::npos) {
        return fd;
    }
    std::string name;
    const int folder = OpenFolderOf(path, name);
    if (folder < 0) {
        return -1;
    }
    // A path ending in "/" leaves no last name, so "." opens the folder itself.
    const int opened = ::openat(folder, name.empty() ? "." : name.c_str(), flags);
    const int error = errno;
    ::close(folder);
    errno = error;
    return opened;
}

int StatAnyLength(const std::string& path, struct stat* st) {
    const int result = ::stat(path.c_str(), st);
    if (result == 0 || errno != ENAMETOOLONG || path.find('/') == std::string::npos) {
        return result;
    }
    std::string name;
    const int folder = OpenFolderOf(path, name);
    if (folder < 0) {
        return -1;
    }
    // Flags of 0 make fstatat follow a link in the last name, as stat does.
    const int looked = ::fstatat(folder, name.empty() ? "." : name.c_str(), st, 0);
    const int error = errno;
    ::close(folder);
    errno = error;
    return looked;
}

} // namespace platform::detail
