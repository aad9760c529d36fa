// The folder the viewer shows at start, and saving it at exit.
#pragma once

#include <string>

namespace settings {

// The full path of the settings file "LogPath.INI". Set by FindLogFolder,
// read by SaveLogFolder.
const std::string& IniFilePath();

// The folder to show at start: the one saved in the settings file when it
// still exists, else the game's "logfiles" folder found through the game's
// registry entry, else the empty text after showing "Cannot find MTW folder".
std::string FindLogFolder();

// Writes `folder` (the folder the file list shows) into the settings file,
// creating the file when it is missing. Failures are not reported.
void SaveLogFolder(const std::string& folder);

} // namespace settings
