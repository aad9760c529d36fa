// The hidden folder list (DirData): lists the subfolders of its folder and
// says when its folder changes. Not a widget.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace window {

class DirList : public QObject {
    Q_OBJECT
public:
    explicit DirList(QObject* parent = nullptr);

    // The current folder.
    QString path() const;

    // Makes `folder` the current folder and reads its subfolders. Emits
    // changed() before returning when the folder differs from the current
    // one. Throws ControlError when the folder cannot be read; the current
    // folder then stays as it was.
    void setPath(const QString& folder);

    // The number of subfolders of the current folder, and the full path of
    // subfolder i (from 0).
    int listCount() const;
    QString list(int i) const;

signals:
    void changed();

private:
    QString path_;
    QStringList subfolders_;
};

} // namespace window
