// The file list (FileList): the ordinary files of one folder whose names
// match a pattern, in name order, with the click event of ListBox.
#pragma once

#include "window/ListBox.h"

#include <QString>

namespace window {

class FileListBox : public ListBox {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    // The folder whose files are listed, exactly as it was given.
    QString path() const;
    // Makes `folder` the listed folder and lists its matching files at once.
    // The empty text, or a folder that cannot be read, gives an empty list.
    void setPath(const QString& folder);

    // The pattern names must match, compared without regard to case; "*.log"
    // unless set otherwise. Setting it lists the folder again.
    QString pattern() const;
    void setPattern(const QString& pattern);

    // The name of the selected file, or the empty text when none is.
    QString fileName() const;

    // Lists the folder again; the selection is dropped and no click raised.
    void refresh();

private:
    QString path_;
    QString pattern_;
};

} // namespace window
