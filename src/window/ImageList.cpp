/*
 * Gathers three icons from the desktop, tests each for a 16-pixel picture and puts one from the
 * program's resources in place of any that fails. The choice is made once, in the constructor;
 * picture() and isOwnPicture() then only read the two arrays it filled. Image indices start at 1
 * and array places at 0, so lookups shift by one.
 */
#include "window/ImageList.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QStyle>

// The pictures live in the window library's resources; a static library
// needs them pulled in by name.
static void initTreePictures() {
    static const bool once = [] {
        // The macro declares a function in the scope where it is used, so this helper has to stay
        // outside any namespace.
        Q_INIT_RESOURCE(tree);
        return true;
    }();
    (void)once;
}

namespace window {

namespace {

std::array<QIcon, 3> desktopPictures() {
    const QFileIconProvider provider;
    QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"));
    // The icon theme may lack an open folder; the widget style is asked next.
    if (open.isNull() && QApplication::style() != nullptr) {
        open = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    }
    return {provider.icon(QAbstractFileIconProvider::Drive),
            provider.icon(QAbstractFileIconProvider::Folder), open};
}

bool hasPicture(const QIcon& icon) {
    // An icon can be non-null and still yield no pixmap at this size, so both are tested.
    return !icon.isNull() &&
           !icon.pixmap(ImageList::kPictureSize, ImageList::kPictureSize).isNull();
}

// Only the 16 by 16 form is kept, so that every node shows the same size.
QIcon at16(const QIcon& icon) {
    QIcon small;
    for (const QIcon::Mode mode :
         {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        small.addPixmap(icon.pixmap(ImageList::kPictureSize, ImageList::kPictureSize, mode), mode);
    }
    return small;
}

} // namespace

ImageList::ImageList(QObject* parent) : ImageList(desktopPictures(), parent) {}

ImageList::ImageList(const std::array<QIcon, 3>& desktop, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("IilTree"));
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        own_[i] = !hasPicture(desktop[i]);
        // Place 0 holds image index 1 (kDrive), hence the + 1.
        pictures_[i] = at16(own_[i] ? OwnPicture(static_cast<int>(i) + 1) : desktop[i]);
    }
}

int ImageList::count() const {
    return static_cast<int>(pictures_.size());
}

QIcon ImageList::picture(int index) const {
    return index >= 1 && index <= count() ? pictures_[static_cast<std::size_t>(index - 1)]
                                          : QIcon();
}

bool ImageList::isOwnPicture(int index) const {
    return index >= 1 && index <= count() && own_[static_cast<std::size_t>(index - 1)];
}

QIcon ImageList::OwnPicture(int index) {
    initTreePictures();
    switch (index) {
    case kDrive:
        return QIcon(QStringLiteral(":/tree/drive.png"));
    case kFolder:
        return QIcon(QStringLiteral(":/tree/folder.png"));
    case kOpenFolder:
        return QIcon(QStringLiteral(":/tree/folder-open.png"));
    default:
        return QIcon();
    }
}

} // namespace window
