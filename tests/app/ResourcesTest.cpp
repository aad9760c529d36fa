// What Windows reads from the two programs' files: the icon, the version
// from the project's one version, and the manifest's settings.
#include "ProjectInfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The path of `program` beside this test's own program.
std::wstring Beside(const wchar_t* program) {
    // A path can be far longer than MAX_PATH, hence the large buffer. The call returns the
    // characters copied without the terminator, so resizing to it cuts off the unused zeros.
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // The last separator is kept: "C:\out\tests.exe" gives "C:\out\" and then the program's name.
    return self.substr(0, self.find_last_of(L"\\/") + 1) + program;
}

// Gives an empty string when the file has no version data or lacks the string, so the caller's
// comparison fails and shows what was expected.
std::wstring VersionString(const std::wstring& file, const wchar_t* name) {
    DWORD ignored = 0;
    std::vector<char> data(::GetFileVersionInfoSizeW(file.c_str(), &ignored));
    if (data.empty() ||
        !::GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!::VerQueryValueW(data.data(), key.c_str(), &value, &length) || length == 0) {
        return {};
    }
    // For a string the length counts characters with the closing null, so one is taken off; the
    // zero check above keeps that from wrapping. The value points into `data` and must be copied
    // before it goes.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

class ProgramResources : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(ProgramResources, HaveTheIconTheVersionAndTheManifest) {
    const std::wstring file = Beside(GetParam());
    const std::string version = project::kVersion;
    const std::wstring wideVersion(version.begin(), version.end());
    EXPECT_EQ(VersionString(file, L"ProductVersion"), wideVersion);
    EXPECT_EQ(VersionString(file, L"FileVersion"), wideVersion);
    EXPECT_EQ(VersionString(file, L"ProductName"), L"Battle Log Viewer");

    // Mapped as data only: no code of the program runs and its libraries need not be found.
    HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(::FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    // The bytes lie in the mapped module without a closing null, so the size is passed and they
    // are copied before FreeLibrary.
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    const std::string manifest(bytes, ::SizeofResource(module, found));
    for (const char* setting :
         {"<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
          "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
          ">PerMonitorV2, PerMonitor<",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    }
    ::FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramResources,
                         ::testing::Values(L"battlelog.exe", L"battlelog-viewer.exe"));

} // namespace
