/*
 * Turns the parser's results into ParsedLog values and splits a folder's entries into logs and
 * subfolders. Both parsing functions move the record and the error out of the parser's result, so
 * a failed parse comes back as error text beside the record.
 */
#include "LogReading.h"

#include "logreading/ParseLog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace battles::detail {
namespace {

bool EndsWithLog(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    // Lowers only A to Z, so the locale has no say: "Fight.LOG" ends in ".log" here.
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return end == ".log";
}

} // namespace

ParsedLog ParseLog(const std::string& path) {
    logreading::ParseResult result = logreading::ParseLogFile(path);
    return ParsedLog{std::move(result.record), std::move(result.error)};
}

ParsedLog ParseLogText(std::string bytes) {
    logreading::ParseResult result = logreading::ParseLogBytes(std::move(bytes));
    return ParsedLog{std::move(result.record), std::move(result.error)};
}
FolderListing ListFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    FolderListing listing;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) {
        throw std::system_error(ec, folder);
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        // An entry whose type cannot be read answers false to both tests and is left out, without
        // ending the listing.
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            listing.folders.push_back(name);
        } else if (entry.is_regular_file(ignored) && EndsWithLog(name)) {
            listing.logs.push_back(name);
        }
    }
    // Directory iteration has no set order; this gives byte order, with "B.log" before "a.log".
    std::sort(listing.logs.begin(), listing.logs.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

} // namespace battles::detail
