// A file's stamp: times beyond what 64 bits of nanoseconds hold stop at
// their ends, and a file put in another's place is told apart.
#include "platform/FileStamp.h"

#include "TempDir.h"
#include "platform/Paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Checks how a file's times and identity turn into a stamp. SaturatedNanoseconds is tried alone on
// both sides of each 64-bit limit, then RegularFileStamp is run on a real file that SetTime2300
// has dated too late for that range. The last test swaps one file for another with equal size and
// time, so that only the file identity is left to tell them apart.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

TEST(FileStampTest, NanosecondsStopAtTheEndsOfSixtyFourBits) {
    // The limits are tried to the nanosecond: 9'223'372'036 s and 854'775'807 ns make exactly
    // kMost, and one more must stop there instead of wrapping to a negative time. Nanoseconds may
    // be negative or exceed a second, so 1 s with 2'000'000'001 ns gives 3'000'000'001.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {0, 0, 0},
        {1, 5, 1'000'000'005},
        {-1, 999'999'999, -1},
        {-2, 0, -2'000'000'000},
        {0, -1, -1},
        {1, 2'000'000'001, 3'000'000'001},
        {9'223'372'036, 854'775'807, kMost},
        {9'223'372'036, 854'775'808, kMost},
        {10'413'792'000, 0, kMost}, // 2300-01-01
        {kMost, 999'999'999, kMost},
        {-9'223'372'037, 145'224'192, kLeast},
        {-9'223'372'037, 145'224'191, kLeast},
        {kLeast, 0, kLeast},
        {kLeast, -1, kLeast},
        {kMost, 1'000'000'000, kMost},
    };
    for (const auto& [seconds, nanoseconds, expected] : cases) {
        EXPECT_EQ(SaturatedNanoseconds(seconds, nanoseconds), expected)
            << seconds << " s " << nanoseconds << " ns";
    }
}

// Dates `file` 2300-01-01, which the standard library's clocks cannot
// carry in nanoseconds.
void SetTime2300(const std::string& file) {
    constexpr std::int64_t kSeconds = 10'413'792'000;
#ifdef _WIN32
    // FILETIME counts 100 ns steps from 1601, so the seconds between 1601 and 1970 are added
    // before scaling. The unsigned result, 220'582'656'000'000'000, fits 64 bits.
    const std::uint64_t ticks = (kSeconds + 11'644'473'600ULL) * 10'000'000ULL;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const std::wstring wide(fs::path(std::u8string(file.begin(), file.end())).wstring());
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failed ASSERT leaves only this helper; the calling test still goes on.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(::SetFileTime(handle, nullptr, nullptr, &time));
    ::CloseHandle(handle);
#else
    // The first entry is the access time, the second the modification time.
    const struct timespec times[2] = {{kSeconds, 0}, {kSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
#endif
}

TEST(FileStampTest, AFileDatedAfter2262StopsAtTheLastNanosecond) {
    testsupport::TempDir dir;
    const std::string file = dir.write("battle.log", "x");
    SetTime2300(file);
    const auto stamp = RegularFileStamp(file);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->modified, kMost);
    EXPECT_EQ(stamp->size, 1U);
}

TEST(FileStampTest, AFileInAnothersPlaceWithItsSizeAndTimeIsToldApart) {
    testsupport::TempDir dir;
    const std::string file = dir.write("battle.log", "old");
    // Both files exist at once, so the system cannot give them the same identity.
    const std::string other = dir.write("other.log", "new");
    // A whole second: not every system keeps a time set by hand to the nanosecond.
    const auto when = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(fs::path(file)));
    fs::last_write_time(fs::path(file), when);
    fs::last_write_time(fs::path(other), when);
    const auto before = RegularFileStamp(file);
    fs::rename(FsPath(other), FsPath(file));
    const auto after = RegularFileStamp(file);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->size, before->size);
    EXPECT_EQ(after->modified, before->modified);
    EXPECT_NE(after->file, before->file);
    EXPECT_NE(*after, *before);
}

} // namespace
} // namespace platform
