/*
 * Reads lines of the form OLD NAME = NAME and uses them to replace player names in a battle. Read
 * loads the file's bytes and hands them to Parse, which checks each line, follows chains of
 * renames to their last name and throws NamesError at the first problem. The resulting map holds
 * the same renames twice, keyed by UTF-8 text for fold and by Windows-1252 bytes for foldLogName.
 * FoldNames works on the byte table, since a battle's names are compared as the log wrote them.
 */
#include "Ladder.h"
#include "logreading/Windows1252.h"
#include "platform/RegularFile.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace ladder {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, not a copy. Only spaces and tabs go, so a carriage return
// has to be removed beforehand.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The code points of UTF-8 `text`; none when it is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of values below
        // 0x80, so two-byte results need no range check later.
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07u;
        } else {
            return std::nullopt;
        }
        // i + n is the index of the sequence's last byte, so it must lie inside the text before
        // the loop below reads it.
        if (i + n >= text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits: for C3 A9, cp starts as 0x03 and becomes (0x03
            // << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return std::nullopt;
        }
        out += cp;
        i += n + 1;
    }
    return out;
}

// The Windows-1252 bytes of UTF-8 `text`: none when it holds a character
// the code page lacks and `exact`, else "?" for each such character.
std::optional<std::string> Utf8ToWindows1252(std::string_view text, bool exact) {
    // The reverse of Windows1252CodePoint for the upper half of the code page, built once on the
    // first call. Bytes below 0x80 equal their code points and skip the table.
    static const auto kByteOf = [] {
        std::unordered_map<char32_t, char> table;
        for (int b = 0x80; b < 0x100; ++b) {
            table.emplace(logreading::Windows1252CodePoint(static_cast<unsigned char>(b)),
                          static_cast<char>(b));
        }
        return table;
    }();
    const auto points = DecodeUtf8(text);
    if (!points) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(points->size());
    for (const char32_t cp : *points) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (const auto it = kByteOf.find(cp); it != kByteOf.end()) {
            out += it->second;
        } else if (exact) {
            return std::nullopt;
        } else {
            out += '?';
        }
    }
    return out;
}

// Where a line is cut into its two names: the first "=" with a blank on
// both sides, or else its only "="; npos when neither stands there.
std::size_t CutAt(std::string_view line) {
    // Starting at 1 and stopping before the last character keeps both neighbours in range. "a=b =
    // c" is cut at index 4, "a=b" by the fallback at index 1, and "a=b=c" not at all.
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        if (line[i] == '=' && IsBlank(line[i - 1]) && IsBlank(line[i + 1])) {
            return i;
        }
    }
    const std::size_t first = line.find('=');
    if (first != std::string_view::npos && line.find('=', first + 1) == std::string_view::npos) {
        return first;
    }
    return std::string_view::npos;
}

// "FILE:LINE: MESSAGE", appended piece by piece: GCC 12's -O3 takes ":" +
// std::to_string(...) for an overlapping copy and warns.
std::string WhereAndWhat(const std::string& file, std::size_t line, const std::string& message) {
    std::string text = file;
    if (line > 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += message;
    return text;
}

} // namespace

NamesError::NamesError(std::string file, std::size_t line, std::string message)
    : std::runtime_error(WhereAndWhat(file, line, message)), file_(std::move(file)), line_(line),
      message_(std::move(message)) {}

