// Files written away from their names and put in place only once complete,
// so that a reader never sees half an output, and what a killed writer left
// is cleared by the next one.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Why files could not be staged or put in place; the text names the path.
class StagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A set of files that appear in `folder` together or not at all. They are
// written into a folder of their own, `folder/.battlelog-export/g-XXXX`. On
// POSIX systems each name in `folder` is a symbolic link to
// `.battlelog-export/current/NAME`, and `current` links to the latest whole
// set: one rename of `current` puts every file of a new set in place at
// once. Regular files standing at the names (from another program, or an
// earlier version) are first moved into a set of their own, so that no
// reader sees a mix. Where links cannot be made (Windows, some file systems)
// the files are moved to their names one after another.
//
// The sets of writers that died (a set is locked while its writer lives) and
// the sets replaced are removed when the next set is staged or put in place.
class StagedFiles {
public:
    // Stages `names` in `folder`, which must exist. Throws StagingError, also
    // when a name is taken by anything but a regular file or a link of ours.
    StagedFiles(const std::string& folder, const std::vector<std::string>& names);
    // Without publish(), removes the staged files.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // The stream to write the file `index` (of `names`) to, buffered; it
    // stays open until publish().
    std::FILE* file(std::size_t index) const;

    // Flushes the files to disk and puts them in place. Throws StagingError.
    void publish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One file written under a name of its own beside `target`
// (`target.partial-XXXX`, locked while its writer lives) and renamed to
// `target` once complete. The partial files of writers that died are removed
// when the next is made.
class StagedFile {
public:
    // Creates the partial file, empty. Throws StagingError, also when
    // `target` is taken by anything but a regular file.
    explicit StagedFile(const std::string& target);
    // Without publish(), removes the partial file.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The partial file's path, for a writer that opens it itself.
    const std::string& path() const;

    // Renames the partial file to the target. Throws StagingError.
    void publish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
