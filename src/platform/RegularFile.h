// Reading and writing regular files only, without ever blocking on what
// stands at a path: a FIFO, a device or a socket is refused at once, and a
// symbolic link counts only when it leads to an existing regular file.
//
// These are the POSIX versions (open, fstat, rename, fsync); each operation
// is one function so that another system's version can stand beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// One regular file open for reading, closed when the object goes.
class ReadableFile {
public:
    enum class Status {
        Open,       // a regular file, ready to read
        Missing,    // nothing at the path (or a link to nothing, or a missing folder)
        NotRegular, // a folder, FIFO, device or socket
        Failed,     // there, but it cannot be opened (no permission, too long a name, ...)
    };

    // Opens `path` without blocking (a FIFO's open would wait for a writer)
    // and checks what was opened, so that nothing swapped in between a check
    // and the open can be read.
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    Status status() const { return status_; }
    bool isOpen() const { return status_ == Status::Open; }

    // The file's size when it was opened; it may have changed since.
    std::uint64_t sizeAtOpen() const { return size_; }

    // Reads up to `size` bytes into `buffer`: the number read, 0 at the end
    // of the file, -1 on a read error or when the file is not open.
    std::ptrdiff_t Read(char* buffer, std::size_t size);

private:
    int fd_ = -1;
    Status status_ = Status::Failed;
    std::uint64_t size_ = 0;
};

// The whole content of a regular file, and how its reading went.
struct FileContent {
    ReadableFile::Status status = ReadableFile::Status::Failed; // Open: `bytes` is all of it
    bool readError = false; // the file opened, but a read failed; `bytes` is then empty
    std::string bytes;
};

// Reads the regular file at `path` whole, holding it once in memory (the
// buffer is sized from the file, not grown by doubling).
FileContent ReadRegularFile(const std::string& path);

// Writes `content` as the whole file at `path`:
//  - a missing file is created with the permissions the umask allows, and
//    appears whole or not at all (a full disk leaves nothing behind);
//  - an existing regular file is replaced atomically through a temporary
//    file in its folder, flushed to disk and renamed over it, keeping its
//    permissions; when its folder may not be written (so no temporary file
//    or rename is possible there) but the file may, it is overwritten in
//    place instead, flushed to disk before returning;
//  - a symbolic link is followed only to an existing regular file, whose
//    content is replaced (the link stays); a link to nothing is left alone.
// Returns false, changing nothing, for anything else at the path (a folder,
// FIFO, device or socket, a dangling link), for a file that may not be
// written, and on any failure of the atomic replace.
bool WriteRegularFile(const std::string& path, std::string_view content);

// Makes the folder `path` and each missing folder above it, each open to
// its owner only (mode 0700). Stops at the first that cannot be made, and
// makes none for a path too long for the system to open. Memory and time
// grow with the path's length, not with its square.
void MakePrivateFolders(const std::string& path);

} // namespace platform
