// One read of a folder: the battle logs it holds and its subfolders, by the
// bytes of their names, as the file list and the folder tree show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FolderEntries {
    // The names of the regular files (links to regular files count) whose
    // names end in ".log" without regard to case and do not begin with "."
    // (hidden), in LogNameLess order (or byte order, when asked for).
    std::vector<std::string> logs;
    // The names of the subfolders (links to folders count) whose names do
    // not begin with ".", in byte order.
    std::vector<std::string> folders;
};

// How ReadFolderEntries orders the logs: as the file list shows them
// (LogNameLess), or by their bytes, which is much cheaper to work out.
enum class LogOrder { FileList, Bytes };

// Reads `folder` once: its directory entries with their types, looking a
// file up only where the entry's type is unknown or a link. Devices, FIFOs,
// sockets and broken links are neither logs nor folders. Throws
// std::system_error when the folder cannot be opened or read, also when the
// reading fails part way. The empty path is the failure of a missing folder.
FolderEntries ReadFolderEntries(const std::string& folder, LogOrder order = LogOrder::FileList);

// The `folders` of ReadFolderEntries alone, for a caller that has no use
// for the logs: they are neither kept nor sorted.
std::vector<std::string> ReadSubfolders(const std::string& folder);

// True when `folder` holds at least one subfolder that ReadFolderEntries
// would list; reads only as far as the first one. Throws std::system_error
// as ReadFolderEntries does.
bool HasSubfolders(const std::string& folder);

// Throws std::system_error when `folder` cannot be opened as a folder now;
// reads none of it.
void CheckFolderOpens(const std::string& folder);

// The order of the file list: names compared by their lower-case forms
// (Unicode letters included; bytes that are not UTF-8 count as U+FFFD),
// code unit by code unit in UTF-16 as the window's texts compare, and names
// equal that way by their bytes.
bool LogNameLess(std::string_view a, std::string_view b);

} // namespace platform
