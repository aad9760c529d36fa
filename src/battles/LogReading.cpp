#include "LogReading.h"

#include "logreading/modFileExist.h"
#include "logreading/modLogFile.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace battles::detail {
namespace {

ParsedLog ReadOpenLog(const platform::MessageCapture& capture) {
    ParsedLog parsed;
    parsed.record = logreading::ReadBattleLog();
    if (!parsed.record.Valid) {
        parsed.error = capture.messages().empty() ? std::string(logreading::kInvalidLogMessage)
                                                  : capture.messages().front().text;
    }
    return parsed;
}

bool EndsWithLog(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return end == ".log";
}

} // namespace

ParsedLog ParseLog(const std::string& path) {
    // The open log and the message handler belong to the calling thread.
    const platform::MessageCapture capture;
    if (!logreading::OpenLogFile(path)) {
        ParsedLog parsed;
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        parsed.error = !std::filesystem::exists(status)          ? "no such file"
                       : !std::filesystem::is_regular_file(status) ? "not a regular file"
                                                                   : "cannot be opened";
        return parsed;
    }
    return ReadOpenLog(capture);
}

ParsedLog ParseLogText(std::string bytes) {
    const platform::MessageCapture capture;
    logreading::OpenLogBytes(std::move(bytes));
    return ReadOpenLog(capture);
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
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            listing.folders.push_back(name);
        } else if (entry.is_regular_file(ignored) && EndsWithLog(name)) {
            listing.logs.push_back(name);
        }
    }
    std::sort(listing.logs.begin(), listing.logs.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

} // namespace battles::detail
