/*
 * Reads and changes values directly in an INI file's bytes, with no table of lines. Lookups walk
 * the text line by line through LineAt: FindSection yields a header line, and FindKey goes on from
 * its end. Value strips what EncodeValue may have added, and SetValue builds the new bytes and
 * puts them in with Splice. A Line holds offsets into `text_`, so it is stale once Splice has run;
 * SetValue therefore splices once, as its last step.
 */
#include "ProfileFile.h"

#include "platform/RegularFile.h"

#include <utility>

namespace settings {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes outside A to Z stay as they are whatever the locale, so accented letters match only in the
// same case.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsQuoted(std::string_view text) {
    // The length test keeps a lone quote character from counting as both its opening and closing
    // quote.
    return text.size() >= 2 && text.front() == text.back() &&
           (text.front() == '"' || text.front() == '\'');
}

// The name of the section that `line` opens, when it opens one.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    // The last "]" closes the name and what follows it is ignored: "[ Main ] x" has it at 7, so
    // the six characters from 1 are trimmed to "Main".
    const std::size_t close = line.rfind(']');
    if (close == npos || close == 0) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;   // trimmed, as spelled
    std::string_view value; // trimmed, quotes still on
};

// The key and value that `line` sets, when it sets one. A line without "="
// is all key, with an empty value.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') {
        return std::nullopt;
    }
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const std::size_t equals = trimmed.find('=');
    if (equals == npos) {
        return KeyLine{trimmed, {}};
    }
    const std::string_view key = Trim(trimmed.substr(0, equals));
    if (key.empty()) {
        return std::nullopt;
    }
    return KeyLine{key, Trim(trimmed.substr(equals + 1))};
}

bool HoldsLineBreakOrZero(std::string_view text) {
    // The explicit length of 3 keeps the zero byte in the set; taken as a plain C string, the
    // literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != npos;
}

// The value as it must be written to read back as `value`.
std::string EncodeValue(std::string_view value) {
    // Reading trims blanks and takes off one matching pair of quotes, so such values get an extra
    // pair to lose. The value 'x' with its quotes is written as "'x'" and reads back with the
    // single ones still on.
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value))) {
        // Appended piece by piece: GCC 12's -O3 warns falsely (-Wrestrict) on "literal" + string.
        std::string quoted(1, '"');
        quoted += value;
        quoted += '"';
        return quoted;
    }
    return std::string(value);
}

} // namespace

ProfileFile::ProfileFile(std::string text) : text_(std::move(text)) {
    if (std::string_view(text_).starts_with(kUtf8Bom)) {
        // The mark stays in `text_`, so Save writes it back; only the scans start after it.
        bodyStart_ = kUtf8Bom.size();
    }
}

std::optional<ProfileFile> ProfileFile::Load(const std::string& path) {
    platform::FileContent content = platform::ReadRegularFile(path);
    switch (content.status) {
    case platform::ReadableFile::Status::Missing:
        return ProfileFile();
    case platform::ReadableFile::Status::Open:
        // Bytes read before an error are dropped, since saving them later would cut the file
        // short.
        if (content.readError) {
            return std::nullopt;
        }
        return ProfileFile(std::move(content.bytes));
    case platform::ReadableFile::Status::NotRegular:
    case platform::ReadableFile::Status::Failed:
        break;
    }
    return std::nullopt;
}

ProfileFile::Line ProfileFile::LineAt(std::size_t begin) const {
    const std::size_t stop = text_.find_first_of("\r\n", begin);
    if (stop == npos) {
        return {begin, text_.size(), text_.size()};
    }
    // For "a\r\nb" the line at 0 is {0, 1, 3}; with CR alone the end would be 2. The end lies past
    // `begin` for any `begin` inside the text, which is what makes the loops that step to
    // `line.end` finish.
    const bool crlf = text_[stop] == '\r' && stop + 1 < text_.size() && text_[stop + 1] == '\n';
    return {begin, stop, stop + (crlf ? 2 : 1)};
}

std::string_view ProfileFile::Content(const Line& line) const {
    return std::string_view(text_).substr(line.begin, line.contentEnd - line.begin);
}

std::optional<ProfileFile::Line> ProfileFile::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    for (std::size_t at = bodyStart_; at < text_.size();) {
        const Line line = LineAt(at);
        const auto name = SectionName(Content(line));
        if (name && EqualIgnoringCase(*name, wanted)) {
            return line;
        }
        at = line.end;
    }
    return std::nullopt;
}

