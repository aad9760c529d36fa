#include "FileStamp.h"

#include <thread>

#ifdef _WIN32
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#else
#include <sched.h>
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
    const auto sys = std::chrono::clock_cast<std::chrono::system_clock>(time);
    return FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count()};
}

unsigned UsableProcessors() { return std::max(std::thread::hardware_concurrency(), 1U); }

#else

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

unsigned UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

#endif

} // namespace platform
