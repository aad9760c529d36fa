// The bytes of one open log, cut into lines. Reads a file in large chunks, or
// bytes held in memory, with the same line rules; a line is handed out as a
// view that stays valid until the next read.
#pragma once

#include "ByteMask.h"
#include "modLogFile.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
class FolderCursor;
}

namespace logreading {

class LogSource {
public:
    // Opens the file at `path` without blocking and checks the opened file:
    // nullptr, with `why` set to one short line, when it cannot be opened or
    // is not a regular file.
    // With `cursor`, the file is opened from the folder it holds.
    static std::unique_ptr<LogSource> OpenFile(const std::string& path, std::string& why,
                                               platform::FolderCursor* cursor = nullptr);
    static std::unique_ptr<LogSource> FromBytes(std::string bytes);

    ~LogSource();
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;

    // The next line, without its line end. Throws LogFormatError at the end
    // of the data, on a read error, and for a line longer than the limit.
    std::string_view nextLine();

    // nextLine, and for a line of at most 64 bytes the places of its tabs:
    // bit i set when line[i] is a tab (0 for a longer line). Short lines are
    // cut and searched for tabs in the same pass.
    std::string_view nextLine(std::uint64_t& tabs);

    // The number of the line the last nextLine read or tried to read,
    // counting from 1; 0 before the first.
    std::size_t lineNumber() const { return lineNumber_; }

    // The first CR or LF in data[from, to), or `to`.
    static std::size_t FindLineEnd(const char* data, std::size_t from, std::size_t to);

private:
    LogSource(int fd, std::size_t chunkSize);
    explicit LogSource(std::string bytes);

    // nextLine for every case the inline one leaves: a line that runs over
    // the end of the buffer, a CR LF split by it, the end of the data.
    std::string_view nextLineAcrossChunks();

    // Fills the buffer anew from the file; false at the end of the data.
    bool refill();

    int fd_ = -1;
    // The whole data when read from bytes; empty for a file.
    std::string bytes_;
    // The chunk buffer of a file.
    std::unique_ptr<char[]> chunk_;
    std::size_t chunkSize_ = 0;
    const char* data_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    // A line that ran over the end of the buffer is put together here.
    std::string pending_;
    // The last line ended in CR as the buffer's last byte: an LF at the start
    // of the next chunk belongs to it.
    bool skipLineFeed_ = false;
    std::size_t lineNumber_ = 0;
};

// Lines are short and many, so both bytes are looked for in one pass,
// sixteen at a time where the processor allows.
inline std::size_t LogSource::FindLineEnd(const char* data, std::size_t from, std::size_t to) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= to; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        }
    }
#endif
    for (; i < to; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            return i;
        }
    }
    return to;
}

// The common case, a whole line and its end within the buffer, inline.
inline std::string_view LogSource::nextLine() {
    ++lineNumber_;
    if (pos_ < end_ && !skipLineFeed_) {
        const std::size_t stop = FindLineEnd(data_, pos_, end_);
        if (stop + 1 < end_) {
            const std::string_view line(data_ + pos_, stop - pos_);
            if (line.size() <= kMaxLineLength) {
                pos_ = stop + 1;
                if (data_[stop] == '\r' && data_[pos_] == '\n') {
                    ++pos_;
                }
                return line;
            }
        }
    }
    return nextLineAcrossChunks();
}

inline std::string_view LogSource::nextLine(std::uint64_t& tabs) {
#if defined(__SSE2__)
    // With more than 64 bytes left, a line end within the next 64 has the
    // byte after it in the buffer too.
    if (!skipLineFeed_ && end_ - pos_ > 64) {
        const char* p = data_ + pos_;
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i tab = _mm_set1_epi8('\t');
        std::uint64_t tabBits = 0;
        for (std::size_t at = 0; at < 64; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const auto ends = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
            tabBits |= static_cast<std::uint64_t>(
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab))))
                       << at;
            if (ends != 0) {
                const std::size_t stop = at + static_cast<std::size_t>(__builtin_ctz(ends));
                ++lineNumber_;
                tabs = tabBits & LowBits(stop);
                pos_ += stop + 1;
                if (p[stop] == '\r' && p[stop + 1] == '\n') {
                    ++pos_;
                }
                return std::string_view(p, stop);
            }
        }
    }
#endif
    const std::string_view line = nextLine();
    tabs = line.size() <= 64 ? ByteMask(line.data(), line.size(), '\t', '\t') : 0;
    return line;
}

} // namespace logreading
