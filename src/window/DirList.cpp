#include "window/DirList.h"

#include "platform/FolderEntries.h"
#include "window/ControlError.h"
#include "window/FileNames.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <numeric>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace window {

namespace {

DirList::OpenFailure& openFailure() {
    static DirList::OpenFailure decider;
    return decider;
}

// The absolute, clean form of `folder`: no trailing "/" except for the root,
// no empty, "." or ".." parts; symbolic links are kept as they are named.
// Works on bytes, so that no name is changed.
#ifdef _WIN32
// On Windows: a drive or share and the parts below it, written with the
// system's "\" (Qt's "/" is read too).
QByteArray normalised(const QByteArray& folder) {
    const QString full = QDir::cleanPath(QDir(DecodeFileName(folder)).absolutePath());
    return EncodeFileName(full);
}
#else
QByteArray normalised(const QByteArray& folder) {
    QByteArray full = folder;
    if (!full.startsWith('/')) {
        std::string here(256, '\0');
        while (::getcwd(here.data(), here.size()) == nullptr && errno == ERANGE) {
            here.resize(here.size() * 2);
        }
        full = QByteArray(here.c_str()) + '/' + full;
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}
#endif

// Fails as the testing hook decides, or as `read` does on the disk.
template <typename Read> auto readFolder(const QByteArray& folder, Read&& read) {
    if (const DirList::OpenFailure& decider = openFailure();
        decider && decider(QDir::fromNativeSeparators(window::DecodeFileName(folder)))) {
        throw ControlError("cannot open folder " + folder.toStdString());
    }
    try {
        return read(folder.toStdString());
    } catch (const std::system_error& error) {
        throw ControlError(error.what());
    }
}

} // namespace

DirList::DirList(QObject* parent) : QObject(parent) {}

QByteArray DirList::pathBytes() const {
    return path_;
}

QString DirList::path() const {
    return window::DecodeFileName(path_);
}

void DirList::setPath(const QString& folder) {
    setPathBytes(window::EncodeFileName(folder));
}

void DirList::setPathBytes(const QByteArray& folder) {
    if (folder.isEmpty()) {
        throw ControlError("no folder given");
    }
    const QByteArray target = normalised(folder);
    std::vector<std::string> names = readFolder(
        target, [](const std::string& where) { return platform::ReadSubfolders(where); });

    // Each name is decoded once for the case-insensitive order; names equal
    // that way keep an order of their own, by text and then by bytes.
    std::vector<QString> texts;
    texts.reserve(names.size());
    for (const std::string& name : names) {
        texts.push_back(window::DecodeFileName(QByteArray::fromStdString(name)));
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (const int folded = QString::compare(texts[a], texts[b], Qt::CaseInsensitive);
            folded != 0) {
            return folded < 0;
        }
        if (texts[a] != texts[b]) {
            return texts[a] < texts[b];
        }
        return names[a] < names[b];
    });

    const QByteArray prefix = FolderPrefix(target);
    QList<QByteArray> paths;
    paths.reserve(static_cast<qsizetype>(names.size()));
    for (const std::size_t i : order) {
        paths << prefix + QByteArray::fromStdString(names[i]);
    }

    subfolders_ = std::move(paths);
    if (target != path_) {
        path_ = target;
        emit changed();
    }
}

int DirList::listCount() const {
    return static_cast<int>(subfolders_.size());
}

QByteArray DirList::listBytes(int i) const {
    return subfolders_.value(i);
}

QString DirList::list(int i) const {
    return window::DecodeFileName(listBytes(i));
}

bool DirList::HasSubfolders(const QByteArray& folder) {
    return readFolder(normalised(folder),
                      [](const std::string& where) { return platform::HasSubfolders(where); });
}

void DirList::CheckOpens(const QByteArray& folder) {
    readFolder(normalised(folder), [](const std::string& where) {
        platform::CheckFolderOpens(where);
        return true;
    });
}

DirList::OpenFailure DirList::SetOpenFailureForTesting(OpenFailure decider) {
    return std::exchange(openFailure(), std::move(decider));
}

} // namespace window
