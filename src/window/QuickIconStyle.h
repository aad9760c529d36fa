// A proxy over the desktop's style that reads the pictures of the menu bar's
// extension button as PNG by name. The style would read them with the image
// format left open, which makes Qt load every image plugin first: a cost the
// viewer's start would pay for a button that seldom shows.
#pragma once

#include <QProxyStyle>

namespace window {

class QuickIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a new instance of the style the application uses now.
    QuickIconStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Makes the application's style a QuickIconStyle over its current one,
    // unless it is one already.
    static void Install();
};

} // namespace window
