// Temporary folders, environment variables and fake Wine prefixes for the
// settings tests, so that no test touches the real ~/.wine or ~/.config.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() followed by "/" and `relative`.
    std::string operator/(std::string_view relative) const;

private:
    std::string path_;
};

// Sets (or, given std::nullopt, unsets) one environment variable while it
// lives, and restores the former state after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes `content` to `path`, making the missing folders above it.
void WriteFile(const std::string& path, std::string_view content);
// The content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void MakeFolder(const std::string& path);
bool PathExists(const std::string& path);
// Makes a FIFO at `path`.
void MakeFifo(const std::string& path);

// How a function run by RunInChild ended.
enum class ChildEnd { True, False, Crashed, Hung };
void PrintTo(ChildEnd end, std::ostream* os);

// Runs `body` in a forked child process and tells how it ended, so that a
// test of something that could block for ever, or grow without end, ends
// either way: the child is stopped after `seconds`, and its address space
// may grow by at most 1 GiB. Only `body`'s result comes back; what it
// changes in files is there to look at.
ChildEnd RunInChild(const std::function<bool()>& body, unsigned seconds = 10);

// A Wine prefix as Wine lays it out: "drive_c", the link "dosdevices/c:"
// pointing to "../drive_c", and a "system.reg" written with SetSystemReg.
class FakeWinePrefix {
public:
    explicit FakeWinePrefix(std::string folder);

    const std::string& folder() const { return folder_; }
    // folder() + "/drive_c/" + relative.
    std::string DriveC(std::string_view relative) const;
    // Writes "system.reg": Wine's header lines, then `body`.
    void SetSystemReg(std::string_view body) const;
    // A system.reg holding only the value "Path" of the game's key, in the
    // form `data` (the text after "=", as Wine writes it), below
    // Wow6432Node when `wow64` is true.
    void SetGamePath(std::string_view data, bool wow64 = false) const;

private:
    std::string folder_;
};

} // namespace testing_support
