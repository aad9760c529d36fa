#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, reporting whether the close succeeded (a delayed write
    // error may show only here).
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// A temporary file that is removed unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string path) : path_(std::move(path)) {}
    ~TemporaryName() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::string& path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

enum class Replace { Done, Failed, FolderNotWritable };

// Writes `content` to a new file beside `target`, flushes it and renames it
// over `target`, so that a crash or a full disk leaves the old file or the
// new one, never a part.
Replace ReplaceThroughTemporaryFile(const std::string& target, std::string_view content,
                                    mode_t mode) {
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : (slash == 0 ? std::string("/") : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = (folder == "/" ? std::string() : folder) + "/." + name + ".XXXXXX";

    Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return IsPermissionError(errno) ? Replace::FolderNotWritable : Replace::Failed;
    }
    TemporaryName temporary(pattern);
    if (!WriteAllAt(fd.get(), content, 0) || ::fchmod(fd.get(), mode) != 0 ||
        ::fsync(fd.get()) != 0 || !fd.Close()) {
        return Replace::Failed;
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        // A sticky folder lets us make our own file there, but not rename it
        // over someone else's.
        return IsPermissionError(errno) ? Replace::FolderNotWritable : Replace::Failed;
    }
    temporary.Release();

    // Make the rename itself durable; the file is in place whatever this says.
    if (Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return Replace::Done;
}

// Overwrites the regular file `target` with `content` where it lies. Space
// for the new content is taken first, so that a full disk fails before
// anything is overwritten.
bool OverwriteInPlace(const std::string& target, std::string_view content) {
    Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const auto size = static_cast<off_t>(content.size());
    if (size > st.st_size) {
        const int error = ::posix_fallocate(fd.get(), 0, size);
        // A file system that cannot reserve space is written all the same.
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            return false;
        }
    }
    return WriteAllAt(fd.get(), content, 0) && ::ftruncate(fd.get(), size) == 0 &&
           ::fsync(fd.get()) == 0 && fd.Close();
}

} // namespace

ReadableFile::ReadableFile(const std::string& path) {
    // A look before the open, so that no device is opened at all (opening
    // some has effects of its own); the check after it is the one that counts.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        status_ = (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Failed;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        status_ = Status::NotRegular;
        return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        status_ = (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Failed;
        return;
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        status_ = S_ISREG(st.st_mode) ? Status::Failed : Status::NotRegular;
        ::close(std::exchange(fd_, -1));
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    status_ = Status::Open;
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::ptrdiff_t ReadableFile::Read(char* buffer, std::size_t size) {
    if (fd_ < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

FileContent ReadRegularFile(const std::string& path) {
    FileContent content;
    ReadableFile file(path);
    content.status = file.status();
    if (!file.isOpen()) {
        return content;
    }
    if (file.sizeAtOpen() >= content.bytes.max_size()) {
        content.status = ReadableFile::Status::Failed;
        return content;
    }
    // One byte more than the file holds, so that the read which finds the
    // end needs no bigger buffer.
    std::string& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(file.sizeAtOpen()) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The file grew after it was opened.
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
        }
        const std::ptrdiff_t got = file.Read(bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            content.readError = true;
            bytes.clear();
            return content;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return content;
}

bool WriteRegularFile(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        return ReplaceThroughTemporaryFile(path, content, NewFileMode()) == Replace::Done;
    }
    std::string target = path;
    if (S_ISLNK(st.st_mode)) {
        // Replacing the link itself would cut it; replace what it points to,
        // but only an existing file: a save must not make files elsewhere.
        std::error_code error;
        const auto resolved = std::filesystem::canonical(path, error);
        if (error) {
            return false;
        }
        target = resolved.string();
        if (::stat(target.c_str(), &st) != 0) {
            return false;
        }
    }
    if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0) {
        return false;
    }
    switch (ReplaceThroughTemporaryFile(target, content, st.st_mode & 07777)) {
    case Replace::Done:
        return true;
    case Replace::FolderNotWritable:
        return OverwriteInPlace(target, content);
    case Replace::Failed:
        break;
    }
    return false;
}

void MakePrivateFolders(const std::string& path) {
    struct stat st {};
    // A path too long to open could never hold a file: make none of it.
    if (path.empty() || path.size() >= PATH_MAX || ::stat(path.c_str(), &st) == 0) {
        return;
    }
    // One copy of the path, cut at each separator in turn.
    std::string prefix = path;
    for (std::size_t slash = prefix.find('/', 1);; slash = prefix.find('/', slash + 1)) {
        const bool last = slash == std::string::npos;
        if (!last) {
            prefix[slash] = '\0';
        }
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
        if (last) {
            return;
        }
        prefix[slash] = '/';
    }
}

} // namespace platform
