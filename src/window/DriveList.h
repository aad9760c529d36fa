// The hidden drive list (DriveData): the machine's drives, read once when it
// is made. Not a widget.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace window {

class DriveList : public QObject {
    Q_OBJECT
public:
    explicit DriveList(QObject* parent = nullptr);

    // The number of drives, and the text of item i (from 0): the drive's
    // root path, then its volume name where it has one.
    int listCount() const;
    QString list(int i) const;

    // The root path of drive i, ending in "/".
    QString root(int i) const;

private:
    QStringList items_;
    QStringList roots_;
};

} // namespace window
