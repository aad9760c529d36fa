// The folder the viewer shows at start, and saving it at exit.
#pragma once

#include <string>

namespace settings {

// The full path of the settings file "LogPath.INI". Set by FindLogFolder
// (or by SaveLogFolder when FindLogFolder has not run), read by
// SaveLogFolder. It lies in the program's own folder when a settings file
// (a regular file, or a link to one) is already there (a portable copy, a
// build folder); otherwise in the "battlelog" folder of the user's settings
// folder: "%APPDATA%\battlelog\" on Windows, elsewhere
// "$XDG_CONFIG_HOME/battlelog/" (by default "~/.config/battlelog/"). Empty before either has run,
// and when neither place can be named.
const std::string& IniFilePath();

// The folder to show at start: the one saved in the settings file when it
// still exists, else the game's "logfiles" folder found through the game's
// registry entry (on Windows in its registry, elsewhere in the default Wine
// prefix: WINEPREFIX, else ~/.wine), the registry's 32-bit view first, else the empty text after
// showing "Cannot find MTW folder".
std::string FindLogFolder();

// Writes `folder` (the folder the file list shows) into the settings file,
// creating the file (and its missing folders, open to the user only) when
// it is missing. Only a regular file is written: anything else at its path
// (a FIFO, a device, a link to nothing) is left alone. A failed write
// leaves the file as it was, or no file. Failures are not reported. An
// empty `folder` writes nothing, so that a start that found no folder does
// not wipe the one saved before.
void SaveLogFolder(const std::string& folder);

// Forgets IniFilePath, as at start. For tests, which need a fresh process
// state in each case.
void ResetLogFolderState();

} // namespace settings
