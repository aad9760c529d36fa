// What only Windows has: names in UTF-16, hidden and system attributes,
// programs that hold a file open, and the registry's two views.
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/MachineRegistry.h"
#include "platform/RegularFile.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace platform {
namespace {

using testsupport::TempDir;

// Runs the file and registry functions against the real Windows API: the tests prepare or inspect
// things through its wide-character calls and compare them with what the UTF-8 functions report.
// Native goes through a u8string because a path reads that as UTF-8, whereas it would read a plain
// string in the code page. HeldOpen plays the other program that blocks a replacement. The
// registry tests share one key below HKEY_LOCAL_MACHINE, so the process must be allowed to create
// keys there.
std::wstring Native(const std::string& utf8) {
    const std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    return path.wstring();
}

// Holds `path` open as an editor or a virus scanner would: others may read
// it but not replace it.
class HeldOpen {
public:
    // Sharing for reading alone makes Windows refuse others who want to write, rename or delete
    // the file while the handle is open. A failed open does not throw; callers check held() first.
    explicit HeldOpen(const std::string& path)
        : handle_(::CreateFileW(Native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { Release(); }
    // Two copies would each close the same handle.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    // May be called more than once. Resetting the handle keeps the destructor from closing it
    // again, when the same value could already belong to another object.
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    // INVALID_HANDLE_VALUE means that nothing is held.
    HANDLE handle_;
};

TEST(WindowsFileSystemTest, NamesOutsideTheCodePageRoundTrip) {
    const TempDir dir;
    const std::string folder = dir / "\xc3\x84rger \xe6\x88\xa6"; // "Ärger 戦"
    MakePrivateFolders(JoinPath(folder, "logfiles"));
    const std::string file = JoinPath(JoinPath(folder, "logfiles"), "\xc3\xa9t\xc3\xa9.log");
    ASSERT_TRUE(WriteRegularFile(file, "first"));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(ReadRegularFile(file).bytes, "first");
    // Asks the library with the UTF-16 name, so this check does not rest on the conversion inside
    // the functions under test.
    EXPECT_TRUE(std::filesystem::exists(Native(file)));
}

TEST(WindowsFileSystemTest, HiddenAndSystemFilesDoNotExistButDotNamesDo) {
    const TempDir dir;
    const std::string hidden = dir.write("hidden.log", "x");
    const std::string system = dir.write("system.log", "x");
    ::SetFileAttributesW(Native(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesW(Native(system).c_str(), FILE_ATTRIBUTE_SYSTEM);
    EXPECT_FALSE(FileExists(hidden));
    EXPECT_FALSE(FileExists(system));
    // IsHidden still answers for a file that FileExists denies.
    EXPECT_TRUE(IsHidden(hidden));
    EXPECT_TRUE(FileExists(dir.write(".dotted.log", "x")));
}

TEST(WindowsFileSystemTest, ADeviceIsNoFileAndIsNotOpened) {
    // Starts as the wrong answer, so that Other can only have come from the call.
    PathKind kind = PathKind::RegularFile;
    EXPECT_FALSE(FileExists("NUL"));
    EXPECT_EQ(OpenFileForReading("NUL", &kind), -1);
    EXPECT_EQ(kind, PathKind::Other);
    EXPECT_FALSE(ReadRegularFile("CON").status == ReadableFile::Status::Open);
}

// The writer runs on the test's own thread while a second thread lets go of the file, so
// WriteRegularFile must still be trying when the handle closes.
TEST(WindowsFileSystemTest, AReplaceWaitsForAProgramThatHoldsTheFileForAMoment) {
    const TempDir dir;
    const std::string path = dir.write("LogPath.INI", "old");
    HeldOpen holder(path);
    ASSERT_TRUE(holder.held());
    // Let go once the writer has made its new file beside the held one, and
    // a try or two later: timed from the writer's own progress, not from a
    // guess at how long it takes to get there.
    std::thread release([&holder, &dir] {
        const auto writerWaits = [&dir] {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                // A match at position 0 means the name starts with "blv". This must agree with the
                // names the writer gives its new files, as the loop below ends only when one
                // appears; "LogPath.INI" itself does not match.
                if (entry.path().filename().wstring().rfind(L"blv", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        while (!writerWaits()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Release();
    });
    const bool replaced = WriteRegularFile(path, "new");
    // Must come before `holder` and `dir` are destroyed, as the thread uses both. A thread
    // destroyed without being joined would end the program.
    release.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ReadRegularFile(path).bytes, "new");
}

TEST(WindowsFileSystemTest, AReplaceGivesUpOnAFileHeldForLongAndLeavesItWhole) {
    const TempDir dir;
    const std::string path = dir.write("LogPath.INI", "old");
    const HeldOpen holder(path);
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(WriteRegularFile(path, "new"));
    // Reading works although the file is still held, because the holder shares it for reading.
    EXPECT_EQ(ReadRegularFile(path).bytes, "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // The one entry left is LogPath.INI itself.
    EXPECT_EQ(entries, 1) << "the temporary file is gone";
}

// A key of the tests' own below HKEY_LOCAL_MACHINE, removed from both views after.
class RegistryViewTest : public testing::Test {
protected:
    // The tests spell the same key again in UTF-8 for ReadString; the two must stay in step.
    static constexpr const wchar_t* kKey = L"Software\\Battle Log Viewer Tests";

    // Runs after a failed test too. Deleting a key that is not there merely returns an error,
    // which is ignored: one of the tests creates the key in the 32-bit view only.
    void TearDown() override {
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY, 0);
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY, 0);
    }

    // The flag in `view`, joined to the access rights, picks the view that is written. The size is
    // in bytes and includes the terminator: "D:\Other" has 8 characters, so (8 + 1) * 2 = 18. A
    // failed ASSERT leaves this function only, not the test that called it.
    static void Write(REGSAM view, DWORD type, const std::wstring& data) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
};

// The views hold different paths, so an answer from the wrong one would show. The second lookup is
// in lower case because registry names ignore case, and its value is of the expandable type, which
// must count as text too.
TEST_F(RegistryViewTest, EachViewAnswersWithItsOwnValue) {
    using View = MachineRegistry::View;
    const MachineRegistry registry = MachineRegistry::Default();
    EXPECT_FALSE(registry.ReadString("Software\\Battle Log Viewer Tests", "Path", View::Bit32));
    Write(KEY_WOW64_32KEY, REG_SZ, L"C:\\Games\\M\u00e9di\u00e9val");
    Write(KEY_WOW64_64KEY, REG_EXPAND_SZ, L"D:\\Other");
    EXPECT_EQ(registry.ReadString("Software\\Battle Log Viewer Tests", "Path", View::Bit32),
              u"C:\\Games\\M\u00e9di\u00e9val");
    EXPECT_EQ(registry.ReadString("software\\battle log viewer tests", "path", View::Bit64),
              u"D:\\Other");
    EXPECT_EQ(registry.LocalPath("C:\\Games"), "C:\\Games");
}

// The value exists under the right name but is a REG_DWORD, so its bytes must not be handed out as
// characters.
TEST_F(RegistryViewTest, AValueThatHoldsNoTextIsNoString) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    ::RegSetValueExW(key, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    ::RegCloseKey(key);
    EXPECT_FALSE(MachineRegistry::Default().ReadString("Software\\Battle Log Viewer Tests", "Path",
                                                       MachineRegistry::View::Bit32));
}

} // namespace
} // namespace platform
