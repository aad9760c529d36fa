#include "window/FileListBox.h"

#include "platform/FolderEntries.h"

#include <QFile>
#include <QListWidgetItem>
#include <QStringList>
#include <string>
#include <system_error>
#include <vector>

namespace window {

namespace {

// An item whose text gives its name back keeps no bytes of its own.
constexpr int kNameBytesRole = Qt::UserRole;

} // namespace

FileListBox::FileListBox(QWidget* parent) : ListBox(parent) {}

QByteArray FileListBox::pathBytes() const {
    return path_;
}

QString FileListBox::path() const {
    return QFile::decodeName(path_);
}

void FileListBox::setPathBytes(const QByteArray& folder) {
    path_ = folder;
    refresh();
}

void FileListBox::setPath(const QString& folder) {
    setPathBytes(QFile::encodeName(folder));
}

QString FileListBox::pattern() const {
    return QStringLiteral("*.log");
}

QByteArray FileListBox::fileNameBytes() const {
    const QListWidgetItem* chosen = item(listIndex());
    if (chosen == nullptr) {
        return {};
    }
    const QVariant bytes = chosen->data(kNameBytesRole);
    return bytes.isValid() ? bytes.toByteArray() : QFile::encodeName(chosen->text());
}

QString FileListBox::fileName() const {
    const int i = listIndex();
    return i >= 0 ? listText(i) : QString();
}

void FileListBox::refresh() {
    clearItems();
    // The empty path would be the working folder to the system; here it
    // means that no folder is on show.
    if (path_.isEmpty()) {
        return;
    }
    std::vector<std::string> names;
    try {
        names = platform::ReadFolderEntries(path_.toStdString()).logs;
    } catch (const std::system_error&) {
        return; // a folder that cannot be read lists nothing
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    std::vector<int> lossy; // the rows whose texts lost bytes
    for (const std::string& name : names) {
        const QByteArray bytes = QByteArray::fromStdString(name);
        texts << QFile::decodeName(bytes);
        if (QFile::encodeName(texts.back()) != bytes) {
            lossy.push_back(static_cast<int>(texts.size()) - 1);
        }
    }
    setUpdatesEnabled(false);
    addItemTexts(texts);
    for (const int row : lossy) {
        item(row)->setData(kNameBytesRole,
                           QByteArray::fromStdString(names[static_cast<std::size_t>(row)]));
    }
    setUpdatesEnabled(true);
}

} // namespace window
