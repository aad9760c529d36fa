#include "FileStamp.h"

#include <utility>

#ifdef _WIN32
#include <chrono>
#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    if (!fs::is_regular_file(p, ec)) {
        return std::nullopt;
    }
    const auto size = fs::file_size(p, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto time = fs::last_write_time(p, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto sys = std::chrono::file_clock::to_sys(time);
    return FileStamp{
        size, std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count()};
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
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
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
