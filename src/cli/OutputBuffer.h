// A command's output written in large blocks: the records or rows of a whole
// folder may be written, and one write per record, row or field would
// dominate the run.
#pragma once

#include "CommandIo.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

class OutputBuffer {
public:
    explicit OutputBuffer(Stream& out) : out_(out) { buffer_.reserve(kFlushSize * 2); }
    // Writes what is still held; a failure then goes unreported, so callers
    // that report one call flush() first.
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Adds `text` to the output; a text of a block's size or more goes out at
    // once, as it is, rather than through a copy.
    void append(std::string_view text) {
        if (text.size() >= kFlushSize) {
            flush();
            write(text);
            return;
        }
        buffer_ += text;
        if (buffer_.size() >= kFlushSize) {
            flush();
        }
    }

    // Writes what is held and flushes the stream; false once any write has
    // failed.
    bool flush() {
        if (!buffer_.empty()) {
            write(buffer_);
            buffer_.clear();
        }
        if (!out_.flush()) {
            failed_ = true;
        }
        return !failed_;
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;

    void write(std::string_view text) {
        if (!out_.write(text)) {
            failed_ = true;
        }
    }

    Stream& out_;
    std::string buffer_;
    bool failed_ = false;
};

} // namespace cli
