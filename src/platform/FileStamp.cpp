/*
 * Reduces a regular file to its size, its write and change times in nanoseconds from 1970 and its
 * file number, or to nothing when it cannot be queried or is of another kind. Windows fills these
 * from a query handle, other systems from stat; both pass their times through
 * SaturatedNanoseconds, so a time out of range stops at the limit instead of overflowing.
 * OpenFolder answers for names in one folder: on POSIX through a descriptor held from constructor
 * to destructor, with whole paths as the fallback, on Windows through paths alone.
 */
#include "FileStamp.h"

#include <limits>
#include <utility>

#ifdef _WIN32
#include "Paths.h"
#include "WindowsFiles.h"

#include <windows.h>
#else
#include "LongPath_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

std::int64_t SaturatedNanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t kBillion = 1'000'000'000;
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    // The nanoseconds into [0, 1e9), the seconds taking the rest.
    if (nanoseconds < 0 || nanoseconds >= kBillion) {
        // Division truncates towards zero, so a negative rest needs one more second taken off: -1
        // gives carry 0 and rest -1, which become carry -1 and 999999999. For 2500000000 the carry
        // is 2 and the rest 500000000.
        std::int64_t carry = nanoseconds / kBillion;
        nanoseconds %= kBillion;
        if (nanoseconds < 0) {
            nanoseconds += kBillion;
            --carry;
        }
        // The limit is tested by subtraction, since seconds + carry could itself overflow.
        if (carry > 0 && seconds > kMost - carry) {
            return kMost;
        }
        if (carry < 0 && seconds < kLeast - carry) {
            return kLeast;
        }
        seconds += carry;
    }
    if (seconds >= 0) {
        // The largest value is 9223372036 seconds and 854775807 nanoseconds. That pair still
        // passes, as the quotient is exactly 9223372036; one nanosecond more lowers the quotient
        // to 9223372035 and the result stops at the limit.
        return seconds > (kMost - nanoseconds) / kBillion ? kMost
                                                          : seconds * kBillion + nanoseconds;
    }
    // Counted from the next whole second down, so that no step overflows
    // where the sum itself does not.
    const std::int64_t below = kBillion - nanoseconds; // 1 to 1e9
    // For -9223372037 seconds and 145224192 nanoseconds, seconds * kBillion alone would overflow
    // although the sum is exactly kLeast. Here below is 854775808 and both sides are -9223372036,
    // so the value passes and comes out exact.
    if (seconds + 1 < (kLeast + below) / kBillion) {
        return kLeast;
    }
    return (seconds + 1) * kBillion - below;
}

#ifdef _WIN32

namespace {

// FILETIME counts 100 ns from 1601-01-01.
std::int64_t FromFileTime(std::int64_t ticks) {
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // A FILETIME is below 2^63; one above is taken for the far future.
    if (ticks < 0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t since1970 = ticks - kFrom1601To1970;
    std::int64_t seconds = since1970 / kTicksPerSecond;
    std::int64_t rest = since1970 % kTicksPerSecond;
    // One tick before 1970 gives 0 seconds and rest -1, which become -1 second and 9999999 ticks,
    // that is -100 ns in the end.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    // Zero ticks lie 11644473600 seconds before 1970, further than 64-bit nanoseconds reach, so an
    // unset time comes out as the smallest value.
    return SaturatedNanoseconds(seconds, rest * 100);
}

} // namespace

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Opened for no access at all, which a writer holding the file does not
    // refuse; a link is followed.
    const windows::Handle file = windows::OpenForQuery(windows::ExtendedPath(path));
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // A folder's handle also has the type FILE_TYPE_DISK, so the attribute has to be tested too.
    // The change time needs the second query, because BY_HANDLE_FILE_INFORMATION does not carry
    // one.
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    const auto ticks = [](const FILETIME& t) {
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        return static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    };
    return FileStamp{(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                     FromFileTime(ticks(info.ftLastWriteTime)),
                     FromFileTime(basic.ChangeTime.QuadPart),
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const windows::Handle file = windows::OpenForQuery(windows::ExtendedPath(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // A file index is unique only within its volume, so the serial number is part of the identity.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Nothing is opened here; each query starts again from the folder's path, so it follows whatever
// stands at that path by then.
OpenFolder::OpenFolder(std::string folder) : folder_(std::move(folder)) {}

OpenFolder::~OpenFolder() = default;

std::optional<FileStamp> OpenFolder::regularFileStamp(const std::string& name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    return RegularFileStamp(JoinPath(folder_, name));
}

#else

namespace {

// st_ctim is the time of the last change to the file or its inode, not of its creation, so a
// change of mode or a rewrite with a restored write time still moves it.
std::optional<FileStamp> StampOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     SaturatedNanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                     SaturatedNanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec),
                     static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

std::optional<FileStamp> RegularFileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || detail::StatAnyLength(path, &st) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
    struct stat st {};
    if (path.empty() || detail::StatAnyLength(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Inode numbers repeat across file systems; together with the device they name one file.
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

// O_NONBLOCK: a FIFO named like the folder must not hold the open up;
// O_DIRECTORY refuses it anyway. A folder deeper than the longest path is
// opened a piece of its path at a time.
OpenFolder::OpenFolder(std::string folder)
    : folder_(std::move(folder)),
      fd_(folder_.empty()
              ? -1
              : detail::OpenAnyLength(folder_, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)) {}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The descriptor is borrowed and stays open. A relative name is looked up from that folder, while
// an absolute one makes fstatat ignore the descriptor.
std::optional<FileStamp> RegularFileStampAt(int folder, const std::string& name) {
    struct stat st {};
    if (name.empty() || ::fstatat(folder, name.c_str(), &st, 0) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

std::optional<FileStamp> OpenFolder::regularFileStamp(const std::string& name) const {
    // A folder that may be searched but not listed cannot be opened for reading, yet stat by path
    // still works there. A name such as /x goes this way too, because fstatat would take it as
    // absolute, while joining keeps it below the folder.
    if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
        if (name.empty()) {
            return std::nullopt;
        }
        // With an empty folder the name stands alone and is relative to the current folder; a
        // folder ending in a slash gets no second one.
        return RegularFileStamp(folder_.empty() || folder_.back() == '/' ? folder_ + name
                                                                         : folder_ + '/' + name);
    }
    // Links followed, as stat() does.
    struct stat st {};
    // The descriptor stays with the folder that was opened, even when that folder is renamed in
    // the meantime.
    if (::fstatat(fd_, name.c_str(), &st, 0) != 0) {
        return std::nullopt;
    }
    return StampOf(st);
}

#endif

} // namespace platform
