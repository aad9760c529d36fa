#include "LogSource.h"

#include "LogFormatError.h"
#include "modLogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace logreading {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

std::size_t FindLineEnd(const char* data, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            return i;
        }
    }
    return to;
}

} // namespace

std::unique_ptr<LogSource> LogSource::OpenFile(const std::string& path) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<LogSource>(new LogSource(fd));
}

std::unique_ptr<LogSource> LogSource::FromBytes(std::string bytes) {
    return std::unique_ptr<LogSource>(new LogSource(std::move(bytes)));
}

LogSource::LogSource(int fd) : fd_(fd), buffer_(kChunkSize, '\0') {}

LogSource::LogSource(std::string bytes) : buffer_(std::move(bytes)), end_(buffer_.size()) {}

LogSource::~LogSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LogSource::refill() {
    if (fd_ < 0) {
        return false;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw LogFormatError("read error");
        }
    }
}

std::string_view LogSource::nextLine() {
    pending_.clear();
    bool haveBytes = false; // some of this line has been seen, if only its end
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (!haveBytes) {
                throw LogFormatError("end of file");
            }
            skipLineFeed_ = false;
            return pending_;
        }
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const std::size_t stop = FindLineEnd(buffer_.data(), pos_, end_);
        const std::size_t length = stop - pos_;
        if (pending_.size() + length > kMaxLineLength) {
            throw LogFormatError("line too long");
        }
        if (stop < end_) {
            const std::string_view piece(buffer_.data() + pos_, length);
            skipLineFeed_ = buffer_[stop] == '\r';
            pos_ = stop + 1;
            if (pending_.empty()) {
                return piece;
            }
            pending_.append(piece);
            return pending_;
        }
        pending_.append(buffer_.data() + pos_, length);
        pos_ = end_;
        haveBytes = true;
    }
}

} // namespace logreading
