// One INI file (a "private profile") held as its bytes, for reading a value
// and changing one without disturbing anything else.
//
// The format is read as Windows reads it: a line "[name]" opens a section,
// a line "key=value" inside a section gives a value. Section and key names
// compare case-insensitively (ASCII letters); spaces and tabs around names
// and values do not count; a value wrapped in matching double or single
// quotes loses them; the first matching section, and in it the first
// matching key, wins. A line with no "=" names a key whose value is empty.
// Lines beginning with ";" are comments; lines that are neither section,
// key nor comment are kept as they are. Texts are 8-bit bytes, passed
// through unchanged; LF, CR LF and CR alone all end a line, and a UTF-8
// byte-order mark at the start is skipped. The file is held once, as its
// bytes: memory and time grow with its size, however many lines it has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

class ProfileFile {
public:
    // The file whose whole content is `text`.
    explicit ProfileFile(std::string text = {});

    // Reads the file at `path`. A missing file reads as an empty one; empty
    // when the path exists but cannot be read as a regular file (a folder, a
    // FIFO or device, no permission, a read error), so that a write never
    // replaces what it could not see. Never blocks on what stands there.
    static std::optional<ProfileFile> Load(const std::string& path);

    // The whole value of `key` in `section`, empty when the section or the
    // key is absent; the empty text for a key line without "=". A value
    // holding a zero byte ends there.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`: changes that one line when the key
    // is there (keeping the key's spelling and indent), else adds the key
    // after the section's last line, else adds the section and the key at
    // the end of the file. New lines take the file's line-end style (that of
    // its first line end; LF for a file without one). A key line without "="
    // gets one. A value with spaces or
    // tabs at either end, or wrapped in matching quotes, is written inside
    // double quotes so that it reads back the same. Returns false, changing
    // nothing, for what the format cannot hold: a line break or zero byte in
    // any text, an empty key or one holding "=" or starting with ";" or "[",
    // a section holding "]".
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    // The file's content, byte for byte as read but for the changes made.
    const std::string& Text() const { return text_; }

    // Writes Text() as the file at `path` through platform::WriteRegularFile:
    // a new file appears whole or not at all, an existing one is replaced
    // atomically (or, in a folder that may not be written, overwritten in
    // place), a symbolic link is followed only to an existing regular file.
    // Returns false, leaving what is there as it was, on any failure,
    // including an existing file that may not be written and anything but a
    // regular file at the path.
    bool Save(const std::string& path) const;

private:
    // One line of text_: its content is [begin, contentEnd), its line end
    // [contentEnd, end) (empty for a last line without one).
    struct Line {
        std::size_t begin;
        std::size_t contentEnd;
        std::size_t end;
    };

    // The line that starts at `begin` (< text_.size()).
    Line LineAt(std::size_t begin) const;
    std::string_view Content(const Line& line) const;
    // The first line naming `section`.
    std::optional<Line> FindSection(std::string_view section) const;
    // The first line of the section opened by `header` that names `key`.
    std::optional<Line> FindKey(const Line& header, std::string_view key) const;
    std::string_view LineEnd() const;
    // Replaces `removed` bytes at `pos` of text_ with `added`.
    void Splice(std::size_t pos, std::size_t removed, std::string_view added);

    std::string text_;
    std::size_t bodyStart_ = 0; // past the byte-order mark, if any
};

} // namespace settings
