#include "LogSource.h"

#include "LogFormatError.h"
#include "modLogFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace logreading {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kMinChunkSize = 4096;

} // namespace

std::unique_ptr<LogSource> LogSource::OpenFile(const std::string& path, std::string& why,
                                               platform::FolderCursor* cursor) {
    // Refuses a FIFO or device put in the file's place without waiting on it;
    // what was opened is checked, not what stood there before.
    platform::PathKind kind = platform::PathKind::Unknown;
    std::string reason;
    const int fd = cursor != nullptr ? cursor->openForReading(path, &kind, &reason)
                                     : platform::OpenFileForReading(path, &kind, &reason);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        why = "cannot be opened: fstat failed";
        return nullptr;
    }
    if (fd < 0) {
        switch (kind) {
        case platform::PathKind::Missing:
            why = "no such file";
            break;
        case platform::PathKind::Folder:
            why = "is a folder, not a log file";
            break;
        case platform::PathKind::Other:
            why = "not a regular file";
            break;
        case platform::PathKind::RegularFile:
        case platform::PathKind::Unknown:
            why = "cannot be opened: " + reason;
            break;
        }
        return nullptr;
    }
    // A small log needs no full chunk: one read of its size, and one more to
    // see its end. (A file that grows meanwhile is still read to its end, in
    // more reads.)
    const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    const std::size_t chunkSize = std::clamp(size + 1, kMinChunkSize, kChunkSize);
    return std::unique_ptr<LogSource>(new LogSource(fd, chunkSize));
}

std::unique_ptr<LogSource> LogSource::FromBytes(std::string bytes) {
    return std::unique_ptr<LogSource>(new LogSource(std::move(bytes)));
}

LogSource::LogSource(int fd, std::size_t chunkSize)
    : fd_(fd), chunk_(new char[chunkSize]), chunkSize_(chunkSize), data_(chunk_.get()) {}

LogSource::LogSource(std::string bytes)
    : bytes_(std::move(bytes)), data_(bytes_.data()), end_(bytes_.size()) {}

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
        const ssize_t n = ::read(fd_, chunk_.get(), chunkSize_);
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

std::string_view LogSource::nextLineAcrossChunks() {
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
            if (data_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        const std::size_t stop = FindLineEnd(data_, pos_, end_);
        const std::size_t length = stop - pos_;
        if (pending_.size() + length > kMaxLineLength) {
            throw LogFormatError("line too long");
        }
        if (stop < end_) {
            const std::string_view piece(data_ + pos_, length);
            pos_ = stop + 1;
            if (data_[stop] == '\r') {
                // The LF of a CR LF goes with it now, or with the next chunk.
                if (pos_ == end_) {
                    skipLineFeed_ = true;
                } else if (data_[pos_] == '\n') {
                    ++pos_;
                }
            }
            if (pending_.empty()) {
                return piece;
            }
            pending_.append(piece);
            return pending_;
        }
        pending_.append(data_ + pos_, length);
        pos_ = end_;
        haveBytes = true;
    }
}

} // namespace logreading
