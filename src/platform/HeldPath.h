// A folder or file held open, so that a program whose file names must be
// text can name it whatever bytes its own name has. On Linux the alias is
// /proc/self/fd/N, which the system resolves to the open folder or file
// itself; on Windows every name is text already and the alias is the name.
#pragma once

#include <string>

namespace platform {

class HeldPath {
public:
    // Opens `path` without blocking; the alias is empty when it cannot be.
    explicit HeldPath(const std::string& path);
    ~HeldPath();
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    // A UTF-8 path that stands for the held folder or file while this
    // object lives; empty when none could be made.
    const std::string& alias() const { return alias_; }

private:
    int fd_ = -1;
    std::string alias_;
};

} // namespace platform
