/*
 * Stages output under temporary names next to its destination and renames it into place on
 * publish, so abandoned work leaves the old files alone. StagedFiles handles a group: its
 * constructor clears old sets, makes a fresh subfolder and opens a stream per name, which callers
 * fill through file() before publish(). StagedFile handles one file and hands out a path instead
 * of a stream. In both, a published flag tells the destructor whether staged data is still to be
 * deleted.
 */
#include "StagedFiles.h"
#include "WideText.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <windows.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kSets = L".battlelog-export";

[[noreturn]] void Fail(const std::string& path, unsigned long error) {
    throw StagingError(path + ": cannot be written: " + ErrorText(error));
}

std::wstring RandomSuffix() {
    static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::wstring out;
    for (int i = 0; i < 12; ++i) {
        out += kDigits[random() % 36];
    }
    return out;
}

// Removes what is left of `set`; a file a living writer holds open cannot
// be deleted, and keeps its set.
void RemoveSet(const fs::path& set) {
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(set, ec)) {
        ::DeleteFileW(entry.path().c_str());
    }
    ::RemoveDirectoryW(set.c_str());
}

// A missing path gives INVALID_FILE_ATTRIBUTES and counts as free, as does an ordinary file, which
// publishing replaces. Folders and reparse points such as symbolic links count as taken.
bool TakenByOther(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

} // namespace

struct StagedFiles::Impl {
    std::string folderPath;
    fs::path folder;
    fs::path sets;
    fs::path set;
    std::vector<std::string> names;
    // Runs parallel to names: files[i] writes names[i]. An entry becomes null when its stream is
    // closed, so that no later pass closes it again.
    std::vector<std::FILE*> files;
    bool published = false;

    void checkNames() const {
        for (const std::string& name : names) {
            if (TakenByOther(folder / Widen(name))) {
                throw StagingError(folderPath + "\\" + name + ": exists and is not a regular file");
            }
        }
    }
    void closeFiles() {
        for (std::FILE*& file : files) {
            if (file != nullptr) {
                std::fclose(file);
                file = nullptr;
            }
        }
    }
};

StagedFiles::StagedFiles(const std::string& folder, const std::vector<std::string>& names)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.folderPath = folder;
    d.folder = fs::path(Widen(folder));
    d.sets = d.folder / kSets;
    d.names = names;
    d.checkNames();
    if (!::CreateDirectoryW(d.sets.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        Fail(folder + "\\.battlelog-export", ::GetLastError());
    }
    ::SetFileAttributesW(d.sets.c_str(), FILE_ATTRIBUTE_HIDDEN);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(d.sets, ec)) {
        if (entry.path().filename().wstring().starts_with(L"g-")) {
            RemoveSet(entry.path());
        }
    }
    for (;;) {
        // CreateDirectoryW fails on an existing name, so success means that this object made the
        // set. A collision draws another suffix; any other error ends the attempt.
        d.set = d.sets / (L"g-" + RandomSuffix());
        if (::CreateDirectoryW(d.set.c_str(), nullptr)) {
            break;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            Fail(Narrow(d.set.wstring()), ::GetLastError());
        }
    }
    for (const std::string& name : names) {
        const fs::path path = d.set / Widen(name);
        std::FILE* file = ::_wfopen(path.c_str(), L"wb");
        if (file == nullptr) {
            Fail(Narrow(path.wstring()), ::GetLastError());
        }
        d.files.push_back(file);
    }
}

StagedFiles::~StagedFiles() {
    Impl& d = *impl_;
    d.closeFiles();
    if (!d.published && !d.set.empty()) {
        RemoveSet(d.set);
        ::RemoveDirectoryW(d.sets.c_str());
    }
}

// Indexes follow the order of the constructor's names, and one past the end throws
// std::out_of_range. After publish() the entries are null.
std::FILE* StagedFiles::file(std::size_t index) const {
    return impl_->files.at(index);
}

void StagedFiles::publish() {
    Impl& d = *impl_;
    // Every stream is closed before the first move: Windows refuses to rename a file held open
    // this way, and a late write error must surface while the old files are untouched.
    for (std::size_t i = 0; i < d.files.size(); ++i) {
        std::FILE* file = d.files[i];
        // Cleared first, so that closeFiles() on the error path skips the stream fclose has
        // already ended.
        d.files[i] = nullptr;
        // The flush result is kept because fclose can succeed after a failed flush; either failure
        // stops the publishing.
        const bool flushed = std::fflush(file) == 0;
        if (std::fclose(file) != 0 || !flushed) {
            d.closeFiles();
            Fail(d.folderPath + "\\" + d.names[i], ::GetLastError());
        }
    }
    // Asked again because a folder or link may have appeared since the constructor looked.
    d.checkNames();
    // Windows makes links for administrators only: the files move one by one.
    for (const std::string& name : d.names) {
        const fs::path from = d.set / Widen(name);
        const fs::path to = d.folder / Widen(name);
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Fail(d.folderPath + "\\" + name, ::GetLastError());
        }
    }
    d.published = true;
    ::RemoveDirectoryW(d.set.c_str());
}

struct StagedFile::Impl {
    std::string target;
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool published = false;
};

StagedFile::StagedFile(const std::string& target) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.target = target;
    const fs::path wide(Widen(target));
    if (TakenByOther(wide)) {
        throw StagingError(target + ": exists and is not a regular file");
    }
    // A partial file that a living writer holds open cannot be deleted.
    const fs::path folder = wide.has_parent_path() ? wide.parent_path() : fs::path(L".");
    // Limits the sweep to leftovers of this target: for out.db, names that start with
    // out.db.partial-.
    const std::wstring prefix = wide.filename().wstring() + L".partial-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().wstring().starts_with(prefix)) {
            ::DeleteFileW(entry.path().c_str());
        }
    }
    for (;;) {
        const std::wstring path = wide.wstring() + L".partial-" + RandomSuffix();
        // The share mode leaves out deletion, so another StagedFile's sweep cannot delete the file
        // while this handle is open, yet callers can open path() for writing. CREATE_NEW fails on
        // an existing name, which leads to another draw.
        d.handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (d.handle != INVALID_HANDLE_VALUE) {
            d.path = Narrow(path);
            break;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            Fail(target, ::GetLastError());
        }
    }
}

StagedFile::~StagedFile() {
    Impl& d = *impl_;
    if (d.handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(d.handle);
    }
    if (!d.published && !d.path.empty()) {
        ::DeleteFileW(Widen(d.path).c_str());
    }
}

const std::string& StagedFile::path() const {
    return impl_->path;
}

void StagedFile::publish() {
    Impl& d = *impl_;
    // The file's own handle would keep it from being renamed.
    ::CloseHandle(d.handle);
    // Keeps the destructor from closing the handle a second time, also when the move below fails.
    d.handle = INVALID_HANDLE_VALUE;
    if (!::MoveFileExW(Widen(d.path).c_str(), Widen(d.target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(d.target, ::GetLastError());
    }
    d.published = true;
}

} // namespace platform
