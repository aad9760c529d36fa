// The folder a site is written into, put in place only when whole.
//
// The pages go into a new folder beside the target (".NAME.new-XXXXXXXX"),
// which replaces the target by renames once everything is written; the old
// site is then removed. A target that exists and holds anything but a site
// written here before (one with the marker file) is never touched.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace report {

// The name of the file that marks a folder as a site of ours.
inline constexpr std::string_view kSiteMarker = ".battlelog-report";

class SiteError : public std::runtime_error {
public:
    // `refused`: the target is not ours to replace (a usage error), rather
    // than a failure to write.
    SiteError(const std::string& what, bool refused)
        : std::runtime_error(what), refused_(refused) {}
    bool refused() const { return refused_; }

private:
    bool refused_;
};

// A path of this system for UTF-8 `path` (on Windows through UTF-16, so that
// every name round-trips).
std::filesystem::path NativePath(std::string_view path);

class SiteFolder {
public:
    // Checks the target `folder` (missing, an empty folder, or a site of
    // ours; refused otherwise) and makes the new folder beside it. Leftover
    // new and old folders of an earlier run that was killed are removed.
    // Throws SiteError.
    explicit SiteFolder(std::string folder);
    // Without finish(), removes everything written.
    ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // Makes the subfolder `relative` ("players"). Throws SiteError.
    void makeFolder(std::string_view relative);
    // Writes `content` as the file `relative` ("players/bob-....html").
    // Throws SiteError.
    void write(std::string_view relative, std::string_view content);
    // Puts the site in place of the target. Throws SiteError.
    void finish();

    // The bytes written so far.
    std::uint64_t bytesWritten() const { return bytes_; }

private:
    std::string folder_;
    std::filesystem::path target_;
    std::filesystem::path fresh_;
    std::uint64_t bytes_ = 0;
    bool finished_ = false;
};

} // namespace report
