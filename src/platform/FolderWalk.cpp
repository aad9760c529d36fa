#include "FolderWalk.h"

#include "FileSystem.h"
#include "FolderNames.h"
#include "Processors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#ifdef _WIN32
#include "WindowsFiles.h"

#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

bool Cancelled(const WalkOptions& options) {
    return options.cancelled != nullptr && options.cancelled->load(std::memory_order_relaxed);
}

// A subfolder to go into, and whether its entry is a link.
struct Subfolder {
    std::string name;
    bool link = false;
};

// Takes a log's name into `folder`, handing a piece over to `onPiece`
// once it holds as many as asked.
void AddLog(WalkedFolder& folder, const char* name, const WalkOptions& options,
            const std::function<void(WalkedFolder&&)>& onPiece) {
    if (!options.packed) {
        folder.logs.emplace_back(name);
        return;
    }
    folder.names += name;
    folder.names += '\0';
    if (++folder.count >= options.piece && options.piece > 0) {
        WalkedFolder piece;
        piece.path = folder.path;
        piece.depth = folder.depth;
        piece.more = true;
        std::swap(piece.names, folder.names);
        std::swap(piece.count, folder.count);
        onPiece(std::move(piece));
    }
}

void SortLogs(WalkedFolder& folder, LogOrder order) {
    if (!folder.names.empty() || folder.logs.empty()) {
        return; // packed: the caller's to sort
    }
    if (order == LogOrder::FileList) {
        detail::SortInFileListOrder(folder.logs);
    } else {
        detail::Reorder(folder.logs, detail::PlacesInByteOrder(folder.logs));
    }
}

void SortSubfolders(std::vector<Subfolder>& folders) {
    std::sort(folders.begin(), folders.end(),
              [](const Subfolder& a, const Subfolder& b) { return a.name < b.name; });
}

// Looks at each log of `folder` with `stamp(name)`, on the pool when there
// are enough of them to be worth it.
template <class Stamp>
void StampLogs(WalkedFolder& folder, const WalkOptions& options, Stamp stamp) {
    if (!options.stamps || options.packed) {
        return;
    }
    folder.stamps.assign(folder.logs.size(), std::nullopt);
    const auto one = [&](std::size_t i) { folder.stamps[i] = stamp(folder.logs[i]); };
    constexpr std::size_t kLogsPerThread = 64;
    if (options.pool != nullptr && folder.logs.size() >= 2 * kLogsPerThread) {
        options.pool->run(folder.logs.size(), one, kLogsPerThread);
    } else {
        for (std::size_t i = 0; i < folder.logs.size(); ++i) {
            one(i);
        }
    }
}

#ifdef _WIN32

struct Identity {
    DWORD volume = 0;
    std::uint64_t file = 0;
    auto operator<=>(const Identity&) const = default;
};

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

// The folder at `path` held open for questions: what it is and where it
// lies; invalid when it cannot be opened.
windows::Handle OpenFolderHandle(const std::wstring& path) {
    return windows::Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, windows::kShareAll,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
}

bool IdentityOf(const windows::Handle& folder, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), &info)) {
        return false;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

// The path the folder open as `folder` truly has, links resolved; empty
// when it cannot be told.
std::wstring FinalPathOf(const windows::Handle& folder) {
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(folder.get(), final.data(),
                                                         static_cast<DWORD>(final.size()), 0);
        if (length == 0) {
            return {};
        }
        if (length < final.size()) {
            final.resize(length);
            while (!final.empty() && final.back() == L'\\') {
                final.pop_back();
            }
            return final;
        }
        final.resize(length + 1);
    }
}

