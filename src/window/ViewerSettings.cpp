/*
 * Locates the viewer's INI file and keeps the recent folders in it as bytes. AddRecentFolder
 * builds on RecentFolders, so each addition also writes back a cleaned list.
 */
#include "window/ViewerSettings.h"

#include "platform/FileSystem.h"
#include "window/FileNames.h"

#include <QVariant>

namespace window {

namespace {

const QString kRecentKey = QStringLiteral("recentFolders");

} // namespace

std::unique_ptr<QSettings> OpenViewerSettings() {
    const std::string config = platform::UserConfigFolder();
    if (config.empty()) {
        return nullptr;
    }
    const QString file =
        DecodeFileName(QByteArray::fromStdString(platform::JoinPath(config, "battlelog"))) +
        QStringLiteral("/viewer.ini");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QList<QByteArray> RecentFolders(QSettings& settings) {
    QList<QByteArray> folders;
    for (const QVariant& value : settings.value(kRecentKey).toList()) {
        const QByteArray folder = value.toByteArray();
        // Empty entries, repeats and anything past the tenth are dropped on reading, so a
        // hand-edited file cannot break the list's rules.
        if (!folder.isEmpty() && !folders.contains(folder) && folders.size() < kRecentFolders) {
            folders << folder;
        }
    }
    return folders;
}

void AddRecentFolder(QSettings& settings, const QByteArray& folder) {
    QList<QByteArray> folders = RecentFolders(settings);
    // Removing before prepending moves a known folder to the front; with ten others kept, mid()
    // drops the oldest.
    folders.removeAll(folder);
    folders.prepend(folder);
    QVariantList values;
    for (const QByteArray& each : folders.mid(0, kRecentFolders)) {
        values << QVariant(each);
    }
    settings.setValue(kRecentKey, values);
}

} // namespace window
