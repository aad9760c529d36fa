/*
 * Turns a command-line path into the folder and log to open, and tells from the platform's name or
 * the environment whether a message box can be seen.
 */
#include "Start.h"

#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace app {

std::optional<StartPlace> ResolveStartPath(const std::string& path, std::string& error) {
    const std::string absolute = platform::AbsolutePath(path);
    // Tests the path as given, because making an empty one absolute could yield a real folder.
    if (!path.empty() && platform::FolderExists(absolute)) {
        return StartPlace{absolute, {}};
    }
    if (!path.empty() && platform::RegularFileStamp(absolute)) {
        return StartPlace{platform::SplitPath(absolute).first, absolute};
    }
    error = "no such folder or file: " + path;
    return std::nullopt;
}

bool PlatformShowsWindows(const QString& platformName) {
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

bool MayHaveScreen() {
    // A platform named for Qt decides ("offscreen:fontengine=...": its name
    // before the colon).
    if (const auto named = platform::EnvironmentVariable("QT_QPA_PLATFORM");
        named && !named->empty()) {
        // Without a colon, find returns npos and substr keeps the whole name.
        return PlatformShowsWindows(QString::fromStdString(named->substr(0, named->find(':'))));
    }
#ifdef _WIN32
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable that is set but empty counts as no display.
        if (const auto value = platform::EnvironmentVariable(name); value && !value->empty()) {
            return true;
        }
    }
    return false;
#endif
}

} // namespace app
