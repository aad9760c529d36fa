/*
 * Builds a site in a working folder beside the target and swaps it in by rename, so a reader of
 * the target does not meet a half-written site. The constructor checks the target, clears
 * leftovers and makes the working folder; makeFolder and write fill it; finish checks the target
 * again and swaps. Until finish succeeds, the destructor deletes the working folder. The marker
 * file ties the steps together: it is what lets a later run replace a site or remove a leftover.
 */
#include "SiteFolder.h"

#include "platform/Paths.h"

#include <fstream>
#include <random>
#include <system_error>

namespace report {
namespace {

namespace fs = std::filesystem;

// Only the marker's presence as a regular file is ever tested, so this text can change without
// orphaning sites already written.
constexpr std::string_view kMarkerText = "A site written by battlelog report.\n";

std::string Text(const fs::path& path) {
    return platform::Utf8(path);
}

std::string Reason(const std::error_code& ec) {
    return ec.message();
}

// What stands at `target`: nothing, an empty folder, a site of ours, or
// something else (with why it is refused).
enum class Found { Nothing, EmptyFolder, OurSite, Other };

// Links are not followed: a symbolic link to a folder counts as Other. `why` is set only for
// Other.
Found Inspect(const fs::path& target, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    // Tested before `ec`, because a missing path may also set the error code, and that is the
    // ordinary case of a first run.
    if (status.type() == fs::file_type::not_found) {
        return Found::Nothing;
    }
    if (ec) {
        why = "cannot be looked at: " + Reason(ec);
        return Found::Other;
    }
    if (status.type() != fs::file_type::directory) {
        why = "is not a folder; not replaced";
        return Found::Other;
    }
    fs::directory_iterator entries(target, ec);
    if (ec) {
        why = "cannot be read: " + Reason(ec);
        return Found::Other;
    }
    if (entries == fs::directory_iterator()) {
        return Found::EmptyFolder;
    }
    // An error here needs no check of its own: the type is then not regular, and the folder is
    // refused.
    const fs::file_status marker = fs::symlink_status(target / kSiteMarker, ec);
    if (marker.type() == fs::file_type::regular) {
        return Found::OurSite;
    }
    why = "is a folder that battlelog report did not write (no " + std::string(kSiteMarker) +
          " in it) and is not empty; not replaced";
    return Found::Other;
}

// A name beside `target` for a folder of this run: ".NAME.KIND-XXXXXXXX".
fs::path Beside(const fs::path& target, std::string_view kind, std::uint32_t tag) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (int shift = 28; shift >= 0; shift -= 4) {
        suffix += kHex[(tag >> shift) & 0xF];
    }
    // Appended piece by piece: GCC 12's -O3 takes "." + std::string(...)
    // for an overlapping copy and warns.
    std::string tail = ".";
    tail += kind;
    tail += '-';
    tail += suffix;
    fs::path name(".");
    name += target.filename();
    name += tail;
    return target.parent_path() / name;
}

// Removes the new and old folders that a killed run left beside `target`:
// only folders whose names are ours and that hold our marker.
void RemoveLeftovers(const fs::path& target) {
    std::error_code ec;
    // A bare name such as "site" has an empty parent, which cannot be iterated, so the current
    // folder is named outright.
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string prefix = ".";
    prefix += Text(target.filename());
    prefix += '.';
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Text(it->path().filename());
        // Twelve is the kind with its dash (4) plus eight digits. For "site" the prefix ".site."
        // has 6 characters, so ".site.new-0000beef" matches with 18.
        if (name.size() != prefix.size() + 12 || !name.starts_with(prefix)) {
            continue;
        }
        const std::string_view kind = std::string_view(name).substr(prefix.size(), 4);
        if (kind != "new-" && kind != "old-") {
            continue;
        }
        // Kept apart from `ec`, which ends the loop when set: one folder that cannot be removed
        // must not stop the others from being cleared.
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory &&
            fs::symlink_status(it->path() / kSiteMarker, ignored).type() ==
                fs::file_type::regular) {
            fs::remove_all(it->path(), ignored);
        }
    }
}

} // namespace

fs::path NativePath(std::string_view path) {
    return platform::FsPath(path);
}

