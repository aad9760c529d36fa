// A battlelog process as a user starts one: its arguments, its folder, a
// cache of its own and a table width of 100; its status and its output.
#pragma once

#include "CommandOutcome.h"
#include "TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace commandtest {

namespace fs = std::filesystem;

// Starts `battlelog ARGS` with the environment `env` alone and its standard
// streams as `actions` makes them; -1 where it could not be started.
inline pid_t Spawn(const std::vector<std::string>& args, std::vector<std::string> env,
                   const posix_spawn_file_actions_t& actions) {
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> copies = {BATTLELOG_EXE};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// A battlelog process: started by the constructor in `folder`, with the
// cache in `cacheHome` and a table width of 100, and waited for by wait().
class Process {
public:
    Process(const std::vector<std::string>& args, const std::string& folder,
            const std::string& cacheHome)
        : out_(capture_ / "stdout"), err_(capture_ / "stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Only folders given: a relative path is taken from there.
        const std::string cwd = fs::current_path().string();
        fs::current_path(folder);
        pid_ = Spawn(args,
                     {"XDG_CACHE_HOME=" + cacheHome, "COLUMNS=100", "HOME=" + cacheHome,
                      "PATH=/usr/bin:/bin"},
                     actions);
        fs::current_path(cwd);
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t pid() const { return pid_; }

    Outcome wait() {
        Outcome o;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
            o.status = WEXITSTATUS(status);
        }
        o.out = ReadWhole(out_);
        o.err = ReadWhole(err_);
        return o;
    }

private:
    testsupport::TempDir capture_;
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
};

} // namespace commandtest
