// The file a cache of the user's keeps, made for the user alone as the XDG
// base directory rules ask (its folders: MakePrivateFolders), and the test
// that tells a folder gone for good from one that merely cannot be looked
// at now.
#pragma once

#include <string>

namespace platform {

// Makes `file` empty, readable and writable by the user alone (0600), when
// nothing stands there; takes the rights of others from an existing file of
// the user's. Does nothing on Windows, whose profile folders are the user's
// already. Failures are left for the opening of the file to report.
void MakePrivateFile(const std::string& file);

// True when nothing but a file other than a folder stands at `folder`,
// or nothing at all, while the root (the drive) it lies on is there: a
// folder that cannot be looked at, or lies on a drive not attached, is not
// taken for gone.
bool FolderIsGone(const std::string& folder);

} // namespace platform