// The target is checked in full before anything is created or removed, so a refused target leaves
// the disk as it was.
SiteFolder::SiteFolder(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) {
        throw SiteError("the site's folder is empty", true);
    }
    // A target given as "site/" names the folder "site".
    std::string trimmed = folder_;
    // Stopping at one character keeps "/" from becoming empty; it then has no file name and is
    // refused below.
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
        trimmed.pop_back();
    }
    target_ = NativePath(trimmed);
    if (!target_.has_filename() || target_.filename() == "." || target_.filename() == "..") {
        throw SiteError(folder_ + ": name a folder of its own for the site", true);
    }
    std::string why;
    if (Inspect(target_, why) == Found::Other) {
        throw SiteError(folder_ + ": " + why, true);
    }
    std::error_code ec;
    if (const fs::path parent = target_.parent_path(); !parent.empty()) {
        // The error is not tested here: without the parent, create_directory below fails as well
        // and reports its own reason.
        fs::create_directories(parent, ec);
    }
    RemoveLeftovers(target_);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path fresh = Beside(target_, "new", random());
        // False without an error means a folder of that name exists, so another tag is tried; a
        // real error would only repeat, so it ends the loop. `fresh_` is set only for a folder
        // made here, so the destructor cannot delete someone else's.
        if (fs::create_directory(fresh, ec)) {
            fresh_ = fresh;
            break;
        }
        if (ec) {
            break;
        }
    }
    if (fresh_.empty()) {
        throw SiteError(folder_ + ": cannot make a folder beside it: " +
                            (ec ? Reason(ec) : std::string("names taken")),
                        false);
    }
    // The marker first, so that a run killed midway leaves a folder known
    // to be ours.
    write(kSiteMarker, kMarkerText);
}

SiteFolder::~SiteFolder() {
    if (!finished_ && !fresh_.empty()) {
        std::error_code ignored;
        fs::remove_all(fresh_, ignored);
    }
}

void SiteFolder::makeFolder(std::string_view relative) {
    std::error_code ec;
    // Makes one level only, so a parent must be made before its child. A folder that is already
    // there is not an error.
    fs::create_directory(fresh_ / NativePath(relative), ec);
    if (ec) {
        throw SiteError(folder_ + ": cannot make " + std::string(relative) + ": " + Reason(ec),
                        false);
    }
}

void SiteFolder::write(std::string_view relative, std::string_view content) {
    // Binary mode keeps line ends as given, so the file's size matches the count in `bytes_`. The
    // subfolder must exist already, since opening a file does not create it.
    std::ofstream out(fresh_ / NativePath(relative), std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closed before the check so that a failure while flushing the last bytes, as on a full
        // disk, is also reported.
        out.close();
    }
    if (!out) {
        throw SiteError(folder_ + ": cannot write " + std::string(relative), false);
    }
    // The marker counts too, and a file written twice counts twice.
    bytes_ += content.size();
}

void SiteFolder::finish() {
    std::string why;
    std::error_code ec;
    // Looked at again: something may have come to stand there meanwhile.
    const Found found = Inspect(target_, why);
    if (found == Found::Other) {
        throw SiteError(folder_ + ": " + why, true);
    }
    fs::path old;
    if (found == Found::EmptyFolder) {
        // Removes only an empty folder: if a file has appeared since the check, this fails and the
        // file survives.
        fs::remove(target_, ec);
    } else if (found == Found::OurSite) {
        std::random_device random;
        for (int attempt = 0; attempt < 16 && old.empty(); ++attempt) {
            const fs::path aside = Beside(target_, "old", random());
            // A free name is sought first; once one is found, the rename is tried just once,
            // whatever its outcome.
            if (fs::symlink_status(aside, ec).type() == fs::file_type::not_found) {
                fs::rename(target_, aside, ec);
                if (!ec) {
                    old = aside;
                }
                break;
            }
        }
        if (old.empty()) {
            throw SiteError(folder_ + ": cannot move the old site aside: " +
                                (ec ? Reason(ec) : std::string("names taken")),
                            false);
        }
    }
    // Only a failed removal of the empty folder gets here with an error, since a successful move
    // aside clears `ec`.
    if (ec) {
        throw SiteError(folder_ + ": cannot be replaced: " + Reason(ec), false);
    }
    fs::rename(fresh_, target_, ec);
    if (ec) {
        const std::string reason = Reason(ec);
        // Moves the old site back, with a separate error code so the reason reported is that of
        // the failed swap. `finished_` is still false, so the destructor clears the new folder.
        if (!old.empty()) {
            std::error_code ignored;
            fs::rename(old, target_, ignored);
        }
        throw SiteError(folder_ + ": cannot put the site in place: " + reason, false);
    }
    // Set before the old site is removed: the new one is in place by now, and trouble with the old
    // one does not make finish fail.
    finished_ = true;
    if (!old.empty()) {
        std::error_code ignored;
        fs::remove_all(old, ignored);
    }
}

} // namespace report
