/*
 * Supplies the settings tests with temporary folders, environment changes that are undone at the
 * end of a scope, small file helpers, a runner for code that may hang or crash, and a folder tree
 * shaped like a Wine prefix. Folders and variables are put back by destructors, so a test that
 * fails halfway still cleans up. Failing to create a folder, FIFO or child process throws, which
 * ends the test before it checks anything against a wrong setup.
 */
#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <utility>

namespace testing_support {

TempFolder::TempFolder() {
#ifdef _WIN32
    // No mkdtemp: try names until one is new.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        // create_directory answers false for a name that already exists, so path_ is set only to a
        // folder made by this very call.
        const auto candidate = std::filesystem::temp_directory_path() /
                               ("battlelog-settings-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
#else
    // mkdtemp writes the chosen name over the six X characters, so it needs a string it can
    // modify.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "battlelog-settings-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
#endif
}

TempFolder::~TempFolder() {
    // The calls below take an error code in place of throwing, because an exception leaving a
    // destructor would end the program.
    std::error_code error;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Links are passed over because setting permissions follows them and would change a target
        // that may lie outside this folder. A folder gets its permissions before the iterator
        // steps on and enters it.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    // The loop visits only what lies below path_, so the top folder needs its own call.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

namespace {

// No value means that the variable is removed, which is how ScopedEnv restores one that was not
// set before.
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable; the system's environment follows.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The old value has to be fetched before SetVariable overwrites it.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    SetVariable(name_, value);
}

ScopedEnv::~ScopedEnv() {
    SetVariable(name_, previous_);
}

void WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps "\r\n" and "\n" exactly as given on every platform, which the byte
    // comparisons rely on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file; PathExists tells
// the two apart.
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
    // Does not follow links, so a link whose target is missing still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

#ifndef _WIN32
void MakeFifo(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path);
    }
}
#endif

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

#ifndef _WIN32 // child processes by fork
namespace {

// The child's address space now, from /proc/self/statm (in pages).
rlim_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// Runs body in a forked copy of the process and passes its answer back as the exit code: 0 for
// true, 1 for false and 2 for an exception. The child leaves through _exit, so neither exit
// handlers nor static destructors run twice.
ChildEnd RunInChild(const std::function<bool()>& body, unsigned seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        ::alarm(seconds);
        // Allows 1 GiB on top of what the process already uses. A body that reads without end then
        // fails to allocate, and is reported as Crashed, before it can fill the machine's memory.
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
        // A signal that interrupts the wait is no failure, so the wait starts again.
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for the child");
        }
    }
    if (WIFSIGNALED(status)) {
        // The alarm's default action kills the child, so death by SIGALRM means that the time ran
        // out.
        return WTERMSIG(status) == SIGALRM ? ChildEnd::Hung : ChildEnd::Crashed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        return WEXITSTATUS(status) == 0 ? ChildEnd::True : ChildEnd::False;
    }
    return ChildEnd::Crashed;
}
#endif

FakeWinePrefix::FakeWinePrefix(std::string folder) : folder_(std::move(folder)) {
    MakeFolder(folder_ + "/drive_c/windows");
    MakeFolder(folder_ + "/dosdevices");
    // The target is relative to dosdevices, which must exist by now, and so leads to drive_c
    // wherever the prefix lies.
    std::filesystem::create_directory_symlink("../drive_c", folder_ + "/dosdevices/c:");
}

std::string FakeWinePrefix::DriveC(std::string_view relative) const {
    return folder_ + "/drive_c/" + std::string(relative);
}

// Replaces the whole file, so keys from an earlier call are gone.
void FakeWinePrefix::SetSystemReg(std::string_view body) const {
    WriteFile(folder_ + "/system.reg", "WINE REGISTRY Version 2\n"
                                       ";; All keys relative to \\\\Machine\n"
                                       "\n"
                                       "#arch=win64\n"
                                       "\n" +
                                           std::string(body));
}

// The data goes into the file unchanged after "Path"=, so the caller supplies its quotes and
// doubled backslashes. With wow64 the key is the one Windows keeps for 32-bit programs.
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
