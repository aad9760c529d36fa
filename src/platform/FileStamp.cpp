#include "FileStamp.h"

#ifdef _WIN32
#include <chrono>
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>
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
    return FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count()};
}

#else

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

#endif

} // namespace platform
