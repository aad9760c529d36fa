// The unit grid control: its size, cells, widths, alignment and current
// cell.
#include "window/FlexGrid.h"

#include "window/FlexGridModel.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace windowtest {
namespace {

using window::FlexGrid;

// A new fixture is built for each test, so each starts with its own grid of rows 0 to 2 and
// columns 0 to 3.
class FlexGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid_.setRows(3);
        grid_.setCols(4);
    }
    // Reads through the model rather than the grid's getters, which checks what a view would be
    // given to paint. A colour that was never set comes back as an invalid QVariant.
    QVariant role(int row, int col, int r) const {
        return grid_.model()->data(grid_.model()->index(row, col), r);
    }
    FlexGrid grid_;
};

TEST_F(FlexGridTest, ClearEmptiesTextsAndColoursButKeepsSizeWidthsAndAlignment) {
    grid_.setTextMatrix(1, 2, "x");
    grid_.setRow(1);
    grid_.setCol(2);
    grid_.setCellBackColor(Qt::red);
    grid_.setCellForeColor(Qt::blue);
    grid_.setColWidth(2, 1500);
    grid_.setColAlignment(2, Qt::AlignCenter);
    // Without these two checks the test would also pass if the colours had never been stored.
    ASSERT_EQ(role(1, 2, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    ASSERT_EQ(role(1, 2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));

    grid_.clear();

    EXPECT_EQ(grid_.textMatrix(1, 2), "");
    EXPECT_FALSE(role(1, 2, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(role(1, 2, Qt::ForegroundRole).isValid());
    EXPECT_EQ(grid_.rows(), 3);
    EXPECT_EQ(grid_.cols(), 4);
    EXPECT_EQ(grid_.colWidth(2), 1500);
    // Widths are set in units of which 15 make a pixel, while columnWidth is in pixels: 1500 / 15
    // = 100.
    EXPECT_EQ(grid_.columnWidth(2), 100);
    EXPECT_EQ(grid_.colAlignment(2), Qt::AlignCenter);
}

TEST_F(FlexGridTest, ResizingKeepsTheCellsThatStayAndAddsEmptyDefaultColumns) {
    grid_.setTextMatrix(2, 1, "kept");
    grid_.setTextMatrix(0, 3, "lost");
    grid_.setColWidth(3, 2000);

    // Shrinking to three columns drops column 3 with its text and width. The column 3 that comes
    // back with the growth to five must be a new one, not the old one shown again.
    grid_.setCols(3);
    grid_.setCols(5);

    EXPECT_EQ(grid_.model()->columnCount(), 5);
    EXPECT_EQ(grid_.textMatrix(2, 1), "kept");
    EXPECT_EQ(grid_.textMatrix(0, 3), "");
    EXPECT_EQ(grid_.colWidth(3), FlexGrid::kDefaultColWidth);
    EXPECT_EQ(grid_.colAlignment(4), Qt::AlignLeft | Qt::AlignVCenter);
}

// The cells beside and above the coloured one are checked too, so colouring a whole row or column
// would fail.
TEST_F(FlexGridTest, CellColoursGoToTheCurrentCellOnly) {
    grid_.setRow(2);
    grid_.setCol(3);
    grid_.setCellBackColor(Qt::green);

    EXPECT_EQ(grid_.row(), 2);
    EXPECT_EQ(grid_.col(), 3);
    EXPECT_EQ(grid_.currentIndex(), grid_.model()->index(2, 3));
    EXPECT_EQ(role(2, 3, Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_FALSE(role(2, 2, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(role(1, 3, Qt::BackgroundRole).isValid());
}

// Row 3 and column -1 lie just past the edges. Reading there gives an empty text or a width of 0,
// and a refused setRow leaves the current row at 0.
TEST_F(FlexGridTest, WritesOutsideTheGridAreIgnored) {
    grid_.setTextMatrix(3, 0, "x");
    grid_.setTextMatrix(0, -1, "x");
    grid_.setColWidth(9, 100);
    grid_.setRow(7);
    EXPECT_EQ(grid_.textMatrix(3, 0), "");
    EXPECT_EQ(grid_.row(), 0);
    EXPECT_EQ(grid_.colWidth(9), 0);
}

TEST_F(FlexGridTest, Column0StaysInPlaceWhenTheOthersScroll) {
    grid_.resize(300, 120);
    // One column of 87 pixels and eleven of the default 64 need 791, far more than the 300 of the
    // window, so there is something to scroll.
    grid_.setCols(12);
    grid_.setColWidth(0, 1300);
    grid_.setTextMatrix(1, 0, "label");
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    const auto* fixed = grid_.findChild<QTableView*>("fixedColumn");
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    // 1300 / 15 is 86.67, which rounds up to 87.
    EXPECT_EQ(fixed->width(), 87);

    grid_.scrollTo(grid_.model()->index(1, 11));

    // Proves that the grid did scroll. If it had not, column 0 would be in place anyway and the
    // checks below would show nothing.
    EXPECT_GT(grid_.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(fixed->x(), grid_.frameWidth());
    EXPECT_EQ(fixed->visualRect(grid_.model()->index(1, 0)).left(), 0);
}

TEST_F(FlexGridTest, ABatchReadsBackAtOnceAndShowsEverythingWhenItEnds) {
    grid_.resize(300, 120);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    QSignalSpy changes(grid_.model(), &QAbstractItemModel::dataChanged);
    {
        const window::FlexGridBatch batch(grid_);
        grid_.setCols(40);
        {
            // This batch ends while the outer one is still open. The count of 0 further down shows
            // that only the end of the outermost batch tells the views.
            const window::FlexGridBatch inner(grid_);
            grid_.setColWidth(30, 1500);
        }
        grid_.setColWidth(0, 1300);
        grid_.setTextMatrix(1, 30, "x");
        grid_.setColAlignment(30, Qt::AlignCenter);
        grid_.setRow(2);
        grid_.setCol(30);
        grid_.setCellBackColor(Qt::red);

        // Reads inside a batch must return the values just written, though the views have not
        // heard of them yet.
        EXPECT_EQ(grid_.textMatrix(1, 30), "x");
        EXPECT_EQ(grid_.colWidth(30), 1500);
        EXPECT_EQ(grid_.row(), 2);
        EXPECT_EQ(grid_.col(), 30);
        EXPECT_EQ(changes.count(), 0) << "the views were told before the batch ended";
    }
    // All the changes above arrive as a single signal, and the view's current index moves at the
    // same moment.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(grid_.currentIndex(), grid_.model()->index(2, 30));
    EXPECT_EQ(role(2, 30, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    // The widths are in place, every column after the wider one moved on.
    EXPECT_EQ(grid_.columnWidth(30), 100);
    EXPECT_EQ(grid_.columnViewportPosition(31) - grid_.columnViewportPosition(30), 100);
    EXPECT_EQ(grid_.columnViewportPosition(30) - grid_.columnViewportPosition(29), 64);
    const auto* fixed = grid_.findChild<QTableView*>("fixedColumn");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->width(), 87);
    // The fixed view shares the grid's model, so it has to hide every column but 0. Column 39 did
    // not exist before the batch, which shows that new columns are hidden as well.
    EXPECT_FALSE(fixed->isColumnHidden(0));
    EXPECT_TRUE(fixed->isColumnHidden(39));
}

} // namespace
} // namespace windowtest