// True when `inner` is `outer` or lies below it (paths compared without
// regard to case, as the file system does).
bool LiesWithin(const std::wstring& inner, const std::wstring& outer) {
    if (outer.empty() || inner.size() < outer.size()) {
        return false;
    }
    if (::CompareStringOrdinal(inner.data(), static_cast<int>(outer.size()), outer.data(),
                               static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return inner.size() == outer.size() || inner[outer.size()] == L'\\';
}

// Reads the folder at `path`: its logs, stamped when asked, and its
// subfolders. The error of a failure, else none.
std::error_code ReadOne(const std::string& path, const WalkOptions& options, WalkedFolder& folder,
                        std::vector<Subfolder>& subfolders,
                        const std::function<void(WalkedFolder&&)>& onPiece) {
    std::wstring pattern = windows::ExtendedPath(path);
    if (pattern.back() != L'\\') {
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
        if (error != ERROR_FILE_NOT_FOUND) { // an empty drive has not even "." and ".."
            return {static_cast<int>(error), std::system_category()};
        }
    } else {
        const std::unique_ptr<void, FindCloser> find(first);
        do {
            const DWORD attributes = found.dwFileAttributes;
            if (found.cFileName[0] == L'.' || (attributes & windows::kHiddenAttributes) != 0) {
                continue;
            }
            bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (link) {
                // A link counts for what it leads to; a broken one is neither.
                const DWORD target = ::GetFileAttributesW((prefix + found.cFileName).c_str());
                if (target == INVALID_FILE_ATTRIBUTES) {
                    continue;
                }
                isFolder = (target & FILE_ATTRIBUTE_DIRECTORY) != 0;
            }
            std::string name = Narrow(found.cFileName);
            if (isFolder) {
                subfolders.push_back({std::move(name), link});
            } else if (detail::IsLogName(name)) {
                AddLog(folder, name.c_str(), options, onPiece);
            }
        } while (::FindNextFileW(find.get(), &found));
        if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
            return {static_cast<int>(error), std::system_category()};
        }
    }
    SortLogs(folder, options.order);
    SortSubfolders(subfolders);
    StampLogs(folder, options,
              [&](const std::string& name) { return RegularFileStamp(JoinPath(path, name)); });
    return {};
}

// On Windows a path reaches 32,767 characters at most, so the walk goes by
// paths, each folder read by its whole path.
bool Walk(const std::string& top, const WalkOptions& options, std::set<Identity>& seenSet,
          const std::function<void(WalkedFolder&&)>& onFolder,
          const std::function<void(const WalkProblem&)>& onProblem) {
    if (top.empty()) {
        throw std::system_error(ERROR_PATH_NOT_FOUND, std::system_category(),
                                "cannot read folder " + top);
    }
    struct Frame {
        std::string path;
        std::size_t depth = 0;
        std::vector<Subfolder> subfolders;
        std::size_t next = 0;
    };
    const windows::Handle root = OpenFolderHandle(windows::ExtendedPath(top));
    Identity rootIdentity;
    const bool known = IdentityOf(root, rootIdentity);
    const std::wstring rootPath = known ? FinalPathOf(root) : std::wstring();
    std::set<Identity>& seen = seenSet;
    if (known && !seen.insert(rootIdentity).second) {
        return true;
    }
    std::vector<Frame> stack(1);
    {
        WalkedFolder folder;
        folder.path = top;
        if (const std::error_code error =
                ReadOne(top, options, folder, stack[0].subfolders, onFolder)) {
            throw std::system_error(error, "cannot read folder " + top);
        }
        stack[0].path = top;
        onFolder(std::move(folder));
    }
    if (!options.recursive) {
        return true;
    }
    while (!stack.empty()) {
        if (Cancelled(options)) {
            return false;
        }
        Frame& parent = stack.back();
        if (parent.next == parent.subfolders.size()) {
            stack.pop_back();
            continue;
        }
        const Subfolder sub = std::move(parent.subfolders[parent.next++]);
        Frame child;
        child.path = JoinPath(parent.path, sub.name);
        child.depth = parent.depth + 1;
        const windows::Handle handle = OpenFolderHandle(windows::ExtendedPath(child.path));
        Identity identity;
        if (IdentityOf(handle, identity)) {
            if (!seen.insert(identity).second) {
                continue;
            }
            if (sub.link && !LiesWithin(FinalPathOf(handle), rootPath)) {
                seen.erase(identity);
                continue;
            }
        } else if (sub.link) {
            continue; // where it leads cannot be told
        }
        WalkedFolder folder;
        folder.path = child.path;
        folder.depth = child.depth;
        if (const std::error_code error =
                ReadOne(child.path, options, folder, child.subfolders, onFolder)) {
            if (!windows::IsMissingError(static_cast<DWORD>(error.value()))) {
                onProblem({child.path, error});
            }
            continue;
        }
        onFolder(std::move(folder));
        if (parent.next == parent.subfolders.size()) {
            stack.pop_back(); // done with: the child takes its place
        }
        stack.push_back(std::move(child));
    }
    return true;
}

#else

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const Identity&) const = default;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
#ifdef O_PATH
// Enough to go through a folder and ask what it is, without the right to read it.
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassFlags = kFolderFlags;
#endif

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool IdentityOf(int fd, Identity& identity) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    identity = {st.st_dev, st.st_ino};
    return true;
}

