#include "window/QuickIconStyle.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QWidget>
#include <array>
#include <cstring>

namespace window {

namespace {

// The extension button's pictures, those of Qt's own common style.
QIcon ExtensionIcon(bool horizontal) {
    QIcon icon;
    static constexpr std::array<int, 3> kHorizontal{8, 16, 32};
    static constexpr std::array<int, 3> kVertical{5, 10, 20};
    for (const int size : horizontal ? kHorizontal : kVertical) {
        QImageReader reader(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1-%2.png")
                .arg(QLatin1Char(horizontal ? 'h' : 'v'))
                .arg(size),
            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

// A PNG of Qt's own resources, read by name.
QPixmap QtPicture(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// Appends `value` as QPixmap::load writes numbers into its cache keys: each
// byte in memory order, its low hex digit first.
template <typename T>
void AppendKeyHex(QString& key, T value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (const unsigned char byte : bytes) {
        key += QLatin1Char("0123456789abcdef"[byte & 0xF]);
        key += QLatin1Char("0123456789abcdef"[byte >> 4]);
    }
}

// Fusion draws every group box's frame from a picture it loads by file name,
// which makes Qt load every image plugin before the window's first paint.
// The picture goes into the pixmap cache first, read as PNG, under the keys
// the style finds it by: its own name (newer Qt) or the one QPixmap::load
// gives a file (older Qt). A key that does not match costs only the time.
void CacheGroupBoxPicture() {
    const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
    const QPixmap picture = QtPicture(path);
    if (picture.isNull()) {
        return;
    }
    QPixmapCache::insert(QStringLiteral("fusion_groupbox"), picture);
    const QFileInfo info(path);
    QString key = QStringLiteral("qt_pixmap") + info.absoluteFilePath();
    AppendKeyHex(key, static_cast<unsigned int>(info.lastModified().toSecsSinceEpoch()));
    AppendKeyHex(key, static_cast<quint64>(info.size()));
    AppendKeyHex(key, static_cast<unsigned int>(0)); // a pixmap, not a bitmap
    QPixmapCache::insert(key, picture);
}

} // namespace

QuickIconStyle::QuickIconStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon QuickIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    const bool rightToLeft =
        widget != nullptr ? widget->isRightToLeft() : QApplication::isRightToLeft();
    if (!rightToLeft &&
        (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)) {
        const QIcon own = ExtensionIcon(icon == SP_ToolBarHorizontalExtensionButton);
        if (!own.isNull()) {
            return own;
        }
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void QuickIconStyle::Install() {
    if (qobject_cast<const QuickIconStyle*>(QApplication::style()) == nullptr) {
        auto* style = new QuickIconStyle;
        QApplication::setStyle(style);
        if (style->baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
            CacheGroupBoxPicture();
        }
    }
}

} // namespace window
