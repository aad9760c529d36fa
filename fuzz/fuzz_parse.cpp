// libFuzzer target: the whole parse of a log from bytes, as the viewer runs
// it (the program's open log, with its message) and as `battlelog json` runs
// it (on a reader of its own, the failure returned as data), checking what
// must hold after any input and that both give the same record. (The reading
// of files in chunks has a fuzzer of its own, fuzz_logfile.)
//
// Input: the bytes of a log. An input that begins with a zero byte is
// expanded first, so that short inputs can reach lines of a megabyte and
// more: bytes 1-2 give a position in the rest, bytes 3-4 a count, and the
// byte at that position is repeated count * 32 times there.
#include "logreading/ParseLog.h"
#include "logreading/Windows1252.h"
#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int g_messages = 0;
bool g_wrongMessage = false;

std::string Expand(const std::uint8_t* data, std::size_t size) {
    if (size < 5 || data[0] != 0) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    std::string rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    if (rest.empty()) {
        return rest;
    }
    const std::size_t position = (data[1] | (data[2] << 8)) % rest.size();
    const std::size_t count = static_cast<std::size_t>(data[3] | (data[4] << 8)) * 32;
    rest.insert(position, count, rest[position]);
    return rest;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_parse: %s\n", what);
    std::abort();
}

void Check(const logreading::BattleRecord& battle) {
    if (logreading::LogFileNumber() != 0) {
        Fail("the log is still open after the parse");
    }
    if (g_wrongMessage) {
        Fail("a message other than \"Invalid logfile format\" was shown");
    }
    if (battle.Valid ? g_messages != 0 : g_messages != 1) {
        Fail("a valid log showed a message, or an invalid one did not show exactly one");
    }
    if (!battle.Valid) {
        return;
    }
    if (battle.PlayerCount != battle.AttackerCount + battle.DefenderCount ||
        battle.Players.size() != static_cast<std::size_t>(battle.PlayerCount)) {
        Fail("a valid log whose players do not match its counts");
    }
    for (const logreading::PlayerRecord& player : battle.Players) {
        if (!player.Valid || player.UnitCount < 1 ||
            player.Units.size() != static_cast<std::size_t>(player.UnitCount)) {
            Fail("a valid log with a player that is not valid or not filled");
        }
        for (const logreading::UnitRecord& unit : player.Units) {
            if (unit.MenRouted < 0 || unit.MenCaptured < 0 ||
                unit.MenKilled != unit.Losses - unit.MenCaptured ||
                unit.MenRemaining != unit.MenCount - unit.Losses) {
                Fail("a unit's figures do not add up");
            }
            // The edges decode every text; run that too.
            logreading::Windows1252ToUtf8(unit.UnitType);
        }
        logreading::Windows1252ToUtf8(player.PlayerName);
    }
    logreading::Windows1252ToUtf8(battle.Attackers);
    logreading::Windows1252ToUtf8(battle.Defenders);
}

void CheckSame(const logreading::BattleRecord& viewer, const logreading::ParseResult& parsed) {
    if (!(parsed.record == viewer)) {
        Fail("a parse on a reader of its own and the viewer's give different records");
    }
    if (parsed.record.Valid != parsed.error.empty() ||
        (!parsed.record.Valid && (parsed.error != logreading::kInvalidLogMessage ||
                                  parsed.detail.rfind("line ", 0) != 0))) {
        Fail("a parse's error does not match its record");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::SetMessageHandler([](const platform::Message& message) {
        ++g_messages;
        if (message.text != "Invalid logfile format" || message.title != "Battle Log Viewer" ||
            message.icon != platform::MessageIcon::None) {
            g_wrongMessage = true;
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_messages = 0;
    g_wrongMessage = false;
    const std::string bytes = Expand(data, size);
    logreading::OpenLogBytes(bytes);
    const logreading::BattleRecord viewer = logreading::ReadBattleLog();
    Check(viewer);
    CheckSame(viewer, logreading::ParseLogBytes(bytes));
    return 0;
}
