// The window's PNG pictures (its own and a few of Qt's), read at start.
#pragma once

#include <QImage>
#include <QString>

namespace window {

// The picture in the PNG file at `path` (a resource, usually), as Qt's own
// PNG reader gives it. The window's pictures, 8-bit RGBA or with a
// palette, without interlacing, are decoded here: Qt's reader would first look through every
// image plugin's description, a cost the window's start would pay. Any
// other PNG goes to Qt's reader; a file that cannot be read gives a null
// image.
QImage ReadPngPicture(const QString& path);

} // namespace window
