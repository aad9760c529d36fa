/*
 * Each call runs one log through a LogReader of its own: open it, read the record, then put the
 * reason for a failure into the result. Both entry points leave the last two steps to ReadOpenLog,
 * which therefore expects a reader that already holds a log.
 */
#include "ParseLog.h"

#include "LogReader.h"
#include "modLogFile.h"
#include "platform/FileSystem.h"

#include <new>
#include <utility>

namespace logreading {
namespace {

ParseResult ReadOpenLog(LogReader& reader) {
    ParseResult result;
    try {
        result.record = reader.readBattleLog();
    } catch (const std::bad_alloc&) {
        // The exception can end the read halfway, so the reader is closed here and a partly filled
        // record is replaced by an empty one.
        reader.close();
        result.record = BattleRecord{};
        result.error = kNoMemoryMessage;
        return result;
    }
    if (!result.record.Valid) {
        result.error = kInvalidLogMessage;
        result.detail = reader.failure();
    }
    return result;
}

} // namespace

ParseResult ParseLogFile(const std::string& path, platform::FolderCursor* cursor) {
    if (path.empty()) {
        return {BattleRecord{}, "no such file (the name is empty)", {}};
    }
    LogReader reader;
    if (std::string why = reader.openFile(path, cursor); !why.empty()) {
        return {BattleRecord{}, std::move(why), {}};
    }
    // After the open, so that a missing or unusual file says what it is.
    if (platform::IsHidden(path)) {
        return {BattleRecord{}, platform::kHiddenMeaning, {}};
    }
    return ReadOpenLog(reader);
}

ParseResult ParseLogBytes(std::string bytes) {
    LogReader reader;
    reader.openBytes(std::move(bytes));
    return ReadOpenLog(reader);
}

} // namespace logreading
