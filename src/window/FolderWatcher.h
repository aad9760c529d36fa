// Watches folders, and some files in them, and says once when something in
// them changed: changes are gathered for a short while, so that a burst of
// writes (a log being written, many logs copied in) costs one update.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

namespace platform {
class HeldPath;
}

namespace window {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // How long changes are gathered before changed() is emitted, in ms.
    static constexpr int kGatherMs = 300;

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these folders and files (bytes, as the platform layer
    // takes them) from now on: an entry added, removed or renamed in a
    // folder, or a file written, counts as a change. A name that is not
    // text is watched through a path that stands for it. Paths that cannot
    // be watched are left out.
    void watch(const QList<QByteArray>& folders, const QList<QByteArray>& files = {});
    // Watches nothing.
    void clear();

    QStringList folders() const { return watcher_.directories(); }
    QStringList files() const { return watcher_.files(); }

signals:
    // Something changed in the last kGatherMs or so.
    void changed();

private:
    void noteChange();

    QString watchable(const QByteArray& path);

    QFileSystemWatcher watcher_;
    // Folders and files held open for the paths that stand for them.
    std::vector<std::unique_ptr<platform::HeldPath>> held_;
    QTimer gather_;
};

} // namespace window