// True when the folder open as `fd` is the folder `root` or lies below it:
// its parents, one ".." at a time, reach `root` before the top of the tree.
bool LiesWithin(int fd, const Identity& root) {
    Descriptor held;
    int at = fd;
    Identity here;
    if (!IdentityOf(at, here)) {
        return false;
    }
    for (;;) {
        if (here == root) {
            return true;
        }
        Descriptor up(::openat(at, "..", kPassFlags));
        Identity above;
        if (!up.valid() || !IdentityOf(up.get(), above) || above == here) {
            return false; // the top, where ".." is the folder itself
        }
        held = std::move(up);
        at = held.get();
        here = above;
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Reads the folder open as `fd`: its logs, stamped when asked, and its
// subfolders. The error of a failure, else none.
std::error_code ReadOne(int fd, const WalkOptions& options, WalkedFolder& folder,
                        std::vector<Subfolder>& subfolders,
                        const std::function<void(WalkedFolder&&)>& onPiece) {
    // A descriptor of its own for the listing, so that `fd` stays for the
    // subfolders and the stamps.
    const int listing = ::openat(fd, ".", kFolderFlags);
    if (listing < 0) {
        return {errno, std::generic_category()};
    }
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir) {
        const int error = errno;
        ::close(listing);
        return {error, std::generic_category()};
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            // The end, or a failure part way that must not pass for the end.
            if (errno != 0) {
                return {errno, std::generic_category()};
            }
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.') {
            continue; // hidden, and "." and ".."
        }
        const bool maybeLog = detail::IsLogName(name);
        mode_t mode = 0;
        bool link = false;
        switch (entry->d_type) {
        case DT_REG:
            mode = S_IFREG;
            break;
        case DT_DIR:
            mode = S_IFDIR;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (entry->d_type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                link = S_ISLNK(st.st_mode);
            } else {
                link = true;
            }
            // A link counts for what it leads to; a broken one is neither.
            if (link && ::fstatat(fd, name, &st, 0) != 0) {
                continue;
            }
            mode = st.st_mode;
            break;
        }
        default:
            continue;
        }
        if (S_ISREG(mode)) {
            if (maybeLog) {
                AddLog(folder, name, options, onPiece);
            }
        } else if (S_ISDIR(mode)) {
            subfolders.push_back({name, link});
        }
    }
    SortLogs(folder, options.order);
    SortSubfolders(subfolders);
    StampLogs(folder, options,
              [fd](const std::string& name) { return RegularFileStampAt(fd, name); });
    return {};
}

// A folder of the walk with subfolders still to go into.
struct Frame {
    Descriptor fd; // closed while too many are open; opened again from `path`
    std::string path;
    std::size_t depth = 0;
    Identity identity;
    // The frame below is this folder's parent (not a grandparent that took
    // its place), so that ".." leads there unless a link led here.
    bool parentBelow = false;
    std::vector<Subfolder> subfolders;
    std::size_t next = 0;
};

// Folders held open at once on the way down; above, the oldest are closed
// and opened again when the walk comes back to them.
constexpr std::size_t kHeldOpen = 64;

class Walker {
public:
    Walker(const std::string& top, const WalkOptions& options, std::set<Identity>& seen,
           const std::function<void(WalkedFolder&&)>& onFolder,
           const std::function<void(const WalkProblem&)>& onProblem)
        : top_(top), options_(options), onFolder_(onFolder), onProblem_(onProblem), seen_(seen) {}

    bool run() {
        const auto fail = [&](int error) {
            throw std::system_error(error, std::generic_category(), "cannot read folder " + top_);
        };
        if (top_.empty()) {
            fail(ENOENT);
        }
        Frame root;
        root.fd.reset(::open(top_.c_str(), kFolderFlags));
        if (!root.fd.valid() || !IdentityOf(root.fd.get(), root.identity)) {
            fail(errno);
        }
        rootIdentity_ = root.identity;
        if (!seen_.insert(root.identity).second) {
            return true; // walked already
        }
        root.path = top_;
        WalkedFolder folder;
        folder.path = top_;
        if (const std::error_code error =
                ReadOne(root.fd.get(), options_, folder, root.subfolders, onFolder_)) {
            throw std::system_error(error, "cannot read folder " + top_);
        }
        onFolder_(std::move(folder));
        if (!options_.recursive) {
            return true;
        }
        stack_.push_back(std::move(root));
        while (!stack_.empty()) {
            if (Cancelled(options_)) {
                return false;
            }
            step();
        }
        return true;
    }

private:
    void step() {
        Frame& parent = stack_.back();
        if (parent.next == parent.subfolders.size()) {
            pop();
            return;
        }
        if (!parent.fd.valid() && !reopen(stack_.size() - 1)) {
            // Gone or moved since it was read: what is left of it is not reached.
            stack_.pop_back();
            return;
        }
        const Subfolder sub = std::move(parent.subfolders[parent.next++]);
        Frame child;
        child.path = JoinPath(parent.path, sub.name);
        child.depth = parent.depth + 1;
        child.parentBelow = true;
        child.fd.reset(::openat(parent.fd.get(), sub.name.c_str(), kFolderFlags));
        if (!child.fd.valid()) {
            problem(child.path, errno);
            return;
        }
        if (!IdentityOf(child.fd.get(), child.identity)) {
            problem(child.path, errno);
            return;
        }
        if (seen_.count(child.identity) != 0 ||
            (sub.link && !LiesWithin(child.fd.get(), rootIdentity_))) {
            return;
        }
        seen_.insert(child.identity);
        WalkedFolder folder;
        folder.path = child.path;
        folder.depth = child.depth;
        if (const std::error_code error =
                ReadOne(child.fd.get(), options_, folder, child.subfolders, onFolder_)) {
            problem(child.path, error.value());
            return;
        }
        onFolder_(std::move(folder));
        if (parent.next == parent.subfolders.size()) {
            // Done with: the child takes its place, so that a chain of
            // folders holds one open at a time.
            child.parentBelow = false;
            stack_.pop_back();
            closed_ = std::min(closed_, stack_.size());
        }
        stack_.push_back(std::move(child));
        // Too many held open: the oldest let go.
        while (stack_.size() - closed_ > kHeldOpen) {
            stack_[closed_++].fd.reset();
        }
    }

