#include "FileStamp.h"

#include <utility>

#ifdef _WIN32
#include "WindowsFiles.h"

#include <windows.h>
#else
#include "LongPath_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Opened for no access at all, which a writer holding the file does not
    // refuse; a link is followed.
    const windows::Handle file = windows::OpenForQuery(windows::ExtendedPath(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns from 1601-01-01.
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    const std::int64_t ticks =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return FileStamp{(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                     (ticks - kFrom1601To1970) * 100};
}

OpenFolder::OpenFolder(std::string folder) : folder_(std::move(folder)) {}

OpenFolder::~OpenFolder() = default;

std::optional<FileStamp> OpenFolder::regularFileStamp(const std::string& name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    const bool joined = folder_.empty() || folder_.back() == '/' || folder_.back() == '\\';
    return RegularFileStamp(joined ? folder_ + name : folder_ + '\\' + name);
}

#else

namespace {

std::optional<FileStamp> StampOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         st.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || detail::StatAnyLength(path, &st) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

// O_NONBLOCK: a FIFO named like the folder must not hold the open up;
// O_DIRECTORY refuses it anyway.
OpenFolder::OpenFolder(std::string folder)
    : folder_(std::move(folder)),
      fd_(folder_.empty()
              ? -1
              : ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)) {}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<FileStamp> RegularFileStampAt(int folder, const std::string& name) {
    struct stat st {};
    if (name.empty() || ::fstatat(folder, name.c_str(), &st, 0) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

std::optional<FileStamp> OpenFolder::regularFileStamp(const std::string& name) const {
    if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
        if (name.empty()) {
            return std::nullopt;
        }
        return RegularFileStamp(folder_.empty() || folder_.back() == '/' ? folder_ + name
                                                                         : folder_ + '/' + name);
    }
    // Links followed, as stat() does.
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, 0) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

#endif

} // namespace platform
