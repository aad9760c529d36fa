#include "FolderEntries.h"

#include "FolderNames.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#ifdef _WIN32
#include "WideText.h"

#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>
#endif

namespace platform {
namespace {

enum class Kind { Other, File, Folder };

#ifdef _WIN32

[[noreturn]] void ThrowFolderError(DWORD error, const std::string& folder) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot read folder " + folder);
}

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

// One entry of a folder listing: its name (UTF-8) and what it is.
struct Entry {
    std::string name;
    Kind kind;
};

// Calls `visit(entry)` for each visible entry until it returns false:
// neither "." and ".." nor names beginning with ".", nor what Windows marks
// hidden or system.
template <typename Visit> void ForEachVisibleEntry(const std::string& folder, Visit&& visit) {
    if (folder.empty()) {
        ThrowFolderError(ERROR_PATH_NOT_FOUND, folder);
    }
    std::wstring pattern = Widen(folder);
    if (pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    const std::wstring prefix = pattern;
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE first =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return; // an empty drive has not even "." and ".."
        }
        ThrowFolderError(error, folder);
    }
    const std::unique_ptr<void, FindCloser> find(first);
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (found.cFileName[0] == L'.' ||
            (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
            continue;
        }
        Kind kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A link counts for what it leads to; a broken one is neither.
            const DWORD target = ::GetFileAttributesW((prefix + found.cFileName).c_str());
            kind = target == INVALID_FILE_ATTRIBUTES          ? Kind::Other
                   : (target & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder
                                                              : Kind::File;
        }
        if (!visit(Entry{Narrow(found.cFileName), kind})) {
            return;
        }
    } while (::FindNextFileW(find.get(), &found));
    // The end, or a failure part way that must not pass for the end.
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        ThrowFolderError(error, folder);
    }
}

#else

[[noreturn]] void ThrowFolderError(int error, const std::string& folder) {
    throw std::system_error(error, std::generic_category(), "cannot read folder " + folder);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using OpenDir = std::unique_ptr<DIR, DirCloser>;

OpenDir OpenForReading(const std::string& folder) {
    if (folder.empty()) {
        ThrowFolderError(ENOENT, folder);
    }
    // O_NONBLOCK: a FIFO named like a folder must not hold the open up;
    // O_DIRECTORY refuses it anyway.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ThrowFolderError(errno, folder);
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        ThrowFolderError(error, folder);
    }
    return OpenDir(dir);
}

// What the entry is, following a link; a broken link is neither.
Kind KindOf(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return Kind::File;
    case DT_DIR:
        return Kind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return Kind::Other;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, 0) != 0) {
        return Kind::Other;
    }
    if (S_ISREG(st.st_mode)) {
        return Kind::File;
    }
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

// Calls `visit(entry)` for each visible entry until it returns false.
template <typename Visit> void ForEachVisibleEntry(const std::string& folder, Visit&& visit) {
    const OpenDir dir = OpenForReading(folder);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            // The end, or a failure part way that must not pass for the end.
            if (errno != 0) {
                ThrowFolderError(errno, folder);
            }
            return;
        }
        if (entry->d_name[0] == '.') {
            continue; // hidden, and "." and ".."
        }
        if (!visit(dir.get(), *entry)) {
            return;
        }
    }
}

#endif

bool EndsWithLog(std::string_view name) {
    constexpr std::string_view kSuffix = ".log";
    if (name.size() < kSuffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

#ifdef _WIN32
// Windows' own lower-case mapping, as its file names compare.
char32_t LowerCase(char32_t c) {
    if (c >= 0x10000) {
        return c;
    }
    wchar_t text[2] = {static_cast<wchar_t>(c), L'\0'};
    ::CharLowerBuffW(text, 1);
    return text[0];
}
#else
// Unicode's lower-case mapping comes from the C library's UTF-8 locale,
// made once for the process and never the process's own locale.
char32_t LowerCase(char32_t c) {
    if (c < 0x80) {
        return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
    }
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8 != locale_t{} ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8))
                              : c;
}
#endif

// The next code point of `bytes` from `i`, advancing `i`; a byte that does
// not start a valid UTF-8 sequence is U+FFFD on its own.
char32_t NextCodePoint(std::string_view bytes, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    }
    if (length == 0 || i + length > bytes.size()) {
        ++i;
        return U'\uFFFD';
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += length;
    return c;
}

// Appends the key of LogNameLess for `name` to `key`: its lower-case form
// in UTF-16, each code unit as two bytes, high byte first, so that keys
// compare as plain bytes in the order their code units do.
void AppendFoldedKey(std::string_view name, std::string& key) {
    const auto unit = [&key](char32_t u) {
        key.push_back(static_cast<char>(u >> 8));
        key.push_back(static_cast<char>(u & 0xFF));
    };
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = LowerCase(NextCodePoint(name, i));
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
}

std::string FoldedKey(std::string_view name) {
    std::string key;
    AppendFoldedKey(name, key);
    return key;
}

