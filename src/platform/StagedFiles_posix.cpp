/*
 * Writes output under names of its own and puts it in place by renaming, either a set of files
 * behind one `current` link or a single file. A flock on an open descriptor marks a living writer,
 * since the system drops it when the process ends; what can be locked by someone else is therefore
 * abandoned and may be removed. For sets there are two locks: the one on the folder of sets is
 * held briefly while sets are cleaned, made or published, and a set's own lasts from staging
 * through publishing.
 */
#include "StagedFiles.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kSets = ".battlelog-export";
constexpr const char* kCurrent = "current";
constexpr const char* kNewCurrent = "current.new";

std::string Message(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void Fail(const std::string& path, int error) {
    throw StagingError(path + ": cannot be written: " + Message(error));
}

// A file descriptor, closed (and so unlocked) when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

std::string RandomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string out;
    for (int i = 0; i < 12; ++i) {
        out += kDigits[random() % 36];
    }
    return out;
}

// Empty when the name is missing, is no link, or has a target that fills the buffer and may be cut
// short, so it then matches no expected target.
std::string ReadLink(int dir, const std::string& name) {
    char target[4096];
    const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
    return n > 0 && static_cast<std::size_t>(n) < sizeof target
               ? std::string(target, static_cast<std::size_t>(n))
               : std::string();
}

