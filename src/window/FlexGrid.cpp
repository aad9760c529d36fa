/*
 * Keeps column 0 in place by laying a second table view, frozen_, over the left edge of the first;
 * the two share a model, a selection model and a vertical scroll position. Texts, colours and
 * alignments live in the model, while widths in twips and the current cell (row_, col_) live here.
 * Changes from code reach the views through showColWidth and showCurrentCell, and the user's moves
 * come back through currentChanged.
 */
#include "window/FlexGrid.h"

#include "window/FlexGridModel.h"
#include "window/Twips.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <cstddef>

namespace window {

namespace {

// Both views need the same settings so that their rows line up: 240 twips make 16 pixels in each.
// Scrolling by pixel gives both vertical scroll bars one unit, so a value can be copied between
// them.
void SetUpView(QTableView* view) {
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(TwipsToPixels(FlexGrid::kRowHeight));
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone); // a cell too narrow clips its text
    view->setCornerButtonEnabled(false);
}

} // namespace

FlexGrid::FlexGrid(QWidget* parent)
    : QTableView(parent), model_(new FlexGridModel(this)), frozen_(new QTableView(this)) {
    SetUpView(this);
    setModel(model_);

    SetUpView(frozen_);
    frozen_->setObjectName(QStringLiteral("fixedColumn"));
    frozen_->setModel(model_);
    // This must follow both setModel calls, because setModel gives a view a new selection model.
    // Sharing one makes a click in the frozen column move the grid's current cell.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its viewport covers it whole and paints every pixel: the cells of
    // column 0 that lie under it need no painting of their own.
    frozen_->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->stackUnder(frozen_);
    // The two bars can drive each other without looping, since setValue signals only when the
    // value changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A column that appears in the model shows in the frozen view only when
    // it is column 0. Columns are added by setCols, in a batch, so hiding
    // each takes constant time.
    connect(model_, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int c = first; c <= last; ++c) {
                    frozen_->setColumnHidden(c, c != 0);
                }
            });
    model_->setFixedColors(palette().color(QPalette::Button),
                           palette().color(QPalette::ButtonText));
    frozen_->show();
    // The model has no columns yet, so the width is 0 and this hides the frozen view again.
    placeFrozenColumn();
}

int FlexGrid::rows() const {
    return model_->rowCount();
}

void FlexGrid::setRows(int rows) {
    model_->setRows(rows);
    // Cutting 10 rows to 5 with row_ at 7 leaves row_ at 4. With no rows the inner max keeps the
    // upper bound at 0, since std::clamp needs bounds in order.
    row_ = std::clamp(row_, 0, std::max(model_->rowCount() - 1, 0));
    showCurrentCellUnlessBatched();
}

int FlexGrid::cols() const {
    return model_->columnCount();
}

void FlexGrid::setCols(int cols) {
    beginBatch();
    const int before = model_->columnCount();
    model_->setCols(cols);
    const int now = model_->columnCount();
    // widths_ must cover the new columns before showColWidth reads it. Growing from 2 columns to 4
    // adds entries 2 and 3, and the loop pushes just those to the views.
    widths_.resize(static_cast<std::size_t>(now), kDefaultColWidth);
    for (int c = before; c < now; ++c) {
        showColWidth(c);
    }
    col_ = std::clamp(col_, 0, std::max(now - 1, 0));
    endBatch();
}

void FlexGrid::clear() {
    model_->clearCells();
}

int FlexGrid::colWidth(int col) const {
    return col >= 0 && col < cols() ? widths_[static_cast<std::size_t>(col)] : 0;
}

void FlexGrid::setColWidth(int col, int twips) {
    if (col < 0 || col >= cols()) {
        return;
    }
    widths_[static_cast<std::size_t>(col)] = std::max(twips, 0);
    showColWidth(col);
}

Qt::Alignment FlexGrid::colAlignment(int col) const {
    return model_->colAlignment(col);
}

void FlexGrid::setColAlignment(int col, Qt::Alignment alignment) {
    model_->setColAlignment(col, alignment);
}

