// The bar chart: its names and counts, the tooltip, whole-number ticks,
// colours from light and dark palettes, and saving it as PNG, PDF and CSV
// (also through its context menu).
#include "window/BarChart.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace windowtest {
namespace {

using window::BarChart;
using window::Chart;

// Setting a colour without a group sets it for the active, inactive and disabled states alike, so
// the expected colours do not depend on whether the chart has focus.
QPalette Palette(const QColor& base, const QColor& text, const QColor& highlight) {
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Window, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Highlight, highlight);
    return palette;
}

// Each test gets a fresh chart of three names and two sets. Counts belong to names by position:
// row 0 has 5 wins and 3 losses. The chart stays hidden until a test calls show().
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart_ = std::make_unique<BarChart>("Player");
        chart_->setObjectName("TestChart");
        // The names bring letters outside ASCII and a comma, which the CSV must quote; the 0 gives
        // a bar without length.
        chart_->setBars(
            {"Þórir Zoë", "Zaynab", "Aldric, the Bold"},
            {{"Wins", Chart::Tone::Gain, {5, 0, 12}}, {"Losses", Chart::Tone::Loss, {3, 7, 1}}});
    }

    // Tests that use pixel positions or ticks call this first, and again after changing the bars:
    // the replot works out the ticks and layout for the current data.
    void show() {
        chart_->resize(700, 400);
        chart_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart_.get()));
        chart_->replot();
    }

    std::unique_ptr<BarChart> chart_;
};

TEST_F(ChartTest, TheDataAsCsvHasTheHeadingsAndOneLineAName) {
    EXPECT_EQ(chart_->csv(), "Player,Wins,Losses\r\n"
                             "Þórir Zoë,5,3\r\n"
                             "Zaynab,0,7\r\n"
                             "\"Aldric, the Bold\",12,1\r\n");
}

TEST_F(ChartTest, TheTooltipGivesTheNameAndEachCountOfTheRowUnderThePointer) {
    show();
    // Row 1 has 0 wins, so even the centre of a bar without length must lead back to its row.
    for (int row = 0; row < 3; ++row) {
        for (std::size_t set = 0; set < 2; ++set) {
            const QPoint at = chart_->barCentre(row, set);
            ASSERT_EQ(chart_->rowAt(at), row) << row << " " << set;
        }
    }
    // The pointer is on the Losses bar here and on a Wins bar next, yet both tooltips list both
    // sets.
    EXPECT_EQ(chart_->toolTipAt(chart_->barCentre(0, 1)), "Þórir Zoë\nWins: 5\nLosses: 3");
    EXPECT_EQ(chart_->toolTipAt(chart_->barCentre(2, 0)), "Aldric, the Bold\nWins: 12\nLosses: 1");
    EXPECT_EQ(chart_->toolTipAt(QPoint(1, 1)), "");
    // The first name is at the top.
    EXPECT_LT(chart_->barCentre(0, 0).y(), chart_->barCentre(2, 0).y());
}

TEST_F(ChartTest, TheCountAxisHasWholeNumbersOnly) {
    for (const std::int64_t most : {1, 3, 7, 12, 2500}) {
        chart_->setBars({"A"}, {{"Wins", Chart::Tone::Gain, {most}}});
        show();
        const QVector<double> ticks = chart_->xAxis->tickVector();
        // Without this, an empty tick list would pass the loop below unchecked.
        ASSERT_FALSE(ticks.isEmpty()) << most;
        for (const double tick : ticks) {
            EXPECT_EQ(tick, std::round(tick)) << most;
        }
        // The labels need their own check, as a whole tick can still be printed with an exponent,
        // such as 2.5e+03 for 2500.
        for (const QString& label : chart_->xAxis->tickVectorLabels()) {
            EXPECT_FALSE(label.contains('.') || label.contains('e')) << label.toStdString();
        }
        EXPECT_GE(chart_->xAxis->range().upper, static_cast<double>(most));
    }
}

TEST_F(ChartTest, NamesAreWholeWhereTheyFitAndShortenedWhereTheyDoNot) {
    const QString longName = QString(60, QChar(u'Ł'));
    chart_->setBars({"Aldric", longName}, {{"Wins", Chart::Tone::Gain, {1, 2}}});
    show();
    EXPECT_EQ(chart_->shownName(0), "Aldric");
    // 0x2026 is the ellipsis, one character in a QString. With the size check below, at most 58
    // characters can stand before it.
    EXPECT_TRUE(chart_->shownName(1).endsWith(QChar(0x2026))) << chart_->shownName(1).toStdString();
    EXPECT_LT(chart_->shownName(1).size(), longName.size());
    // The tooltip has the whole name.
    EXPECT_TRUE(chart_->toolTipAt(chart_->barCentre(1, 0)).startsWith(longName));
}

