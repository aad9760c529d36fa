#include "window/FileListBox.h"

#include <QDir>

namespace window {

FileListBox::FileListBox(QWidget* parent) : ListBox(parent), pattern_(QStringLiteral("*.log")) {}

QString FileListBox::path() const {
    return path_;
}

void FileListBox::setPath(const QString& folder) {
    path_ = folder;
    refresh();
}

QString FileListBox::pattern() const {
    return pattern_;
}

void FileListBox::setPattern(const QString& pattern) {
    pattern_ = pattern;
    refresh();
}

QString FileListBox::fileName() const {
    const int i = listIndex();
    return i >= 0 ? listText(i) : QString();
}

void FileListBox::refresh() {
    clearItems();
    // QDir takes the empty path for the working folder; here it means that
    // no folder is on show.
    if (path_.isEmpty()) {
        return;
    }
    // Files only (links to files count), no hidden ones, no devices, pipes
    // or sockets; the pattern compared without regard to case as on the
    // platform the logs come from.
    const QDir folder(path_, pattern_, QDir::Name | QDir::IgnoreCase, QDir::Files);
    const QStringList names = folder.entryList();
    setUpdatesEnabled(false);
    for (const QString& name : names) {
        addItemText(name);
    }
    setUpdatesEnabled(true);
}

} // namespace window