void FlexGrid::setRow(int row) {
    if (row >= 0 && row < rows()) {
        row_ = row;
        showCurrentCellUnlessBatched();
    }
}

void FlexGrid::setCol(int col) {
    if (col >= 0 && col < cols()) {
        col_ = col;
        showCurrentCellUnlessBatched();
    }
}

void FlexGrid::setCellBackColor(const QColor& color) {
    // Colours go by row_ and col_, not by the view's current index, which lags behind inside a
    // batch.
    model_->setBackColor(row_, col_, color);
}

void FlexGrid::setCellForeColor(const QColor& color) {
    model_->setForeColor(row_, col_, color);
}

QString FlexGrid::textMatrix(int row, int col) const {
    return model_->text(row, col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    model_->setText(row, col, text);
}

void FlexGrid::beginBatch() {
    if (batches_++ == 0) {
        model_->holdChanges();
        // A header that redraws nothing sets a section's width in constant
        // time; otherwise each width finds its place by walking every
        // section before it.
        horizontalHeader()->setUpdatesEnabled(false);
        frozen_->horizontalHeader()->setUpdatesEnabled(false);
    }
}

void FlexGrid::endBatch() {
    // An end without a begin is ignored. With two nested batches the first end only lowers the
    // count from 2 to 1; the second goes on to show everything.
    if (batches_ == 0 || --batches_ > 0) {
        return;
    }
    horizontalHeader()->setUpdatesEnabled(true);
    frozen_->horizontalHeader()->setUpdatesEnabled(true);
    model_->releaseChanges();
    showCurrentCell();
    // The model's signal covers texts, colours and alignments but not widths, so both viewports
    // are repainted whole.
    viewport()->update();
    frozen_->viewport()->update();
}

void FlexGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozenColumn();
}

void FlexGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        frozen_->setFont(font());
    } else if (event->type() == QEvent::PaletteChange) {
        // The model keeps copies of these colours, so a new palette reaches the fixed cells only
        // when they are passed again.
        model_->setFixedColors(palette().color(QPalette::Button),
                               palette().color(QPalette::ButtonText));
    }
}

void FlexGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The user moved the current cell with the mouse or the keyboard.
    if (current.isValid()) {
        row_ = current.row();
        col_ = current.column();
    }
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    // Moving left onto a column that lies under column 0: scroll it out.
    if (action == MoveLeft && next.column() > 0 &&
        visualRect(next).left() < frozen_->columnWidth(0)) {
        // With column 0 at 64 pixels and the target's left edge at 40, the bar moves back by 24,
        // which puts that edge at 64, just clear of the frozen view.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(next).left() -
                                        frozen_->columnWidth(0));
    }
    return next;
}

void FlexGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Scrolling to column 0 would pull the other columns back to their start, though column 0 is
    // in sight at any sideways position.
    if (!settingCurrent_ && index.column() > 0) {
        QTableView::scrollTo(index, hint);
    }
}

void FlexGrid::showColWidth(int col) {
    const int pixels = TwipsToPixels(widths_[static_cast<std::size_t>(col)]);
    setColumnWidth(col, pixels);
    frozen_->setColumnWidth(col, pixels);
    if (col == 0) {
        placeFrozenColumn();
    }
}

void FlexGrid::placeFrozenColumn() {
    const int width = cols() > 0 ? columnWidth(0) : 0;
    // The viewport starts inside the frame, so the overlay is offset by the frame's width to match
    // it.
    frozen_->setGeometry(frameWidth(), frameWidth(), width, viewport()->height());
    frozen_->setVisible(width > 0);
}

void FlexGrid::showCurrentCellUnlessBatched() {
    if (batches_ == 0) {
        showCurrentCell();
    }
}

void FlexGrid::showCurrentCell() {
    if (rows() > 0 && cols() > 0) {
        // setCurrentIndex calls currentChanged, and through it scrollTo, before it returns; the
        // flag tells scrollTo that code set the cell. NoUpdate leaves the selection untouched.
        settingCurrent_ = true;
        selectionModel()->setCurrentIndex(model_->index(row_, col_), QItemSelectionModel::NoUpdate);
        settingCurrent_ = false;
    }
}

} // namespace window
