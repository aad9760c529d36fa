#include "LineEnds.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {
namespace {

// The first CR or LF in [from, to), or `to`. Two library searches with their
// results remembered, so that neither runs over the same bytes twice.
class LineEndFinder {
public:
    LineEndFinder(const char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t next(std::size_t from) {
        if (cr_ == kUnknown || cr_ < from) {
            cr_ = find('\r', from);
        }
        if (lf_ == kUnknown || lf_ < from) {
            lf_ = find('\n', from);
        }
        return cr_ < lf_ ? cr_ : lf_;
    }

private:
    std::size_t find(char c, std::size_t from) const {
        const void* hit = std::memchr(data_ + from, c, size_ - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data_) : size_;
    }

    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    const char* data_;
    std::size_t size_;
    std::size_t cr_ = kUnknown;
    std::size_t lf_ = kUnknown;
};

// Counts the lines of one chunk; `pending` carries a line that runs on into
// the next chunk, `afterCr` a CR whose LF may open the next chunk.
void CountChunk(std::string_view chunk, LineCount& count, std::size_t& pending, bool& afterCr) {
    std::size_t pos = 0;
    if (afterCr && !chunk.empty()) {
        if (chunk[0] == '\n') {
            pos = 1;
        }
        afterCr = false;
    }
    LineEndFinder finder(chunk.data(), chunk.size());
    while (pos < chunk.size()) {
        const std::size_t end = finder.next(pos);
        if (end == chunk.size()) {
            pending += end - pos;
            return;
        }
        ++count.lines;
        count.bytes += pending + (end - pos);
        pending = 0;
        pos = end + 1;
        if (chunk[end] == '\r') {
            if (pos == chunk.size()) {
                afterCr = true;
            } else if (chunk[pos] == '\n') {
                ++pos;
            }
        }
    }
}

} // namespace

void CountLineEnds(std::string_view bytes, LineCount& count) {
    std::size_t pending = 0;
    bool afterCr = false;
    CountChunk(bytes, count, pending, afterCr);
    if (pending > 0) {
        ++count.lines;
        count.bytes += pending;
    }
}

bool CountFileLineEnds(const std::string& path, LineCount& count) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Chunks as the log reader takes them: the file's size and one byte, at
    // least 4 KiB and at most 256 KiB.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    const std::size_t chunkSize = std::clamp<std::size_t>(size + 1, 4096, 256 * 1024);
    const std::unique_ptr<char[]> buffer(new char[chunkSize]);
    std::size_t pending = 0;
    bool afterCr = false;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), chunkSize);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        CountChunk(std::string_view(buffer.get(), static_cast<std::size_t>(n)), count, pending,
                   afterCr);
    }
    ::close(fd);
    if (pending > 0) {
        ++count.lines;
        count.bytes += pending;
    }
    return ok;
}

} // namespace bench
