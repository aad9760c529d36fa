// The hidden folder list (DirData): lists the subfolders of its folder and
// says when its folder changes. Not a widget.
//
// Folders are kept by the bytes of their paths, so a name that is not UTF-8
// is read, listed and passed on as it is; the texts (path(), list()) show
// such bytes as replacement characters and are for display only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace window {

class DirList : public QObject {
    Q_OBJECT
public:
    explicit DirList(QObject* parent = nullptr);

    // The current folder, as an absolute path without a trailing "/" (except
    // for "/" itself); empty until a folder is first set.
    QByteArray pathBytes() const;
    // The same as text.
    QString path() const;

    // Makes `folder` the current folder and reads its subfolders. Emits
    // changed() before returning when the folder differs from the current
    // one. Throws ControlError when the folder cannot be read; the current
    // folder then stays as it was. Setting the current folder again reads
    // its subfolders anew without emitting changed().
    //
    // Subfolders are the folders and links to folders in it whose names do
    // not begin with "." (hidden), in case-insensitive name order.
    void setPathBytes(const QByteArray& folder);
    // The same for a folder given as text.
    void setPath(const QString& folder);

    // The number of subfolders of the current folder, and the full path of
    // subfolder i (from 0): the current folder, "/" and the subfolder's name.
    // An i outside the list gives the empty path.
    int listCount() const;
    QByteArray listBytes(int i) const;
    // The same as text.
    QString list(int i) const;

    // True when `folder` has a subfolder that setPathBytes would list; reads
    // it only as far as the first one and changes no DirList's folder.
    // Throws ControlError when the folder cannot be read.
    static bool HasSubfolders(const QByteArray& folder);

    // Throws ControlError when `folder` cannot be opened now (a medium taken
    // out, a folder removed); lists nothing.
    static void CheckOpens(const QByteArray& folder);

    // Decides which folders cannot be opened, on top of what the file system
    // says; it is given the absolute path without a trailing "/", as text in
    // Qt's form (with "/" on Windows too), and answers true to make setPath, HasSubfolders and
    // CheckOpens fail there. Returns the decider it replaces; an empty one leaves the file system
    // alone to decide. Process-wide; for tests, since a process running as root can open every
    // folder.
    using OpenFailure = std::function<bool(const QString& folder)>;
    static OpenFailure SetOpenFailureForTesting(OpenFailure decider);

signals:
    void changed();

private:
    QByteArray path_;
    QList<QByteArray> subfolders_;
};

} // namespace window
