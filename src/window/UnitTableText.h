// The unit table as text for the clipboard: tab-separated, one line a row,
// ready to paste into a spreadsheet.
#pragma once

#include <QString>

namespace window {

class FlexGrid;

// Every row of `grid` from column 0 (the row labels) to the last column that
// holds any text, cells joined by tabs and rows ended by a line feed. A tab
// or line break inside a cell becomes a space, so that it cannot split the
// cell. The empty text for a grid without text.
QString GridAsTabSeparated(const FlexGrid& grid);

} // namespace window
