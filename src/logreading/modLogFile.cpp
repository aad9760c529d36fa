// The program's open log: the operations of modLogFile.h on one LogReader
// shared by the whole program, showing "Invalid logfile format" for a log or
// player section that fails.
#include "modLogFile.h"

#include "LogReader.h"
#include "platform/MessageBox.h"

namespace logreading {

LogReader& ProgramLogReader() {
    // A plain static: destroyed once at exit, after the last read.
    static LogReader reader;
    return reader;
}

std::int32_t LogFileNumber() {
    return ProgramLogReader().isOpen() ? 1 : 0;
}

void CloseLogFile() {
    ProgramLogReader().close();
}

std::string_view ReadLogLine() {
    return ProgramLogReader().readLine();
}

std::string ReadLogField(std::string_view prefix, std::int16_t skip) {
    return ProgramLogReader().readField(prefix, skip);
}

BattleRecord ReadBattleLog() {
    BattleRecord battle = ProgramLogReader().readBattleLog();
    // A log fails at one place, so it is reported once.
    if (!battle.Valid) {
        platform::ShowMessage(kInvalidLogMessage);
    }
    return battle;
}

PlayerRecord ReadPlayerSection() {
    PlayerRecord player = ProgramLogReader().readPlayerSection();
    if (!player.Valid) {
        platform::ShowMessage(kInvalidLogMessage);
    }
    return player;
}

UnitRecord ReadUnitSection() {
    return ProgramLogReader().readUnitSection();
}

} // namespace logreading
