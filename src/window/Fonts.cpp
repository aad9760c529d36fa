/*
 * Builds both fonts through one helper, which asks for the wanted family first, then the desktop's
 * general font, then a generic sans-serif.
 */
#include "window/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace window {

namespace {

constexpr double kPointSize = 8.25;

QFont FontWithFallback(const QString& family, bool bold) {
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont font;
    font.setFamilies({family, desktop.family(), QStringLiteral("Sans Serif")});
    // Steers Qt's choice of a substitute should none of the three families be found.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kPointSize);
    font.setBold(bold);
    return font;
}

} // namespace

QFont SansSerifFont(bool bold) {
    return FontWithFallback(QStringLiteral("MS Sans Serif"), bold);
}

QFont TahomaFont(bool bold) {
    return FontWithFallback(QStringLiteral("Tahoma"), bold);
}

} // namespace window