// Sorts `names` in LogNameLess order, folding each name once. The keys lie
// back to back in one buffer and the sort moves small records, not strings.
void SortLogNames(std::vector<std::string>& names) {
    struct KeyedName {
        std::size_t offset;
        std::size_t length;
        std::size_t index;
    };
    std::string keys;
    std::vector<KeyedName> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t offset = keys.size();
        AppendFoldedKey(names[i], keys);
        entries.push_back({offset, keys.size() - offset, i});
    }
    const std::string_view all(keys);
    std::sort(entries.begin(), entries.end(), [&](const KeyedName& a, const KeyedName& b) {
        const int folded = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length));
        return folded != 0 ? folded < 0 : names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const KeyedName& e : entries) {
        sorted.push_back(std::move(names[e.index]));
    }
    names = std::move(sorted);
}

// The places of `names` in the order of their bytes. The first sixteen
// bytes of each name are compared as two numbers, which settles most pairs
// without a look at the strings, and the sort moves small records.
std::vector<std::size_t> ByteOrder(const std::vector<std::string>& names) {
    struct NameHead {
        std::uint64_t head[2];
        std::size_t index;
    };
    const auto bigEndian = [](const std::string& name, std::size_t from) {
        std::uint64_t key = 0;
        for (std::size_t i = from; i < from + 8; ++i) {
            key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
        }
        return key;
    };
    std::vector<NameHead> entries(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries[i] = {{bigEndian(names[i], 0), bigEndian(names[i], 8)}, i};
    }
    // Equal heads leave the rest (and a name that is shorter but padded
    // with zero bytes) to the strings themselves.
    std::sort(entries.begin(), entries.end(), [&](const NameHead& a, const NameHead& b) {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0];
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1];
        }
        return names[a.index] < names[b.index];
    });
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order[i] = entries[i].index;
    }
    return order;
}

using detail::Reorder;

// Reads `folder` once, calling onLog(name) for each log in the folder's own
// order, and returns the subfolders unsorted.
template <class OnLog>
std::vector<std::string> ReadEntries(const std::string& folder, OnLog onLog) {
    std::vector<std::string> folders;
#ifdef _WIN32
    ForEachVisibleEntry(folder, [&](const Entry& entry) {
        if (entry.kind == Kind::File && EndsWithLog(entry.name)) {
            onLog(std::string(entry.name));
        } else if (entry.kind == Kind::Folder) {
            folders.push_back(entry.name);
        }
        return true;
    });
#else
    ForEachVisibleEntry(folder, [&](DIR* dir, const dirent& entry) {
        const std::string_view name(entry.d_name);
        // Only a name that matches is worth looking up as a file.
        const bool maybeLog = EndsWithLog(name);
        if (!maybeLog && entry.d_type != DT_DIR && entry.d_type != DT_LNK &&
            entry.d_type != DT_UNKNOWN) {
            return true;
        }
        switch (KindOf(dir, entry)) {
        case Kind::File:
            if (maybeLog) {
                onLog(std::string(name));
            }
            break;
        case Kind::Folder:
            folders.emplace_back(name);
            break;
        case Kind::Other:
            break;
        }
        return true;
    });
#endif
    return folders;
}

} // namespace

namespace detail {

bool IsLogName(std::string_view name) {
    return EndsWithLog(name);
}

void SortInFileListOrder(std::vector<std::string>& names) {
    SortLogNames(names);
}

std::vector<std::size_t> PlacesInByteOrder(const std::vector<std::string>& names) {
    return ByteOrder(names);
}

} // namespace detail

FolderEntries ReadFolderEntries(const std::string& folder, LogOrder order) {
    FolderEntries entries;
    entries.folders =
        ReadEntries(folder, [&](std::string&& name) { entries.logs.push_back(std::move(name)); });
    if (order == LogOrder::FileList) {
        SortLogNames(entries.logs);
    } else {
        Reorder(entries.logs, ByteOrder(entries.logs));
    }
    std::sort(entries.folders.begin(), entries.folders.end());
    return entries;
}

std::vector<std::string> ReadSubfolders(const std::string& folder) {
    std::vector<std::string> folders;
#ifdef _WIN32
    ForEachVisibleEntry(folder, [&](const Entry& entry) {
        if (entry.kind == Kind::Folder) {
            folders.push_back(entry.name);
        }
        return true;
    });
#else
    ForEachVisibleEntry(folder, [&](DIR* dir, const dirent& entry) {
        if (entry.d_type != DT_REG && KindOf(dir, entry) == Kind::Folder) {
            folders.emplace_back(entry.d_name);
        }
        return true;
    });
#endif
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool HasSubfolders(const std::string& folder) {
    bool found = false;
#ifdef _WIN32
    ForEachVisibleEntry(folder, [&](const Entry& entry) {
        found = entry.kind == Kind::Folder;
        return !found;
    });
#else
    ForEachVisibleEntry(folder, [&](DIR* dir, const dirent& entry) {
        found = KindOf(dir, entry) == Kind::Folder;
        return !found;
    });
#endif
    return found;
}

void CheckFolderOpens(const std::string& folder) {
#ifdef _WIN32
    ForEachVisibleEntry(folder, [](const Entry&) { return false; });
#else
    OpenForReading(folder);
#endif
}

bool LogNameLess(std::string_view a, std::string_view b) {
    if (const int folded = FoldedKey(a).compare(FoldedKey(b)); folded != 0) {
        return folded < 0;
    }
    return a < b;
}

} // namespace platform