NameMap NameMap::Parse(std::string_view text, const std::string& file) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Each OLD NAME with its NAME and the line that gave it.
    std::unordered_map<std::string, std::pair<std::string, std::size_t>> given;
    std::vector<std::string> order; // the OLD NAMEs as met, so that errors are the same each time
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline, end is npos and end + 1 would wrap to 0, removing nothing and
        // looping forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        // Checked after comments are skipped, so a comment may hold any bytes. Cutting at "=" and
        // trimming blanks remove only ASCII, so both names stay well-formed too.
        if (!DecodeUtf8(content)) {
            throw NamesError(file, number, "not UTF-8 text");
        }
        const std::size_t cut = CutAt(content);
        if (cut == std::string_view::npos) {
            throw NamesError(file, number,
                             content.find('=') == std::string_view::npos
                                 ? "no \"=\" between the old name and the new one"
                                 : "cannot tell which \"=\" divides the names; write OLD NAME = "
                                   "NAME with spaces around it");
        }
        const std::string oldName(Trim(content.substr(0, cut)));
        const std::string newName(Trim(content.substr(cut + 1)));
        if (oldName.empty() || newName.empty()) {
            throw NamesError(file, number, "a name is empty");
        }
        // A name mapped to itself would count as a loop below. It is dropped before the duplicate
        // check, so it never conflicts with another line for the same name.
        if (oldName == newName) {
            continue;
        }
        const auto [it, added] = given.try_emplace(oldName, newName, number);
        if (!added) {
            // Repeating a line with the same new name is harmless; only a differing one is an
            // error.
            if (it->second.first != newName) {
                throw NamesError(file, number,
                                 "\"" + oldName + "\" was given another name on line " +
                                     std::to_string(it->second.second));
            }
            continue;
        }
        order.push_back(oldName);
    }
    NameMap map;
    for (const std::string& oldName : order) {
        // Followed to its end: more steps than names means a loop.
        const std::string* name = &given.at(oldName).first;
        for (std::size_t steps = 0;; ++steps) {
            const auto next = given.find(*name);
            if (next == given.end()) {
                break;
            }
            if (steps > given.size()) {
                throw NamesError(file, given.at(oldName).second,
                                 "the names lead round in a loop back to \"" + oldName + "\"");
            }
            name = &next->second.first;
        }
        map.utf8_.emplace(oldName, *name);
        // A name that Windows-1252 cannot write is in no log.
        if (const auto oldBytes = Utf8ToWindows1252(oldName, true)) {
            // The new name is converted inexactly, so a character outside the code page becomes
            // "?" and does not drop the entry. The result always holds a value here because the
            // name has already passed the UTF-8 check.
            map.bytes_.emplace(*oldBytes, *Utf8ToWindows1252(*name, false));
        }
    }
    return map;
}

NameMap NameMap::Read(const std::string& path) {
    const platform::FileContent content = platform::ReadRegularFile(path);
    using Status = platform::ReadableFile::Status;
    switch (content.status) {
    case Status::Open:
        break;
    case Status::Missing:
        throw NamesError(path, 0, "no such file");
    case Status::NotRegular:
        throw NamesError(path, 0, "not a regular file");
    case Status::Failed:
        throw NamesError(path, 0, "cannot be opened");
    }
    // A file can open and still fail while being read; stopping here keeps a partial list from
    // being parsed.
    if (content.readError) {
        throw NamesError(path, 0, "cannot be read");
    }
    return Parse(content.bytes, path);
}

// When there is no entry, the result refers to the argument itself, so the caller must keep that
// string alive while using it.
const std::string& NameMap::fold(const std::string& name) const {
    const auto it = utf8_.find(name);
    return it == utf8_.end() ? name : it->second;
}

std::string NameMap::foldLogName(std::string_view bytes) const {
    // With an empty table this avoids building a string just for the lookup.
    if (!bytes_.empty()) {
        if (const auto it = bytes_.find(std::string(bytes)); it != bytes_.end()) {
            return it->second;
        }
    }
    return std::string(bytes);
}

void FoldNames(battles::BattleSummary& battle, const NameMap& names) {
    if (names.empty()) {
        return;
    }
    // The host, the players and both side lists go through the same table, so names that matched
    // before still match afterwards. Two entries that fold to one name remain two entries.
    battle.host = names.foldLogName(battle.host);
    for (auto& player : battle.players) {
        player.name = names.foldLogName(player.name);
    }
    // Pointers are listed so that the loop changes the battle's own lists and not copies.
    for (auto* list : {&battle.attackers, &battle.defenders}) {
        for (auto& name : *list) {
            name = names.foldLogName(name);
        }
    }
}

} // namespace ladder
