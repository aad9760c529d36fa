// runstats REPORT CMD [ARG...]: runs CMD, waits for it and writes to the file
// REPORT one line: its peak resident memory in KiB, its processor time (user
// plus system) and its wall time in milliseconds, and its exit status. CMD's
// own output and messages go where runstats' go.
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: runstats REPORT CMD [ARG...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("runstats: fork");
        return 2;
    }
    if (pid == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("runstats: exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        std::perror("runstats: wait");
        return 2;
    }
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror("runstats: report");
        return 2;
    }
    std::fprintf(report, "%ld %.1f %.1f %d\n", usage.ru_maxrss,
                 ms(usage.ru_utime) + ms(usage.ru_stime), wallMs, exitStatus);
    std::fclose(report);
    return 0;
}
