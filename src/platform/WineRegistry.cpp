#include "WineRegistry.h"

#include "RegularFile.h"
#include "Utf16.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// A usable value is far shorter (the game's folder must fit 256 bytes, and
// each character takes at most six in the file), so that a longer line is
// skipped and only this much of it is ever held.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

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

// The lines of a hive, each cut to kMaxLineBytes, read in chunks through
// `read` (which answers like read(2): a count, 0 at the end, -1 on error).
class LineReader {
public:
    using ReadFunction = std::function<std::ptrdiff_t(char*, std::size_t)>;

    explicit LineReader(ReadFunction read)
        : read_(std::move(read)), chunk_(new char[kChunkBytes]) {}

    // The next line without its LF (nor a CR before it), its first
    // kMaxLineBytes bytes only when it is longer, and then `cut` is set.
    // False at the end of the data or on a read error.
    bool Next(std::string& line, bool& cut) {
        line.clear();
        cut = false;
        bool seen = false;
        for (;;) {
            if (pos_ == end_ && !Refill()) {
                return seen && !failed_;
            }
            seen = true;
            const char* start = chunk_.get() + pos_;
            const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
            const std::size_t length =
                newline != nullptr ? static_cast<std::size_t>(newline - start) : end_ - pos_;
            const std::size_t room = kMaxLineBytes - line.size();
            line.append(start, std::min(length, room));
            cut = cut || length > room;
            pos_ += length;
            if (newline != nullptr) {
                ++pos_;
                if (!cut && !line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return true;
            }
        }
    }

    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    bool Refill() {
        if (done_) {
            return false;
        }
        const std::ptrdiff_t got = read_(chunk_.get(), kChunkBytes);
        if (got <= 0) {
            done_ = true;
            failed_ = got < 0;
            return false;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }

    ReadFunction read_;
    std::unique_ptr<char[]> chunk_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

bool ReadLine(LineReader& in, std::string& line) {
    bool cut = false;
    // A cut line cannot be a hex continuation that means anything here.
    return in.Next(line, cut) && !cut;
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
// (a line that ends in "\") through `in`. Empty when malformed, and when
// the data runs past kMaxLineBytes bytes (its lines are read all the same).
std::optional<std::string> ParseHex(LineReader& in, std::string line, std::size_t pos) {
    std::string bytes;
    bool tooLong = false;
    for (;;) {
        while (pos + 1 < line.size() && HexValue(line[pos]) >= 0 && HexValue(line[pos + 1]) >= 0) {
            if (bytes.size() < kMaxLineBytes) {
                bytes += static_cast<char>(HexValue(line[pos]) * 16 + HexValue(line[pos + 1]));
            } else {
                tooLong = true;
            }
            pos += 2;
            if (pos < line.size() && line[pos] == ',') {
                ++pos;
            }
        }
        SkipSpaces(line, pos);
        if (pos >= line.size()) {
            if (tooLong) {
                return std::nullopt;
            }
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
std::optional<std::u16string> ParseStringData(LineReader& in, const std::string& line,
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

// The name of the value that `line` (from `pos`, at its '"' or '@') gives,
// and `pos` past it.
std::optional<std::u16string> ValueName(std::string_view line, std::size_t& pos) {
    if (line[pos] == '@') {
        ++pos;
        return std::u16string();
    }
    ++pos;
    return ParseEscaped(line, pos, '"');
}

// The query of WineRegistry over the lines of a hive.
std::optional<std::u16string> ReadHive(LineReader& in, std::string_view keyPath,
                                       std::string_view valueName) {
    std::string line;
    if (!ReadLine(in, line) || line != kHeader) {
        return std::nullopt;
    }
    const std::u16string wantedKey = Utf8ToUtf16(keyPath);
    const std::u16string wantedValue = Utf8ToUtf16(valueName);
    std::optional<std::u16string> result;
    bool inWantedKey = false;
    bool cut = false;
    while (in.Next(line, cut)) {
        std::size_t pos = 0;
        SkipSpaces(line, pos);
        if (pos >= line.size()) {
            continue;
        }
        if (line[pos] == '[') {
            ++pos;
            // A key whose name runs past the cut is no key this reader looks for.
            const auto key = cut ? std::nullopt : ParseEscaped(line, pos, ']');
            inWantedKey = key && EqualIgnoringCase(*key, wantedKey);
            continue;
        }
        if (!inWantedKey || (line[pos] != '"' && line[pos] != '@')) {
            continue;
        }
        const auto name = ValueName(line, pos);
        if (!name || !EqualIgnoringCase(*name, wantedValue)) {
            continue;
        }
        if (cut) {
            // The wanted value, too long to use: it replaces any before it.
            result.reset();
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
    if (in.failed()) {
        return std::nullopt;
    }
    return result;
}

} // namespace

WineRegistry::WineRegistry(std::string systemRegFile) : file_(std::move(systemRegFile)) {}

WineRegistry WineRegistry::ForPrefix(const WinePrefix& prefix) {
    return WineRegistry(prefix.SystemRegistryFile());
}

std::optional<std::u16string>
WineRegistry::ReadLocalMachineString(std::string_view keyPath, std::string_view valueName) const {
    ReadableFile file(file_);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    LineReader in([&file](char* buffer, std::size_t size) { return file.Read(buffer, size); });
    return ReadHive(in, keyPath, valueName);
}

std::optional<std::u16string> WineRegistry::ReadString(std::istream& in, std::string_view keyPath,
                                                       std::string_view valueName) {
    LineReader lines([&in](char* buffer, std::size_t size) -> std::ptrdiff_t {
        in.read(buffer, static_cast<std::streamsize>(size));
        if (in.bad()) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(in.gcount());
    });
    return ReadHive(lines, keyPath, valueName);
}

} // namespace platform
