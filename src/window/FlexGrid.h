// A grid of text cells (grdUnits): rows and columns counted from 0, with a
// fixed header row 0 and column 0 drawn in button colours, column widths in
// twips, per-column alignment, a current cell, and a background and text
// colour for each cell set through the current cell. Column 0 stays in place
// when the other columns scroll sideways.
#pragma once

#include <QColor>
#include <QString>
#include <QTableView>
#include <vector>

namespace window {

class FlexGridModel;

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    // The width a column gets when it is added: 64 pixels.
    static constexpr int kDefaultColWidth = 960;
    // The height of every row: 16 pixels.
    static constexpr int kRowHeight = 240;

    explicit FlexGrid(QWidget* parent = nullptr);

    // The cells, for views and for reading the grid back.
    FlexGridModel* cells() const { return model_; }

    // The numbers of rows and columns. New cells are empty; new columns take
    // the default width and alignment; cells cut off are lost.
    int rows() const;
    void setRows(int rows);
    int cols() const;
    void setCols(int cols);

    // Empties every cell: texts and cell colours. The size, the column widths
    // and the alignments stay.
    void clear();

    // A column's width in twips; it is shown to the nearest pixel.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);

    // The alignment of a column's cells.
    Qt::Alignment colAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment alignment);

    // The current cell, which the cell colours below apply to.
    int row() const { return row_; }
    int col() const { return col_; }
    void setRow(int row);
    void setCol(int col);

    // The background and the text colour of the current cell.
    void setCellBackColor(const QColor& color);
    void setCellForeColor(const QColor& color);

    // The text of the cell at `row`, `col`.
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    // Between these two (batches nest), the grid takes every change at once
    // but shows texts, colours, widths and the current cell only when the
    // outermost batch ends, all together: filling thousands of columns then
    // costs time in proportion to their number. What the grid reads back is
    // the same inside a batch as outside. FlexGridBatch pairs them.
    void beginBatch();
    void endBatch();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

public:
    // Scrolls `index` into sight, keeping column 0 in place; a current cell
    // set from code scrolls nothing, as the grid stays where the user left it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void showColWidth(int col);
    // The current cell's index shown unless a batch holds it back.
    void showCurrentCellUnlessBatched();
    void placeFrozenColumn();
    void showCurrentCell();

    FlexGridModel* model_;
    // A second view over column 0 alone, laid over the left edge.
    QTableView* frozen_;
    std::vector<int> widths_;
    int row_ = 0;
    int col_ = 0;
    bool settingCurrent_ = false;
    int batches_ = 0;
};

// A batch of changes to a FlexGrid for as long as it lives.
class FlexGridBatch {
public:
    explicit FlexGridBatch(FlexGrid& grid) : grid_(grid) { grid_.beginBatch(); }
    ~FlexGridBatch() { grid_.endBatch(); }
    FlexGridBatch(const FlexGridBatch&) = delete;
    FlexGridBatch& operator=(const FlexGridBatch&) = delete;

private:
    FlexGrid& grid_;
};

} // namespace window
