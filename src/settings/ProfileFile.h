// One INI file (a "private profile") held as its lines, for reading a value
// and changing one without disturbing anything else.
//
// The format is read as Windows reads it: a line "[name]" opens a section,
// a line "key=value" inside a section gives a value. Section and key names
// compare case-insensitively (ASCII letters); spaces and tabs around names
// and values do not count; a value wrapped in matching double or single
// quotes loses them; the first matching section, and in it the first
// matching key, wins. Lines beginning with ";" are comments; lines that are
// neither section, value nor comment are kept as they are. Texts are 8-bit
// bytes, passed through unchanged; LF and CR LF line ends both read, and a
// UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class ProfileFile {
public:
    // The file whose whole content is `text`.
    explicit ProfileFile(std::string_view text = {});

    // Reads the file at `path`. A missing file reads as an empty one; empty
    // when the path exists but cannot be read as a file (a folder, no
    // permission, a read error), so that a write never replaces what it
    // could not see.
    static std::optional<ProfileFile> Load(const std::string& path);

    // The whole value of `key` in `section`, empty when the section or the
    // key is absent. A value holding a zero byte ends there.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`: changes that one line when the key
    // is there (keeping the key's spelling and indent), else adds the key
    // after the section's last line, else adds the section and the key at
    // the end of the file. New lines take the file's line-end style (that of
    // its first line end; LF for a file without one). A value with spaces or
    // tabs at either end, or wrapped in matching quotes, is written inside
    // double quotes so that it reads back the same. Returns false, changing
    // nothing, for what the format cannot hold: a line break or zero byte in
    // any text, an empty key or one holding "=" or starting with ";" or "[",
    // a section holding "]".
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The file's content, byte for byte as read but for the changes made.
    std::string Text() const;

    // Replaces the file at `path` (or, when `path` is a symbolic link, the
    // file it points to) with Text() atomically: writes a temporary file in
    // the same folder, flushes it to disk and renames it over the old one,
    // so that a crash or a full disk leaves either the old file or the new
    // one. A new file gets the permissions the umask allows, a replaced one
    // keeps its own. Returns false, leaving the old file as it was, on any
    // failure, including an existing file that is not writable.
    bool Save(const std::string& path) const;

private:
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\n", "\r\n", or "" for a last line without one
    };

    // Index of the first section line named `section`, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index of the first line in the section opened at `header` that sets
    // `key`, or npos.
    std::size_t FindKey(std::size_t header, std::string_view key) const;
    std::string LineEnd() const;

    std::string bom_;
    std::vector<Line> lines_;
};

} // namespace settings