TEST_F(ChartTest, ColoursComeFromThePaletteAndStandOutFromItsBase) {
    struct Case {
        const char* name;
        QPalette palette;
        bool dark;
    };
    // No highlight here would pass unchanged as a bar colour. Their lightness is about 123 and 162
    // on white, where 120 is the limit, and 130 and 48 on dark bases, where 150 is needed. The
    // grey one also has no hue: Qt reports -1.
    const Case cases[] = {
        {"light", Palette(Qt::white, Qt::black, QColor(0x30, 0x8c, 0xc6)), false},
        {"dark", Palette(QColor(0x20, 0x20, 0x20), Qt::white, QColor(0x2a, 0x82, 0xda)), true},
        {"dark, dark highlight", Palette(Qt::black, QColor(0xdd, 0xdd, 0xdd), QColor(0, 0, 0x60)),
         true},
        {"grey highlight", Palette(Qt::white, Qt::black, Qt::gray), false},
    };
    // The chart is neither shown nor given its bars again, so the change of palette alone must
    // recolour the brushes and labels.
    for (const Case& c : cases) {
        chart_->setPalette(c.palette);
        const QColor gain = chart_->bars(0)->brush().color();
        const QColor loss = chart_->bars(1)->brush().color();
        EXPECT_EQ(gain, Chart::colour(c.palette, Chart::Tone::Gain)) << c.name;
        EXPECT_EQ(loss, Chart::colour(c.palette, Chart::Tone::Loss)) << c.name;
        EXPECT_GT(std::abs(gain.hslHue() - loss.hslHue()), 90) << c.name;
        for (const QColor& bar : {gain, loss}) {
            if (c.dark) {
                EXPECT_GE(bar.lightness(), 150) << c.name;
            } else {
                EXPECT_LE(bar.lightness(), 120) << c.name;
            }
        }
        // The pixel near the corner lies outside the bars and shows the background.
        EXPECT_EQ(chart_->toPixmap(200, 100).toImage().pixelColor(1, 1),
                  c.palette.color(QPalette::Base))
            << c.name;
        EXPECT_EQ(chart_->xAxis->tickLabelColor(), c.palette.color(QPalette::Text)) << c.name;
    }
}

TEST_F(ChartTest, SavesAsPngPdfAndCsv) {
    QTemporaryDir folder;
    const QString png = folder.filePath("Zoë chart.png");
    const QString pdf = folder.filePath("Zoë chart.pdf");
    const QString csv = folder.filePath("Zoë chart.csv");
    ASSERT_TRUE(chart_->save(Chart::SaveKind::Png, png));
    ASSERT_TRUE(chart_->save(Chart::SaveKind::Pdf, pdf));
    ASSERT_TRUE(chart_->save(Chart::SaveKind::Csv, csv));
    const QImage picture(png);
    // The chart was never shown or resized here, so this size comes from save() itself.
    EXPECT_EQ(picture.size(), QSize(800, 500));
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(csvFile.readAll().toStdString(), chart_->csv());

    // The folder "missing" is never made, so the file cannot be created and save() must report
    // that by returning false.
    const QString nowhere = folder.filePath("missing/chart");
    EXPECT_FALSE(chart_->save(Chart::SaveKind::Png, nowhere + ".png"));
    EXPECT_FALSE(chart_->save(Chart::SaveKind::Csv, nowhere + ".csv"));
}

TEST_F(ChartTest, TheContextMenuSavesTheChosenFile) {
    QTemporaryDir folder;
    // Without a parent the menu belongs to the test, which deletes it through the pointer.
    std::unique_ptr<QMenu> menu(chart_->makeMenu(nullptr));
    for (const char* name : {"ChartSavePng", "ChartSavePdf", "ChartSaveCsv"}) {
        EXPECT_NE(menu->findChild<QAction*>(name), nullptr) << name;
    }
    // The dialog is looked up straight after the trigger, so the action must open it and return
    // without waiting for an answer.
    menu->findChild<QAction*>("ChartSaveCsv")->trigger();
    auto* dialog = chart_->findChild<QFileDialog*>("ChartSaveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->windowModality(), Qt::ApplicationModal);
    const QString file = folder.filePath("data.csv");
    // Stands in for the user's choice; the file must be written by the time the signal returns,
    // since it is read next.
    emit dialog->fileSelected(file);
    dialog->close();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), chart_->csv());
}

} // namespace
} // namespace windowtest
