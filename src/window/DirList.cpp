#include "window/DirList.h"

#include "window/ControlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace window {

namespace {

DirList::OpenFailure& openFailure() {
    static DirList::OpenFailure decider;
    return decider;
}

// The absolute, clean form of `folder`: no trailing "/" except for the root,
// no "." or ".." parts; symbolic links are kept as they are named.
QString normalised(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The names of the visible subfolders of `folder`, in no particular order.
// Throws ControlError when the folder cannot be read.
QStringList readSubfolderNames(const QString& folder) {
    const std::filesystem::path where(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::directory_iterator it(where, error);
    if (error) {
        throw ControlError("cannot read folder " + where.string() + ": " + error.message());
    }
    QStringList names;
    for (const std::filesystem::directory_iterator end; it != end;) {
        const std::string name = it->path().filename().string();
        // is_directory follows symbolic links; a broken link or one that
        // cannot be looked at is simply not a folder.
        std::error_code statError;
        if (!name.empty() && name.front() != '.' && it->is_directory(statError)) {
            names << QFile::decodeName(QByteArray::fromStdString(name));
        }
        // A failure part way (the folder gone, an I/O error) ends the
        // iterator; it is a failure to read, not the end of the folder.
        it.increment(error);
        if (error) {
            throw ControlError("cannot read folder " + where.string() + ": " + error.message());
        }
    }
    return names;
}

} // namespace

DirList::DirList(QObject* parent) : QObject(parent) {}

QString DirList::path() const {
    return path_;
}

void DirList::setPath(const QString& folder) {
    if (folder.isEmpty()) {
        throw ControlError("no folder given");
    }
    const QString target = normalised(folder);
    if (const OpenFailure& decider = openFailure(); decider && decider(target)) {
        throw ControlError("cannot open folder " + target.toStdString());
    }
    QStringList names = readSubfolderNames(target);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    const QString prefix = target.endsWith(u'/') ? target : target + u'/';
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) {
        paths << prefix + name;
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

QString DirList::list(int i) const {
    return subfolders_.value(i);
}

DirList::OpenFailure DirList::SetOpenFailureForTesting(OpenFailure decider) {
    return std::exchange(openFailure(), std::move(decider));
}

} // namespace window