std::optional<ProfileFile::Line> ProfileFile::FindKey(const Line& header,
                                                      std::string_view key) const {
    const std::string_view wanted = Trim(key);
    for (std::size_t at = header.end; at < text_.size();) {
        const Line line = LineAt(at);
        const std::string_view content = Content(line);
        // The search stops at the next header, so keys in a later section of the same name are not
        // found.
        if (SectionName(content)) {
            break;
        }
        const auto parsed = ParseKeyLine(content);
        if (parsed && EqualIgnoringCase(parsed->key, wanted)) {
            return line;
        }
        at = line.end;
    }
    return std::nullopt;
}

std::string_view ProfileFile::LineEnd() const {
    const std::size_t stop = text_.find_first_of("\r\n", bodyStart_);
    if (stop == npos) {
        return "\n";
    }
    // A line taken from the break itself has empty content, so its line end is exactly the file's
    // first one, CR LF included.
    const Line line = LineAt(stop);
    return std::string_view(text_).substr(line.contentEnd, line.end - line.contentEnd);
}

std::optional<std::string> ProfileFile::Value(std::string_view section,
                                              std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const auto at = FindKey(*header, key);
    if (!at) {
        return std::nullopt;
    }
    // Dereferenced without a check because FindKey returns only lines that ParseKeyLine accepts.
    std::string_view value = ParseKeyLine(Content(*at))->value;
    if (IsQuoted(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, value.find('\0')));
}

bool ProfileFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // All tests come before any change, so a refusal leaves the text untouched. They bar what
    // would read back differently: a key "a=b" would come back as key "a", and one starting with
    // ";" as a comment. The key's emptiness is tested before its first character is looked at.
    if (HoldsLineBreakOrZero(section) || HoldsLineBreakOrZero(key) || HoldsLineBreakOrZero(value) ||
        section.find(']') != npos || key.empty() || key.find('=') != npos || key.front() == ';' ||
        key.front() == '[') {
        return false;
    }
    const std::string end(LineEnd());
    const std::string encoded = EncodeValue(value);

    const auto header = FindSection(section);
    if (!header) {
        std::string added;
        // A file that is empty or only a byte-order mark counts as ending in a line break, so no
        // blank line is put first. Text "a=1" without one gets a line end before the new header.
        const char last = text_.size() > bodyStart_ ? text_.back() : '\n';
        if (last != '\n' && last != '\r') {
            added += end;
        }
        added += '[';
        added += section;
        added += ']';
        added += end;
        added += key;
        added += '=';
        added += encoded;
        added += end;
        Splice(text_.size(), 0, added);
        return true;
    }

    if (const auto at = FindKey(*header, key)) {
        const std::string_view content = Content(*at);
        // Always finds a character, since a line that names a key is not blank. Setting "new" on "
        // dir = old" gives "  dir=new": indent and spelling stay, blanks around "=" go. The line
        // end lies outside the replaced range.
        const std::size_t indent = content.find_first_not_of(" \t");
        const std::string line = std::string(content.substr(0, indent)) +
                                 std::string(ParseKeyLine(content)->key) + "=" + encoded;
        Splice(at->begin, at->contentEnd - at->begin, line);
        return true;
    }

    // After the section's last line that is not blank.
    Line last = *header;
    for (std::size_t pos = header->end; pos < text_.size();) {
        const Line line = LineAt(pos);
        const std::string_view content = Content(line);
        if (SectionName(content)) {
            break;
        }
        if (!Trim(content).empty()) {
            last = line;
        }
        pos = line.end;
    }
    std::string added;
    // Equal offsets mean the file stops here without a line end; without one added, the new key
    // would join this line.
    if (last.end == last.contentEnd) {
        added += end;
    }
    added += std::string(key) + "=" + encoded + end;
    Splice(last.end, 0, added);
    return true;
}

void ProfileFile::Splice(std::size_t pos, std::size_t removed, std::string_view added) {
    // Needs `pos + removed` to lie within the text. Replacing 5 bytes of 100 with 9 gives 104, and
    // if the capacity covers that, the edit is made in place.
    const std::size_t size = text_.size() - removed + added.size();
    if (size <= text_.capacity()) {
        text_.replace(pos, removed, added);
        return;
    }
    // Grown in place, the buffer would double while the old one is still
    // held: three times the file for a moment instead of two.
    std::string grown;
    grown.reserve(size);
    grown.append(text_, 0, pos);
    grown.append(added);
    grown.append(text_, pos + removed);
    text_ = std::move(grown);
}

bool ProfileFile::Save(const std::string& path) const {
    return platform::WriteRegularFile(path, text_);
}

} // namespace settings
