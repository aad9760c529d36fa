/*
 * Reads regular files through C runtime descriptors and writes them through Win32 handles. Reading
 * classifies the path while opening it, then loops until a read returns 0. Writing fills a
 * temporary file in the target's own folder, flushes and closes it, and only then moves it over
 * the target, trying again while another program holds the old file.
 */
#include "RegularFile.h"
#include "WideText.h"
#include "WindowsFiles.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

using namespace windows;

ReadableFile::ReadableFile(const std::string& path) {
    PathKind kind = PathKind::Unknown;
    fd_ = OpenFileForReading(path, &kind);
    switch (kind) {
    case PathKind::RegularFile:
        break;
    case PathKind::Missing:
        status_ = Status::Missing;
        return;
    case PathKind::Folder:
    case PathKind::Other:
        status_ = Status::NotRegular;
        return;
    case PathKind::Unknown:
        status_ = Status::Failed;
        return;
    }
    // _filelengthi64 gives -1 on error, kept here as size 0; ReadRegularFile uses the size only to
    // reserve memory.
    const long long size = ::_filelengthi64(fd_);
    size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    status_ = Status::Open;
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}

std::ptrdiff_t ReadableFile::Read(char* buffer, std::size_t size) {
    if (fd_ < 0) {
        return -1;
    }
    // _read returns an int and refuses counts above INT_MAX, so one call asks for at most 1 GiB;
    // callers must expect short reads and loop.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30));
    return ::_read(fd_, buffer, chunk);
}

FileContent ReadRegularFile(const std::string& path) {
    FileContent content;
    ReadableFile file(path);
    content.status = file.status();
    if (!file.isOpen()) {
        return content;
    }
    content.bytes.reserve(static_cast<std::size_t>(file.sizeAtOpen()));
    char buffer[64 * 1024];
    for (;;) {
        const std::ptrdiff_t got = file.Read(buffer, sizeof buffer);
        if (got < 0) {
            content.readError = true;
            content.bytes.clear();
            return content;
        }
        if (got == 0) {
            return content;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteRegularFile(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    // Replacing a link itself would cut it; replace what it points to.
    const std::wstring target = FinalPath(Widen(path));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        const Handle file = OpenForQuery(target);
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ||
            !file.valid() || !IsRegularFile(file.get())) {
            return false;
        }
    }

    std::wstring folder = L".";
    if (const std::size_t slash = target.find_last_of(L"\\/"); slash != std::wstring::npos) {
        // The separator stays: "C:\a.txt" gives "C:\", while "C:" alone would mean the current
        // folder on that drive.
        folder = target.substr(0, slash + 1);
    }
    wchar_t temporaryName[MAX_PATH + 1] = {};
    // Passing 0 makes GetTempFileNameW pick a free name and create the file, which is why the open
    // below uses TRUNCATE_EXISTING.
    if (::GetTempFileNameW(folder.c_str(), L"blv", 0, temporaryName) == 0) {
        return false;
    }
    TemporaryFile temporary(temporaryName);
    {
        Handle file(::CreateFileW(temporary.path().c_str(), GENERIC_WRITE, 0, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || !WriteAll(file.get(), content) || !::FlushFileBuffers(file.get()) ||
            !file.Close()) {
            return false;
        }
    }

    // Another program (a virus scanner, an editor) may hold the old file for
    // a moment: try again for about a second.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The first attempt does not wait, so 20 attempts sleep 19 times 50 ms, 950 ms in all.
        if (attempt > 0) {
            ::Sleep(50);
        }
        if (exists && HeldByAnother(target)) {
            continue;
        }
        BOOL moved = FALSE;
        if (exists) {
            // Keeps the old file's attributes and permissions.
            moved = ::ReplaceFileW(target.c_str(), temporary.path().c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                   nullptr, nullptr);
        }
        // A missing target goes straight to the move. With no backup name, ReplaceFileW can report
        // the first code after the old file is already gone, so the move has to finish the job.
        if (!moved && (!exists || ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                       ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)) {
            moved = ::MoveFileExW(temporary.path().c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (moved) {
            temporary.Release();
            return true;
        }
        if (!IsBusyError(::GetLastError())) {
            return false;
        }
    }
    return false;
}

void MakePrivateFolders(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    const std::wstring wide = Widen(folder);
    // Each folder on the way down, past the drive ("C:\") or the share ("\\server\share\").
    std::size_t start = 0;
    if (wide.size() >= 2 && wide[1] == L':') {
        start = 2;
    } else if (wide.starts_with(L"\\\\") || wide.starts_with(L"//")) {
        // In "\\server\share\a" the search passes the separator at 8 and stops at 14, after the
        // share. "\\server\share" alone gives npos, and the loop makes nothing.
        start = wide.find_first_of(L"\\/", wide.find_first_of(L"\\/", 2) + 1);
    }
    // For "C:\a\b" start is 2 and the first cut is at 4, making "C:\a"; the next is npos, making
    // the whole path. A folder that exists only makes its call fail, which is ignored.
    for (std::size_t at = wide.find_first_of(L"\\/", start + 1); start != std::wstring::npos;
         at = wide.find_first_of(L"\\/", at + 1)) {
        ::CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
        if (at == std::wstring::npos) {
            break;
        }
    }
}

} // namespace platform
