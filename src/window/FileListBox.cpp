#include "window/FileListBox.h"

#include "platform/FolderEntries.h"
#include "window/FileNames.h"

#include <QFile>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace window {

namespace {

// An item whose text gives its name back keeps no bytes of its own.
constexpr int kNameBytesRole = Qt::UserRole;

// The file name an item stands for.
QByteArray NameBytes(const QListWidgetItem* entry) {
    if (entry == nullptr) {
        return {};
    }
    const QVariant bytes = entry->data(kNameBytesRole);
    return bytes.isValid() ? bytes.toByteArray() : window::EncodeFileName(entry->text());
}

} // namespace

FileListBox::FileListBox(QWidget* parent) : ListBox(parent) {}

QByteArray FileListBox::pathBytes() const {
    return path_;
}

QString FileListBox::path() const {
    return window::DecodeFileName(path_);
}

void FileListBox::setPathBytes(const QByteArray& folder) {
    path_ = folder;
    refresh();
}

void FileListBox::setPath(const QString& folder) {
    setPathBytes(window::EncodeFileName(folder));
}

QString FileListBox::pattern() const {
    return QStringLiteral("*.log");
}

QByteArray FileListBox::fileNameBytes() const {
    return NameBytes(item(listIndex()));
}

QByteArray FileListBox::listBytes(int i) const {
    return NameBytes(item(i));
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
        texts << window::DecodeFileName(bytes);
        if (window::EncodeFileName(texts.back()) != bytes) {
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

void FileListBox::refreshKeepingPlace() {
    const QByteArray chosen = fileNameBytes();
    const QListWidgetItem* topItem = itemAt(viewport()->rect().topLeft());
    const QByteArray top = NameBytes(topItem);
    const int topRow = topItem != nullptr ? row(topItem) : 0;
    const int sideways = horizontalScrollBar()->value();
    refresh();

    int chosenRow = -1;
    int newTopRow = -1;
    for (int i = 0; i < count() && (chosenRow < 0 || newTopRow < 0); ++i) {
        const QByteArray name = NameBytes(item(i));
        if (!chosen.isEmpty() && name == chosen) {
            chosenRow = i;
        }
        if (!top.isEmpty() && name == top) {
            newTopRow = i;
        }
    }
    setListIndexQuietly(chosenRow);
    // The rows must be laid out before the view can scroll to one of them.
    doItemsLayout();
    if (QListWidgetItem* first = item(newTopRow >= 0 ? newTopRow : std::min(topRow, count() - 1))) {
        scrollToItem(first, QAbstractItemView::PositionAtTop);
    }
    horizontalScrollBar()->setValue(sideways);
}

} // namespace window
