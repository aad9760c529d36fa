// The cells of a FlexGrid: a table of texts, each cell with an optional
// background and text colour, and per-column alignment. Row 0 and column 0
// are the fixed header row and column, coloured as buttons unless a cell has
// colours of its own. Views read texts, colours and alignment through the
// display, background, foreground and text alignment roles.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace window {

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Changes the number of rows or columns; cells that stay keep their
    // contents, new ones are empty, and new columns take the default
    // alignment.
    void setRows(int rows);
    void setCols(int cols);

    // Empties every cell: texts and cell colours. The size and the column
    // alignments stay.
    void clearCells();

    // The text of a cell; outside the grid the empty text, and setting it
    // does nothing.
    QString text(int row, int col) const;
    void setText(int row, int col, const QString& text);

    // The cell's own colours; none means the grid's colours.
    std::optional<QColor> backColor(int row, int col) const;
    std::optional<QColor> foreColor(int row, int col) const;
    void setBackColor(int row, int col, const QColor& color);
    void setForeColor(int row, int col, const QColor& color);

    // The alignment of a column's cells; left and vertically centred unless
    // set.
    Qt::Alignment colAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment alignment);

    // The colours of the fixed row and column.
    void setFixedColors(const QColor& back, const QColor& fore);

    // While held (holds nest), a change to a cell or an alignment signals
    // nothing of its own; the last release signals one change of the whole
    // grid if anything changed meanwhile. Views then redraw once, not once a
    // cell.
    void holdChanges();
    void releaseChanges();

private:
    struct Cell {
        QString text;
        std::optional<QColor> back;
        std::optional<QColor> fore;
    };

    bool contains(int row, int col) const;
    Cell& cell(int row, int col);
    const Cell& cell(int row, int col) const;
    void cellChanged(int row, int col);
    // False when the change is held back.
    bool signalNow();

    int rows_ = 0;
    int cols_ = 0;
    // Row by row: cell (r, c) is cells_[r * cols_ + c].
    std::vector<Cell> cells_;
    std::vector<Qt::Alignment> alignments_;
    QColor fixedBack_;
    QColor fixedFore_;
    int holds_ = 0;
    bool changedWhileHeld_ = false;
};

} // namespace window
