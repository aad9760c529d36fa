/*
 * Works on file modes and on the errors of stat: only ENOENT and ENOTDIR mean that a folder is
 * gone, while a refusal such as EACCES does not.
 */
#include "CacheFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void MakePrivateFile(const std::string& file) {
    // O_EXCL makes the test for an existing file and the creation one step, so a file already
    // there is not opened.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat st {};
    // lstat looks at a link itself, which fails the regular file test, so the target's mode is
    // left alone.
    if (errno == EEXIST && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        (void)::chmod(file.c_str(), st.st_mode & 0700);
    }
}

bool FolderIsGone(const std::string& folder) {
    struct stat st {};
    if (folder.empty()) {
        return false;
    }
    if (::stat(folder.c_str(), &st) == 0) {
        return !S_ISDIR(st.st_mode);
    }
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace platform
