// The bytes of one open log, cut into lines. Reads a file in large chunks, or
// bytes held in memory, with the same line rules; a line is handed out as a
// view that stays valid until the next read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace logreading {

class LogSource {
public:
    // Opens the regular file at `path`; nullptr when it cannot be opened or
    // is not a regular file.
    static std::unique_ptr<LogSource> OpenFile(const std::string& path);
    static std::unique_ptr<LogSource> FromBytes(std::string bytes);

    ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    // The next line, without its line end. Throws LogFormatError at the end
    // of the data, on a read error, and for a line longer than the limit.
    std::string_view nextLine();

private:
    explicit LogSource(int fd);
    explicit LogSource(std::string bytes);

    // Fills the buffer anew from the file; false at the end of the data.
    bool refill();

    int fd_ = -1;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    // A line that ran over the end of the buffer is put together here.
    std::string pending_;
    // The last line ended in CR: an LF at the next position belongs to it.
    bool skipLineFeed_ = false;
};

} // namespace logreading

namespace logreading {

// Makes `source` the open log (nullptr: none is open). Used by OpenLogFile
// and OpenLogBytes; the log itself belongs to modLogFile.
void SetOpenLogSource(std::unique_ptr<LogSource> source);

} // namespace logreading
