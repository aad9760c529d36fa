// Reading one string value of HKEY_LOCAL_MACHINE from a Wine prefix, whose
// registry Wine keeps as text in the file "system.reg".
#pragma once

#include "WinePrefix.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WineRegistry {
public:
    // The HKEY_LOCAL_MACHINE hive kept in the file `systemRegFile`; the file
    // is read at each query, so a prefix that changes is seen as it is now.
    explicit WineRegistry(std::string systemRegFile);

    // The HKEY_LOCAL_MACHINE hive of `prefix`.
    static WineRegistry ForPrefix(const WinePrefix& prefix);

    // The data of the value `valueName` of the key `keyPath` (a path below
    // HKEY_LOCAL_MACHINE with "\" between its parts, such as
    // "Software\Microsoft\Windows"), both UTF-8 and compared case-
    // insensitively; the empty name asks for the key's default value.
    // The data comes as the UTF-16 text Wine stores, without the terminating
    // zero that Wine leaves out of the file (a multi-string keeps the zeros
    // between its strings). Only string values answer: "...", str:, str(2):
    // and str(7): forms, and the same three types written in hex(1):,
    // hex(2): and hex(7): form. Empty when the file is missing or is not a
    // Wine registry file, when the key or the value is absent, when the
    // value is of another type, or when its line is malformed. When the file
    // names the value more than once the last one holds, as in Wine.
    // Only a regular file is read, and opening it never blocks (a FIFO or a
    // device there answers empty at once). Lines are held up to 64 KiB: a
    // longer one is skipped (the value on it, too long to be used, reads as
    // absent), as is hex data of more than 64 KiB, so that memory stays small
    // whatever the file holds.
    std::optional<std::u16string> ReadLocalMachineString(std::string_view keyPath,
                                                         std::string_view valueName) const;

    // The same query over the text of a hive read from `in`, with the same
    // bounds.
    static std::optional<std::u16string> ReadString(std::istream& in, std::string_view keyPath,
                                                    std::string_view valueName);

private:
    std::string file_;
};

} // namespace platform
