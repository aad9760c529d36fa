// The viewer's own settings, beside the log folder the original program
// keeps: window places, the recent folders. viewer.ini in the "battlelog"
// folder of the user's configuration folder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <memory>

namespace window {

// The settings file, or null when no configuration folder can be named.
std::unique_ptr<QSettings> OpenViewerSettings();

// The folders opened last, the newest first, at most kRecentFolders.
constexpr int kRecentFolders = 10;
QList<QByteArray> RecentFolders(QSettings& settings);
// Puts `folder` first among them.
void AddRecentFolder(QSettings& settings, const QByteArray& folder);

} // namespace window