    // Leaves the top frame, opening the one below again through ".." while
    // it still can, should that one have been let go.
    void pop() {
        const std::size_t below = stack_.size() - 1;
        if (below > 0 && below - 1 < closed_ && stack_[below].parentBelow &&
            stack_[below].fd.valid()) {
            Frame& parent = stack_[below - 1];
            Descriptor up(::openat(stack_[below].fd.get(), "..", kFolderFlags));
            Identity identity;
            if (up.valid() && IdentityOf(up.get(), identity) && identity == parent.identity) {
                parent.fd = std::move(up);
                closed_ = below - 1;
            }
        }
        stack_.pop_back();
        closed_ = std::min(closed_, stack_.size());
    }

    // Opens frame `at` (the top) again, name by name down from the nearest
    // frame still open or from the folder given; true when it is the same
    // folder as before.
    bool reopen(std::size_t at) {
        std::size_t from = at;
        while (from > 0 && !stack_[from - 1].fd.valid()) {
            --from;
        }
        Descriptor fd;
        std::string_view rest;
        if (from == 0) {
            fd.reset(::open(top_.c_str(), kFolderFlags));
            rest = std::string_view(stack_[at].path).substr(top_.size());
        } else {
            fd.reset(::openat(stack_[from - 1].fd.get(), ".", kFolderFlags));
            rest = std::string_view(stack_[at].path).substr(stack_[from - 1].path.size());
        }
        while (fd.valid() && !rest.empty()) {
            const std::size_t start = rest.find_first_not_of('/');
            if (start == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(start);
            const std::size_t end = std::min(rest.find('/'), rest.size());
            const std::string name(rest.substr(0, end));
            rest.remove_prefix(end);
            fd.reset(::openat(fd.get(), name.c_str(), kFolderFlags));
        }
        Identity identity;
        if (!fd.valid() || !IdentityOf(fd.get(), identity) || identity != stack_[at].identity) {
            return false;
        }
        stack_[at].fd = std::move(fd);
        closed_ = at;
        return true;
    }

    void problem(const std::string& path, int error) {
        // Gone, or no longer a folder, since its parent was read.
        if (error != ENOENT && error != ENOTDIR) {
            onProblem_({path, std::error_code(error, std::generic_category())});
        }
    }

    const std::string& top_;
    const WalkOptions& options_;
    const std::function<void(WalkedFolder&&)>& onFolder_;
    const std::function<void(const WalkProblem&)>& onProblem_;
    Identity rootIdentity_;
    std::set<Identity>& seen_;
    std::vector<Frame> stack_;
    std::size_t closed_ = 0; // the frames below this one are let go
};

bool Walk(const std::string& top, const WalkOptions& options, std::set<Identity>& seen,
          const std::function<void(WalkedFolder&&)>& onFolder,
          const std::function<void(const WalkProblem&)>& onProblem) {
    return Walker(top, options, seen, onFolder, onProblem).run();
}

#endif

} // namespace

struct SeenFolders::Set {
    std::set<Identity> identities;
};

SeenFolders::SeenFolders() : set_(std::make_unique<Set>()) {}

SeenFolders::~SeenFolders() = default;

bool WalkFolders(const std::string& folder, const WalkOptions& options,
                 const std::function<void(WalkedFolder&& folder)>& onFolder,
                 const std::function<void(const WalkProblem& problem)>& onProblem) {
    SeenFolders own;
    SeenFolders& seen = options.seen != nullptr ? *options.seen : own;
    return Walk(folder, options, seen.set().identities, onFolder, onProblem);
}

} // namespace platform
