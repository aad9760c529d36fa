#include "platform/HeldPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

HeldPath::HeldPath(const std::string& path) {
    // O_NONBLOCK: a FIFO put in the place of a log never holds this up.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        return;
    }
    std::string alias = "/proc/self/fd/" + std::to_string(fd_);
    struct stat held {};
    struct stat named {};
    // Only where the system names open files that way (Linux).
    if (::fstat(fd_, &held) == 0 && ::stat(alias.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        alias_ = std::move(alias);
    }
}

HeldPath::~HeldPath() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace platform
