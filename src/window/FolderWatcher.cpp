#include "window/FolderWatcher.h"

namespace window {

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, &FolderWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::noteChange);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderWatcher::noteChange);
}

void FolderWatcher::watch(const QStringList& folders, const QStringList& files) {
    clear();
    if (!folders.isEmpty()) {
        watcher_.addPaths(folders);
    }
    if (!files.isEmpty()) {
        watcher_.addPaths(files);
    }
}

void FolderWatcher::clear() {
    if (const QStringList all = watcher_.directories() + watcher_.files(); !all.isEmpty()) {
        watcher_.removePaths(all);
    }
    gather_.stop();
}

void FolderWatcher::noteChange() {
    // The first change of a burst starts the wait; later ones join it.
    if (!gather_.isActive()) {
        gather_.start();
    }
}

} // namespace window
