/*
 * Turns the many signals of a file system watcher into one changed() for each burst. watch()
 * replaces the watched set, passing each path through watchable(), and noteChange() starts a
 * single-shot timer whose timeout is the signal. The paths in held_ live as long as the aliases
 * that are watched in their place.
 */
#include "window/FolderWatcher.h"

#include "platform/HeldPath.h"
#include "window/FileNames.h"

namespace window {

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, &FolderWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::noteChange);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderWatcher::noteChange);
}

FolderWatcher::~FolderWatcher() = default;

QString FolderWatcher::watchable(const QByteArray& path) {
    QString name = DecodeFileName(path);
    if (EncodeFileName(name) == path) {
        return name;
    }
    // Text cannot name it: watched through the open folder or file.
    auto held = std::make_unique<platform::HeldPath>(path.toStdString());
    // Without an alias there is nothing to watch, and the empty name makes watch() leave the path
    // out.
    if (held->alias().empty()) {
        return {};
    }
    name = QString::fromStdString(held->alias());
    held_.push_back(std::move(held));
    return name;
}

void FolderWatcher::watch(const QList<QByteArray>& folders, const QList<QByteArray>& files) {
    clear();
    QStringList paths;
    paths.reserve(folders.size() + files.size());
    for (const auto* list : {&folders, &files}) {
        for (const QByteArray& path : *list) {
            if (QString name = watchable(path); !name.isEmpty()) {
                paths << name;
            }
        }
    }
    if (!paths.isEmpty()) {
        watcher_.addPaths(paths);
    }
}

void FolderWatcher::clear() {
    if (const QStringList all = watcher_.directories() + watcher_.files(); !all.isEmpty()) {
        watcher_.removePaths(all);
    }
    // Only now, when the watcher has dropped the aliases, may the paths behind them go.
    held_.clear();
    // A burst still being gathered belongs to the old set, so its signal is dropped.
    gather_.stop();
}

void FolderWatcher::noteChange() {
    // The first change of a burst starts the wait; later ones join it.
    if (!gather_.isActive()) {
        gather_.start();
    }
}

} // namespace window
