// The hidden drive list (DriveData): the machine's drives, read once, when
// first asked for (looking through the mounted volumes takes a while, and the
// window's start should not wait for it), with the home folder of the time
// the list was made. Not a widget.
//
// The drives, in order: on Linux, the root "/", the user's home folder, then
// the mounted volumes that hold user files (ready, valid, not a pseudo file
// system such as proc, sysfs, tmpfs, overlay or a squashfs snap, and not one
// of the system's own mount points), each once; on Windows, the drive letters
// in use from A to Z, a drive without a medium among them.
#pragma once

#include "platform/Drives.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace window {

class DriveList : public QObject {
    Q_OBJECT
public:
    explicit DriveList(QObject* parent = nullptr);

    // The number of drives, and the text of item i (from 0): the drive's
    // root path, then its volume name in brackets where it has one. An i
    // outside the list gives the empty text.
    int listCount() const;
    QString list(int i) const;

    // The root path of drive i, ending in "/" ("C:\" for a Windows drive
    // letter); empty for an i outside the list.
    QString root(int i) const;

    // The kind of drive i as the system tells it: on Windows the letter's
    // medium (fixed, removable, CD-ROM, network, RAM disk); Unknown for
    // Linux drives, drives supplied for testing and an i outside the list.
    platform::DriveKind kind(int i) const;

    // One drive as a list made later should show it.
    struct Drive {
        QString root; // ends in "/" (or "\" after a Windows drive letter)
        QString text;
    };

    // Makes every DriveList made from now on hold `drives` instead of the
    // machine's, or the machine's again when given std::nullopt; a list takes
    // this when it is made, whenever it is first asked. Process-wide; for
    // tests.
    static void SetDrivesForTesting(std::optional<QList<Drive>> drives);

    // True when a mounted file system of type `type` at `rootPath` holds no
    // user files (a pseudo or system file system, or a system mount point).
    static bool IsSystemVolume(const QString& type, const QString& rootPath);

private:
    void read() const;

    // The drives given for testing when the list was made; none: the machine's.
    std::optional<QList<Drive>> given_;
    QString home_;
    mutable bool read_ = false;
    mutable QStringList items_;
    mutable QStringList roots_;
    mutable QList<platform::DriveKind> kinds_;
};

} // namespace window
