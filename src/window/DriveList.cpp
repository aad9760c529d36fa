#include "window/DriveList.h"

namespace window {

DriveList::DriveList(QObject* parent) : QObject(parent) {
    items_ << QStringLiteral("/");
    roots_ << QStringLiteral("/");
}

int DriveList::listCount() const {
    return static_cast<int>(items_.size());
}

QString DriveList::list(int i) const {
    return items_.value(i);
}

QString DriveList::root(int i) const {
    return roots_.value(i);
}

} // namespace window
