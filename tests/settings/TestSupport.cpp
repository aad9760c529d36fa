#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>
#include <utility>

namespace testing_support {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "battlelog-settings-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

FakeWinePrefix::FakeWinePrefix(std::string folder) : folder_(std::move(folder)) {
    MakeFolder(folder_ + "/drive_c/windows");
    MakeFolder(folder_ + "/dosdevices");
    std::filesystem::create_directory_symlink("../drive_c", folder_ + "/dosdevices/c:");
}

std::string FakeWinePrefix::DriveC(std::string_view relative) const {
    return folder_ + "/drive_c/" + std::string(relative);
}

void FakeWinePrefix::SetSystemReg(std::string_view body) const {
    WriteFile(folder_ + "/system.reg", "WINE REGISTRY Version 2\n"
                                       ";; All keys relative to \\\\Machine\n"
                                       "\n"
                                       "#arch=win64\n"
                                       "\n" +
                                           std::string(body));
}

void FakeWinePrefix::SetGamePath(std::string_view data, bool wow64) const {
    const std::string key =
        wow64
            ? "Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
              "Paths\\\\Medieval_TW.exe"
            : "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Medieval_TW.exe";
    SetSystemReg("[" + key + "] 1797907496\n#time=1d9a0b1c2d3e4f5\n" +
                 "@=\"C:\\\\Games\\\\Medieval - Total War\\\\Medieval_TW.exe\"\n\"Path\"=" +
                 std::string(data) + "\n\n");
}

} // namespace testing_support
