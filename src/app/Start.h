// Where the viewer starts when its command line names a folder or a log, and
// how it says that it cannot.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace app {

// The folder to show and, when a log was named, the log to open (the
// program's path strings: absolute, in the system's separators).
struct StartPlace {
    std::string folder;
    std::string log;
};

// The place that `path` (as given on the command line) names: a folder, or
// a regular file and its folder. Nothing when it names neither, with `error`
// set to "no such folder or file: PATH".
std::optional<StartPlace> ResolveStartPath(const std::string& path, std::string& error);

// True when Qt's platform `platformName` shows windows to a user, so that a
// message box can be answered: not "offscreen" or "minimal".
bool PlatformShowsWindows(const QString& platformName);

// True when this system may have a screen to open a box on, told before Qt
// starts: not when QT_QPA_PLATFORM names a platform without one; else
// always on Windows, and with a display named elsewhere.
bool MayHaveScreen();

} // namespace app
