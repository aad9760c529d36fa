#include "WineRegistry.h"

#include "Utf16.h"

#include <fstream>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// White space as Wine's reader sees it (the C locale's isspace).
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

void SkipSpaces(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsSpace(line[pos])) {
        ++pos;
    }
}

// Decodes the escaped text that starts at `pos` and ends at the first
// unescaped `endChar`, and moves `pos` past that character. Bytes outside
// escapes are read as UTF-8 (Wine writes only ASCII, but a file edited by
// hand may hold more). Empty when `endChar` never comes.
std::optional<std::u16string> ParseEscaped(std::string_view line, std::size_t& pos, char endChar) {
    std::u16string out;
    std::string plain; // bytes outside escapes, not yet decoded
    const auto flush = [&] {
        out += Utf8ToUtf16(plain);
        plain.clear();
    };
    while (pos < line.size() && line[pos] != endChar) {
        if (line[pos] != '\\') {
            plain += line[pos++];
            continue;
        }
        flush();
        ++pos;
        if (pos >= line.size()) {
            return std::nullopt;
        }
        const char c = line[pos++];
        switch (c) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'e':
            out += char16_t{0x1B};
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        case 'x': {
            // One to four hex digits make one UTF-16 code unit.
            if (pos >= line.size() || HexValue(line[pos]) < 0) {
                out += u'x';
                break;
            }
            unsigned unit = 0;
            for (int digits = 0; digits < 4 && pos < line.size() && HexValue(line[pos]) >= 0;
                 ++digits) {
                unit = unit * 16 + static_cast<unsigned>(HexValue(line[pos++]));
            }
            out += static_cast<char16_t>(unit);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // One to three octal digits.
                unsigned unit = static_cast<unsigned>(c - '0');
                for (int digits = 1;
                     digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
                     ++digits) {
                    unit = unit * 8 + static_cast<unsigned>(line[pos++] - '0');
                }
                out += static_cast<char16_t>(unit);
            } else {
                // "\\", "\"", "\[" and "\]" stand for the character itself.
                plain += c;
            }
            break;
        }
    }
    if (pos >= line.size()) {
        return std::nullopt;
    }
    flush();
    ++pos;
    return out;
}

// Reads comma-separated hex bytes from `pos`, following continuation lines
// (a line that ends in "\") through `in`. Empty when malformed.
std::optional<std::string> ParseHex(std::istream& in, std::string line, std::size_t pos) {
    std::string bytes;
    for (;;) {
        while (pos + 1 < line.size() && HexValue(line[pos]) >= 0 && HexValue(line[pos + 1]) >= 0) {
            bytes += static_cast<char>(HexValue(line[pos]) * 16 + HexValue(line[pos + 1]));
            pos += 2;
            if (pos < line.size() && line[pos] == ',') {
                ++pos;
            }
        }
        SkipSpaces(line, pos);
        if (pos >= line.size()) {
            return bytes;
        }
        if (line[pos] != '\\' || !ReadLine(in, line)) {
            return std::nullopt;
        }
        pos = 0;
        SkipSpaces(line, pos);
    }
}

std::u16string Utf16LittleEndian(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    // The hex form holds the terminating zero that the quoted form leaves out.
    if (!out.empty() && out.back() == u'\0') {
        out.pop_back();
    }
    return out;
}

bool StartsWith(std::string_view text, std::size_t pos, std::string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

// The string data of the value whose data begins at `pos` of `line`; empty
// when the value is not a string or is malformed.
std::optional<std::u16string> ParseStringData(std::istream& in, const std::string& line,
                                              std::size_t pos) {
    for (const std::string_view tag : {"\"", "str:\"", "str(2):\"", "str(7):\""}) {
        if (StartsWith(line, pos, tag)) {
            pos += tag.size();
            return ParseEscaped(line, pos, '"');
        }
    }
    for (const std::string_view tag : {"hex(1):", "hex(2):", "hex(7):"}) {
        if (StartsWith(line, pos, tag)) {
            const auto bytes = ParseHex(in, line, pos + tag.size());
            if (!bytes) {
                return std::nullopt;
            }
            return Utf16LittleEndian(*bytes);
        }
    }
    return std::nullopt;
}

} // namespace

WineRegistry::WineRegistry(std::string systemRegFile) : file_(std::move(systemRegFile)) {}

WineRegistry WineRegistry::ForPrefix(const WinePrefix& prefix) {
    return WineRegistry(prefix.SystemRegistryFile());
}

std::optional<std::u16string>
WineRegistry::ReadLocalMachineString(std::string_view keyPath, std::string_view valueName) const {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return ReadString(in, keyPath, valueName);
}

std::optional<std::u16string> WineRegistry::ReadString(std::istream& in, std::string_view keyPath,
                                                       std::string_view valueName) {
    std::string line;
    if (!ReadLine(in, line) || line != kHeader) {
        return std::nullopt;
    }
    const std::u16string wantedKey = Utf8ToUtf16(keyPath);
    const std::u16string wantedValue = Utf8ToUtf16(valueName);
    std::optional<std::u16string> result;
    bool inWantedKey = false;
    while (ReadLine(in, line)) {
        std::size_t pos = 0;
        SkipSpaces(line, pos);
        if (pos >= line.size()) {
            continue;
        }
        if (line[pos] == '[') {
            ++pos;
            const auto key = ParseEscaped(line, pos, ']');
            inWantedKey = key && EqualIgnoringCase(*key, wantedKey);
            continue;
        }
        if (!inWantedKey || (line[pos] != '"' && line[pos] != '@')) {
            continue;
        }
        std::u16string name;
        if (line[pos] == '@') {
            ++pos;
        } else {
            ++pos;
            auto parsed = ParseEscaped(line, pos, '"');
            if (!parsed) {
                continue;
            }
            name = std::move(*parsed);
        }
        if (!EqualIgnoringCase(name, wantedValue)) {
            continue;
        }
        SkipSpaces(line, pos);
        if (pos >= line.size() || line[pos] != '=') {
            continue;
        }
        ++pos;
        SkipSpaces(line, pos);
        result = ParseStringData(in, line, pos);
    }
    return result;
}

} // namespace platform
