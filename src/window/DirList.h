// The hidden folder list (DirData): lists the subfolders of its folder and
// says when its folder changes. Not a widget.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace window {

class DirList : public QObject {
    Q_OBJECT
public:
    explicit DirList(QObject* parent = nullptr);

    // The current folder, as an absolute path without a trailing "/" (except
    // for "/" itself); empty until a folder is first set.
    QString path() const;

    // Makes `folder` the current folder and reads its subfolders. Emits
    // changed() before returning when the folder differs from the current
    // one. Throws ControlError when the folder cannot be read; the current
    // folder then stays as it was. Setting the current folder again reads
    // its subfolders anew without emitting changed().
    //
    // Subfolders are the folders and links to folders in it whose names do
    // not begin with "." (hidden), in case-insensitive name order.
    void setPath(const QString& folder);

    // The number of subfolders of the current folder, and the full path of
    // subfolder i (from 0): the current folder, "/" and the subfolder's name.
    // An i outside the list gives the empty text.
    int listCount() const;
    QString list(int i) const;

    // Decides which folders cannot be opened, on top of what the file system
    // says; it is given the absolute path without a trailing "/" and answers
    // true to make setPath fail there. Returns the decider it replaces; an
    // empty one leaves the file system alone to decide. Process-wide; for
    // tests, since a process running as root can open every folder.
    using OpenFailure = std::function<bool(const QString& folder)>;
    static OpenFailure SetOpenFailureForTesting(OpenFailure decider);

signals:
    void changed();

private:
    QString path_;
    QStringList subfolders_;
};

} // namespace window
