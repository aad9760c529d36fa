// Where a command writes and what it knows of where that goes. Only main()
// binds these to the process's standard streams; tests give strings, so a
// command runs the same in-process as in a process of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

// The width of a table that nothing cuts (battles::kAnyWidth).
inline constexpr std::size_t kWholeWidth = static_cast<std::size_t>(-1);

// Bytes going out. Writers that need speed gather large blocks first
// (OutputBuffer): one call per block, not per row.
class Stream {
public:
    virtual ~Stream() = default;
    // Writes `text`; false when it could not (failure() says why).
    virtual bool write(std::string_view text) = 0;
    // Sends on what was written; false when it or any write before failed.
    virtual bool flush() = 0;
    // Why the last write or flush failed, in a few words.
    virtual std::string failure() const = 0;
};

// A stdio stream the caller owns (stdout, stderr).
class FileStream final : public Stream {
public:
    explicit FileStream(std::FILE* file) : file_(file) {}
    bool write(std::string_view text) override;
    bool flush() override;
    std::string failure() const override { return failure_; }

private:
    void failed();

    std::FILE* file_;
    std::string failure_;
};

// Everything written, kept in a string.
class StringStream final : public Stream {
public:
    bool write(std::string_view text) override {
        if (!failure_.empty()) {
            return false;
        }
        text_ += text;
        return true;
    }
    bool flush() override { return failure_.empty(); }
    std::string failure() const override { return failure_; }

    const std::string& text() const { return text_; }
    // From now on every write fails with `why`, as a full disk would.
    void failWith(std::string why) { failure_ = std::move(why); }

private:
    std::string text_;
    std::string failure_;
};

struct CommandIo {
    CommandIo(Stream& outStream, Stream& errStream) : out(outStream), err(errStream) {}

    Stream& out;
    Stream& err;
    bool outIsTerminal = false;
    // A progress line is drawn on err only when it is a terminal.
    bool errIsTerminal = false;
    // The clock the progress line waits by: steady_clock's when empty, a
    // test's own otherwise (called from the index's threads too).
    std::function<std::chrono::steady_clock::time_point()> clock;
    // The width tables are fitted to: a terminal's, or kWholeWidth
    // (nothing cut) for a file or a pipe.
    std::size_t width = kWholeWidth;
    // The cache of list, stats, export, report, ladder, player and balance;
    // empty for the user's own.
    std::string cacheFile;

    // One message on err as it is.
    void say(std::string_view text) const { err.write(text); }
};

} // namespace cli
