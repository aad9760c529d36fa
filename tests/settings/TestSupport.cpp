#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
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

void MakeFifo(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path);
    }
}

void PrintTo(ChildEnd end, std::ostream* os) {
    switch (end) {
    case ChildEnd::True:
        *os << "true";
        return;
    case ChildEnd::False:
        *os << "false";
        return;
    case ChildEnd::Crashed:
        *os << "crashed";
        return;
    case ChildEnd::Hung:
        *os << "hung";
        return;
    }
}

namespace {

// The child's address space now, from /proc/self/statm (in pages).
rlim_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

ChildEnd RunInChild(const std::function<bool()>& body, unsigned seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        ::alarm(seconds);
        const rlimit memory{AddressSpaceBytes() + (rlim_t{1} << 30), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &memory);
        // Nothing may leave the child but its exit: an exception would run
        // the rest of the tests a second time there.
        int code = 2;
        try {
            code = body() ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for the child");
        }
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? ChildEnd::Hung : ChildEnd::Crashed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        return WEXITSTATUS(status) == 0 ? ChildEnd::True : ChildEnd::False;
    }
    return ChildEnd::Crashed;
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
