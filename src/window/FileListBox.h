// The file list (FileList): the ordinary files of one folder whose names
// end in ".log", in name order, with the click event of ListBox.
//
// The folder and the file names are kept by their bytes, so that a name
// that is not UTF-8 is listed, opened and saved as it is; the texts show
// such bytes as replacement characters and are for display only.
#pragma once

#include "window/ListBox.h"

#include <QByteArray>
#include <QString>

namespace window {

class FileListBox : public ListBox {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // The folder whose files are listed, exactly as it was given, and the
    // same as text.
    QByteArray pathBytes() const;
    QString path() const;
    // Makes `folder` the listed folder and lists its matching files at once.
    // The empty path, or a folder that cannot be read, gives an empty list.
    void setPathBytes(const QByteArray& folder);
    // The same for a folder given as text.
    void setPath(const QString& folder);

    // The pattern names match, compared without regard to case: "*.log".
    QString pattern() const;

    // The name of the selected file, or the empty name when none is, and
    // the same as text.
    QByteArray fileNameBytes() const;
    QString fileName() const;

    // The name of listed file i (from 0) as bytes; empty outside the list.
    QByteArray listBytes(int i) const;

    // Lists the folder again; the selection is dropped and no click raised.
    void refresh();

    // Lists the folder again as the user left it: the selected file stays
    // selected (when it is still there) and the file at the top of the view
    // stays at the top, without raising a click.
    void refreshKeepingPlace();

private:
    QByteArray path_;
};

} // namespace window
