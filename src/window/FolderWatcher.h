// Watches folders, and some files in them, and says once when something in
// them changed: changes are gathered for a short while, so that a burst of
// writes (a log being written, many logs copied in) costs one update.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace window {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // How long changes are gathered before changed() is emitted, in ms.
    static constexpr int kGatherMs = 300;

    explicit FolderWatcher(QObject* parent = nullptr);

    // Watches exactly these folders and files from now on (an entry added,
    // removed or renamed in a folder, or a file written, counts as a
    // change). Paths that cannot be watched are left out.
    void watch(const QStringList& folders, const QStringList& files = {});
    // Watches nothing.
    void clear();

    QStringList folders() const { return watcher_.directories(); }
    QStringList files() const { return watcher_.files(); }

signals:
    // Something changed in the last kGatherMs or so.
    void changed();

private:
    void noteChange();

    QFileSystemWatcher watcher_;
    QTimer gather_;
};

} // namespace window
