#include "window/DirList.h"

namespace window {

DirList::DirList(QObject* parent) : QObject(parent) {}

QString DirList::path() const {
    return path_;
}

void DirList::setPath(const QString& folder) {
    if (folder != path_) {
        path_ = folder;
        emit changed();
    }
}

int DirList::listCount() const {
    return static_cast<int>(subfolders_.size());
}

QString DirList::list(int i) const {
    return subfolders_.value(i);
}

} // namespace window
