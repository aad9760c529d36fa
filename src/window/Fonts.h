// The window's fonts: the faces the window was drawn for, falling back to the
// desktop's sans-serif at the same size where they are not installed.
#pragma once

#include <QFont>

namespace window {

// MS Sans Serif 8.25, regular or bold: the window's own font.
QFont SansSerifFont(bool bold = false);

// Tahoma 8.25, regular or bold: the frames' captions.
QFont TahomaFont(bool bold = false);

} // namespace window
