// One open battle log and the parser that reads it into a BattleRecord.
//
// A LogReader is an object its caller owns: it holds at most one open log and
// shows no message, so any number of readers may be used at once, one per
// thread. A failure is returned as data (Valid false, and failure() says
// where and what). The functions of modLogFile.h and modFileExist.h are the
// same operations on one reader shared by the whole program, and they show
// "Invalid logfile format" for a log that fails.
//
// A log is read strictly forwards, one line at a time, with the line rules
// of modLogFile.h.
#pragma once

#include "BattleRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class FolderCursor;
}

namespace logreading {

class LogSource;

class LogReader {
public:
    LogReader();
    ~LogReader();
    LogReader(LogReader&&) noexcept;
    LogReader& operator=(LogReader&&) noexcept;
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Closes any open log, then opens the file at `path`: without blocking
    // (a FIFO or device cannot hang it), and only when the opened file is a
    // regular file. Returns the empty text when the log is open, and
    // otherwise why not, as one short line ("no such file", "is a folder,
    // not a log file", "not a regular file", "cannot be opened: " and the
    // system's reason); then no log is open.
    std::string openFile(const std::string& path, platform::FolderCursor* cursor = nullptr);

    // Closes any open log and opens `bytes` as one, read with exactly the
    // rules of a file.
    void openBytes(std::string bytes);

    bool isOpen() const { return source_ != nullptr; }

    // Closes the open log, if any. Never fails.
    void close() noexcept;

    // As ReadLogLine, on this reader's log.
    std::string_view readLine();

    // As ReadLogField, on this reader's log.
    std::string readField(std::string_view prefix, std::int16_t skip);

    // As ReadBattleLog, but shows nothing: reads the whole open log, always
    // returns (Valid false when it was not read in full, and then failure()
    // says why), and always leaves the log closed.
    BattleRecord readBattleLog();

    // As ReadPlayerSection, but shows nothing: Valid false on a failure, and
    // then failure() says why. Does not close the log.
    PlayerRecord readPlayerSection();

    // As ReadUnitSection: throws LogFormatError on any failure.
    UnitRecord readUnitSection();

    // Where and why the last readBattleLog or readPlayerSection failed, as
    // "line N: what" (N counts the lines of the log from 1: the line being
    // read when it failed); empty when it did not fail.
    const std::string& failure() const { return failure_; }

private:
    LogSource& source();
    void noteFailure(const std::exception& error);

    std::unique_ptr<LogSource> source_;
    std::string failure_;
};

// The one reader that the functions of modLogFile.h and modFileExist.h work
// on, shared by the whole program; for use from one thread at a time (the
// viewer's). Everything else owns readers of its own.
LogReader& ProgramLogReader();

} // namespace logreading