bool IsLink(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The entries of the folder open as `dir`, but for "." and "..".
std::vector<std::string> Entries(int dir) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given, so it gets a copy, and `dir` stays open
    // with its flock. The copy shares its read position with `dir`, hence the rewind: without it a
    // second listing would start at the end.
    const int copy = ::dup(dir);
    if (copy < 0) {
        return names;
    }
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

// Relative to the folder the link lies in: "a.csv" gives ".battlelog-export/current/a.csv". The
// exact text also marks a link as ours, so after a change to it checkNames would refuse the links
// made before.
std::string LinkTarget(const std::string& name) {
    return std::string(kSets) + "/" + kCurrent + "/" + name;
}

// The temporary name under which the link for `name` is made.
std::string NewLinkName(const std::string& name) {
    return "." + name + ".battlelog-new";
}

// Removes the set `name` of the folder of sets `sets`, when no living
// writer holds it: true when it is gone.
bool RemoveSetIfAbandoned(int sets, const std::string& name) {
    // LOCK_NB fails at once while a writer holds the set; once taken, the lock lasts until the
    // return. Entries are unlinked as files only, so a set with a folder inside stays and the
    // result is false.
    Fd set(::openat(sets, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!set.valid() || ::flock(set.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    for (const std::string& entry : Entries(set.get())) {
        ::unlinkat(set.get(), entry.c_str(), 0);
    }
    return ::unlinkat(sets, name.c_str(), AT_REMOVEDIR) == 0;
}

// A new set folder, locked; its name in `name`. Made under the lock of
// `sets`, so that no cleaner takes it for abandoned before it is locked.
Fd MakeSet(int sets, const std::string& setsPath, std::string& name) {
    for (;;) {
        name = "g-" + RandomSuffix();
        if (::mkdirat(sets, name.c_str(), 0777) == 0) {
            break;
        }
        if (errno != EEXIST) {
            Fail(setsPath + "/" + name, errno);
        }
    }
    Fd set(::openat(sets, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!set.valid() || ::flock(set.get(), LOCK_EX | LOCK_NB) != 0) {
        Fail(setsPath + "/" + name, errno);
    }
    return set;
}

// Holds the lock of the folder of sets for a block.
class SetsLock {
public:
    explicit SetsLock(int sets) : sets_(sets) {
        while (::flock(sets_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SetsLock() { ::flock(sets_, LOCK_UN); }
    SetsLock(const SetsLock&) = delete;
    SetsLock& operator=(const SetsLock&) = delete;

private:
    int sets_;
};

} // namespace

struct StagedFiles::Impl {
    std::string folderPath;
    std::string setsPath;
    std::vector<std::string> names;
    // Work after opening goes through these descriptors, not the paths, so it stays in the same
    // folders even if one is renamed meanwhile. The lock on `set` shows that this writer lives.
    Fd folder;
    Fd sets;
    Fd set;
    std::string setName;
    std::vector<std::FILE*> files;
    bool published = false;

    std::string pathOf(const std::string& name) const { return folderPath + "/" + name; }

    // Each name free, a regular file, or a link of ours.
    void checkNames() const {
        for (const std::string& name : names) {
            struct stat st {};
            if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISREG(st.st_mode) &&
                !(S_ISLNK(st.st_mode) && ReadLink(folder.get(), name) == LinkTarget(name))) {
                throw StagingError(pathOf(name) + ": exists and is not a regular file");
            }
        }
    }

    // Under the lock: the sets no writer holds, but the current one, and
    // the temporary links of writers that died while putting theirs in place.
    void removeAbandoned() {
        // `current` holds a bare set name, so it compares directly with the entries. The temporary
        // links can go without a check for a living owner, because a publisher would need the lock
        // held here.
        const std::string current = ReadLink(sets.get(), kCurrent);
        if (IsLink(sets.get(), kNewCurrent)) {
            ::unlinkat(sets.get(), kNewCurrent, 0);
        }
        for (const std::string& name : names) {
            if (IsLink(folder.get(), NewLinkName(name))) {
                ::unlinkat(folder.get(), NewLinkName(name).c_str(), 0);
            }
        }
        for (const std::string& entry : Entries(sets.get())) {
            if (entry.starts_with("g-") && entry != current && entry != setName) {
                RemoveSetIfAbandoned(sets.get(), entry);
            }
        }
    }

    // A link cannot be pointed elsewhere in place, so a new one is made aside and renamed over
    // `current`: a reader finds the old set or the new one, never a gap.
    void pointCurrentAt(const std::string& name) {
        ::unlinkat(sets.get(), kNewCurrent, 0);
        if (::symlinkat(name.c_str(), sets.get(), kNewCurrent) != 0 ||
            ::renameat(sets.get(), kNewCurrent, sets.get(), kCurrent) != 0) {
            Fail(setsPath + "/" + kCurrent, errno);
        }
        ::fsync(sets.get());
    }

    // Each name of `folder` a link of ours, through `current`, without
    // changing what a reader finds there: the regular files that stand at
    // the names now become a set of their own first. False when this file
    // system cannot hold the links.
    bool linkNames() {
        std::vector<std::string> plain;
        for (const std::string& name : names) {
            if (ReadLink(folder.get(), name) != LinkTarget(name)) {
                plain.push_back(name);
            }
        }
        if (plain.empty()) {
            return true;
        }
        std::string oldName;
        Fd old = MakeSet(sets.get(), setsPath, oldName);
        for (const std::string& name : plain) {
            struct stat st {};
            // A hard link puts the old file into the set while its name stays where readers look.
            // A missing name has nothing to keep and is passed over.
            if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::linkat(folder.get(), name.c_str(), old.get(), name.c_str(), 0) != 0) {
                // Unlocked first: a flock belongs to one opening of the folder, so
                // RemoveSetIfAbandoned, which opens it anew, would be refused by our own lock.
                old.reset();
                RemoveSetIfAbandoned(sets.get(), oldName);
                return false;
            }
        }
        // A link that cannot be made at all tells before anything moves.
        const std::string probe = NewLinkName(plain.front());
        ::unlinkat(folder.get(), probe.c_str(), 0);
        if (::symlinkat(LinkTarget(plain.front()).c_str(), folder.get(), probe.c_str()) != 0) {
            old.reset();
            RemoveSetIfAbandoned(sets.get(), oldName);
            return false;
        }
        ::unlinkat(folder.get(), probe.c_str(), 0);
        // `current` must lead to the old files before their names become links, or the first new
        // link would not reach the old content.
        pointCurrentAt(oldName);
        for (const std::string& name : plain) {
            const std::string temporary = NewLinkName(name);
            ::unlinkat(folder.get(), temporary.c_str(), 0);
            // symlinkat refuses a name that exists, so the link is made aside and renamed over the
            // regular file, whose content lives on through the hard link.
            if (::symlinkat(LinkTarget(name).c_str(), folder.get(), temporary.c_str()) != 0 ||
                ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
                Fail(pathOf(name), errno);
            }
        }
        ::fsync(folder.get());
        return true;
    }

    // Where links cannot be: each file moved to its name in turn.
    void moveEach() {
        for (const std::string& name : names) {
            if (::renameat(set.get(), name.c_str(), folder.get(), name.c_str()) != 0) {
                Fail(pathOf(name), errno);
            }
        }
        ::fsync(folder.get());
        ::unlinkat(sets.get(), setName.c_str(), AT_REMOVEDIR);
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
    d.setsPath = folder + "/" + kSets;
    d.names = names;
    d.folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.folder.valid()) {
        Fail(folder, errno);
    }
    // Checked before anything is made in the folder, and again in publish() under the lock, since
    // another program may take a name in between.
    d.checkNames();
    if (::mkdirat(d.folder.get(), kSets, 0777) != 0 && errno != EEXIST) {
        Fail(d.setsPath, errno);
    }
    d.sets.reset(::openat(d.folder.get(), kSets, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!d.sets.valid()) {
        if (errno == ENOTDIR || errno == ELOOP) {
            throw StagingError(d.setsPath + ": exists and is not a folder");
        }
        Fail(d.setsPath, errno);
    }
    {
        // Covers only the cleaning and the making of the set; from then on the set's own lock
        // guards it, so several writers can stage in one folder at once.
        SetsLock lock(d.sets.get());
        d.removeAbandoned();
        d.set = MakeSet(d.sets.get(), d.setsPath, d.setName);
    }
    for (const std::string& name : names) {
        const int fd =
            ::openat(d.set.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            Fail(d.setsPath + "/" + d.setName + "/" + name, error);
        }
        d.files.push_back(file);
    }
}

StagedFiles::~StagedFiles() {
    Impl& d = *impl_;
    d.closeFiles();
    // Runs while the set is still locked, as Impl's descriptors close only afterwards. Removing a
    // folder fails while anything is in it, so other writers' sets or a `current` link keep the
    // folder of sets in place.
    if (!d.published && d.set.valid()) {
        for (const std::string& name : d.names) {
            ::unlinkat(d.set.get(), name.c_str(), 0);
        }
        ::unlinkat(d.sets.get(), d.setName.c_str(), AT_REMOVEDIR);
        // The folder of sets too, when nothing else is left in it.
        ::unlinkat(d.folder.get(), kSets, AT_REMOVEDIR);
    }
}

std::FILE* StagedFiles::file(std::size_t index) const {
    return impl_->files.at(index);
}

void StagedFiles::publish() {
    Impl& d = *impl_;
    for (std::size_t i = 0; i < d.files.size(); ++i) {
        std::FILE* file = d.files[i];
        // Cleared first, so that closeFiles, here or in the destructor, cannot close the stream
        // again.
        d.files[i] = nullptr;
        const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        // fclose has to run even after a failed flush and may change errno, so the flush's error
        // is kept.
        const int error = errno;
        if (std::fclose(file) != 0 || !flushed) {
            d.closeFiles();
            Fail(d.pathOf(d.names[i]), flushed ? errno : error);
        }
    }
    ::fsync(d.set.get());
    // The files and the set folder are flushed before this point, so that `current` is not moved
    // to content still waiting to reach the disk. The lock keeps other publishers and cleaners out
    // until the return.
    SetsLock lock(d.sets.get());
    d.checkNames();
    if (d.linkNames()) {
        d.pointCurrentAt(d.setName);
    } else {
        d.moveEach();
    }
    d.published = true;
    // Where links are used, `current` alone keeps the set from here on: once a later writer points
    // it elsewhere, the set can be cleaned away even while this object lives. The call below does
    // that to the set just replaced.
    d.set.reset();
    d.removeAbandoned();
}

struct StagedFile::Impl {
    std::string target;
    std::string folderPath;
    std::string base;
    std::string name;
    std::string path;
    Fd folder;
    // Keeps the lock for the object's lifetime and gives publish() something to sync; a writer
    // using path() opens the file for itself.
    Fd file;
    bool published = false;
};

StagedFile::StagedFile(const std::string& target) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.target = target;
    const auto slash = target.rfind('/');
    // The slash stays, so "out/a.db" splits into "out/" and "a.db", and "/a.db" gives "/" rather
    // than an empty path.
    d.folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    d.base = slash == std::string::npos ? target : target.substr(slash + 1);
    d.folder.reset(::open(d.folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.folder.valid()) {
        Fail(target, errno);
    }
    struct stat st {};
    // A symbolic link is refused too, as AT_SYMLINK_NOFOLLOW looks at the link itself.
    if (::fstatat(d.folder.get(), d.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode)) {
        throw StagingError(target + ": exists and is not a regular file");
    }
    // What writers that died left: partial files that nobody holds locked.
    const std::string prefix = d.base + ".partial-";
    for (const std::string& entry : Entries(d.folder.get())) {
        if (!entry.starts_with(prefix)) {
            continue;
        }
        Fd other(::openat(d.folder.get(), entry.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        // The lock belongs to the opened file, not to the name: since the listing its writer may
        // have published it, or another cleaner removed it. Device and inode must match before the
        // name is unlinked.
        if (other.valid() && ::fstat(other.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(other.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(d.folder.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlinkat(d.folder.get(), entry.c_str(), 0);
        }
    }
    for (;;) {
        d.name = prefix + RandomSuffix();
        Fd made(::openat(d.folder.get(), d.name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            Fail(target, errno);
        }
        // Locked, and still the file at the name: a cleaner between the two
        // steps would have removed it.
        struct stat opened {};
        struct stat named {};
        if (::flock(made.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(made.get(), &opened) == 0 &&
            ::fstatat(d.folder.get(), d.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
            d.file = std::move(made);
            break;
        }
    }
    // Without a slash the folder is ".", and joining would give ".a.db.partial-" and so on,
    // another name; the bare one already works.
    d.path = slash == std::string::npos ? d.name : d.folderPath + d.name;
}

StagedFile::~StagedFile() {
    Impl& d = *impl_;
    if (!d.published && d.file.valid()) {
        ::unlinkat(d.folder.get(), d.name.c_str(), 0);
    }
}

const std::string& StagedFile::path() const {
    return impl_->path;
}

// fsync covers what was written through any descriptor of the file, but not what a writer still
// buffers itself, so the writer must flush or close before this call. The rename then replaces the
// target in one step.
void StagedFile::publish() {
    Impl& d = *impl_;
    ::fsync(d.file.get());
    if (::renameat(d.folder.get(), d.name.c_str(), d.folder.get(), d.base.c_str()) != 0) {
        Fail(d.target, errno);
    }
    d.published = true;
    ::fsync(d.folder.get());
}

} // namespace platform
