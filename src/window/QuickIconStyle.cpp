/*
 * Serves the tool bar extension pictures from Qt's own resources and leaves other standard icons
 * to the wrapped style. Install puts the proxy in place; standardIcon then asks ExtensionIcon
 * first for those two pictures, and goes on to the base style when it gets a null icon.
 */
#include "window/QuickIconStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>
#include <array>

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
        // With detection off the reader keeps to the format named above.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        // A picture that cannot be read is left out; if none can, the icon stays null and
        // standardIcon falls back.
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace

// The proxy owns its base style, so it gets a fresh instance rather than the one the application
// holds.
QuickIconStyle::QuickIconStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon QuickIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    const bool rightToLeft =
        widget != nullptr ? widget->isRightToLeft() : QApplication::isRightToLeft();
    // Right-to-left layouts get the base style's picture.
    if (!rightToLeft && (icon == SP_ToolBarHorizontalExtensionButton ||
                         icon == SP_ToolBarVerticalExtensionButton)) {
        const QIcon own = ExtensionIcon(icon == SP_ToolBarHorizontalExtensionButton);
        if (!own.isNull()) {
            return own;
        }
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void QuickIconStyle::Install() {
    if (qobject_cast<const QuickIconStyle*>(QApplication::style()) == nullptr) {
        QApplication::setStyle(new QuickIconStyle);
    }
}

} // namespace window
