/*
 * Lays out a QCustomPlot with a title row above the axes and a legend row below, and colours them
 * from the widget's palette. A palette change leads to recolour(), which calls the virtual
 * applyPalette() and then replots, so a derived chart's own colours follow too. The context menu
 * leads through chooseFile() to save(), which draws a picture or writes the text of the virtual
 * csv(). Tooltip texts come from the virtual toolTipAt().
 */
#include "window/Chart.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolTip>
#include <algorithm>

namespace window {

namespace {

// The size of a picture of a chart that is not on screen.
constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 500;

// `colour` with the lightness that stands out from a dark or a light base.
QColor AgainstBase(QColor colour, bool darkBase) {
    const QColor hsl = colour.toHsl();
    // HSL lightness runs from 0 to 255. A lightness of 128 becomes 150 on a dark base and 120 on a
    // light one, while 200 stays as it is on a dark base.
    const int lightness =
        darkBase ? std::max(hsl.lightness(), 150) : std::min(hsl.lightness(), 120);
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
}

// `a` and `b` mixed, `share` (0 to 1) of `b`.
QColor Mix(const QColor& a, const QColor& b, double share) {
    const auto blend = [share](int x, int y) {
        // Adding 0.5 makes the cast round to the nearest integer, as a blend of two channels is
        // not negative: 0 and 255 with a share of 0.5 give 127.5 + 0.5 = 128.
        return static_cast<int>(x + (y - x) * share + 0.5);
    };
    return QColor(blend(a.red(), b.red()), blend(a.green(), b.green()), blend(a.blue(), b.blue()));
}

} // namespace

Chart::Chart(QWidget* parent) : QCustomPlot(parent) {
    // The new row 0 pushes the axis rect down to row 1, which leaves row 2 for the legend.
    plotLayout()->insertRow(0);
    title_ = new QCPTextElement(this, QString());
    QFont bold = font();
    bold.setBold(true);
    title_->setFont(bold);
    plotLayout()->addElement(0, 0, title_);

    // The legend below the plot, its entries side by side, in the middle:
    // the empty elements either side take the room it does not need.
    auto* below = new QCPLayoutGrid;
    plotLayout()->addElement(2, 0, below);
    below->addElement(0, 0, new QCPLayoutElement(this));
    // addElement() takes the legend out of the axis rect's inset layout, where QCustomPlot puts it
    // at first.
    below->addElement(0, 1, legend);
    below->addElement(0, 2, new QCPLayoutElement(this));
    // QCustomPlot wants stretch factors above zero, so 0.001 serves as next to none: the legend
    // keeps about its minimum width and the outer columns share the rest.
    below->setColumnStretchFactors({1, 0.001, 1});
    below->setMargins(QMargins(0, 0, 0, 4));
    plotLayout()->setRowStretchFactor(2, 0.001);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setVisible(true);
    legend->setFont(font());
    // A virtual call in a constructor does not reach a derived class, so a derived chart has to
    // colour its plottables itself once they exist. The title and legend must be in place before
    // this call.
    Chart::applyPalette();
}

QColor Chart::colour(const QPalette& palette, Tone tone) {
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    const QColor highlight = palette.color(QPalette::Highlight).toHsl();
    // A grey highlight has no hue: blue then, with orange against it.
    const bool grey = highlight.hslHue() < 0 || highlight.hslSaturation() < 40;
    // With the fallback hue of 210, Loss gets (210 + 180) % 360 = 30. The saturation floor of 120
    // keeps a pale highlight from giving two near-greys.
    const int hue = grey ? 210 : highlight.hslHue();
    const int saturation = grey ? 160 : std::max(highlight.hslSaturation(), 120);
    switch (tone) {
    case Tone::Gain:
        return AgainstBase(QColor::fromHsl(hue, saturation, highlight.lightness()), dark);
    case Tone::Loss:
        // The opposite hue, so that the two never look alike.
        return AgainstBase(QColor::fromHsl((hue + 180) % 360, saturation, highlight.lightness()),
                           dark);
    case Tone::Plain:
        break;
    }
    return palette.color(QPalette::Text);
}

void Chart::setTitle(const QString& title) {
    title_->setText(title);
}

QString Chart::title() const {
    return title_->text();
}

// Sets pens, brushes and colours only; they show at the next replot, which recolour() does.
void Chart::applyPalette() {
    const QPalette colours = palette();
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    const QColor grid = Mix(base, text, 0.2);
    setBackground(base);
    for (QCPAxis* axis : axisRect()->axes()) {
        axis->setBasePen(QPen(Mix(base, text, 0.5)));
        axis->setTickPen(QPen(Mix(base, text, 0.5)));
        axis->setSubTickPen(QPen(Mix(base, text, 0.5)));
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
        axis->grid()->setZeroLinePen(QPen(grid));
    }
    title_->setTextColor(text);
    legend->setBrush(base);
    legend->setBorderPen(Qt::NoPen);
    legend->setTextColor(text);
}

void Chart::recolour() {
    applyPalette();
    replot();
}

bool Chart::save(SaveKind kind, const QString& file) {
    // Zero makes QCustomPlot use the widget's current size. isVisible() is also false while a
    // parent is hidden, so a chart on a hidden page gets the fixed size.
    const int width = isVisible() ? 0 : kPictureWidth;
    const int height = isVisible() ? 0 : kPictureHeight;
    switch (kind) {
    case SaveKind::Png:
        return savePng(file, width, height);
    case SaveKind::Pdf:
        return savePdf(file, width, height, QCP::epNoCosmetic, QString(), title());
    case SaveKind::Csv:
        break;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
    // short write leaves an existing file as it was. Without the Text flag the line ends of csv()
    // stay unchanged.
    QSaveFile out(file);
    const std::string text = csv();
    return out.open(QIODevice::WriteOnly) &&
           out.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size()) &&
           out.commit();
}

QMenu* Chart::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ChartMenu"));
    const auto add = [this, menu](const char* name, const QString& text, SaveKind kind) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        // With this chart as the context, the connection ends when the chart is destroyed, even if
        // the menu has another parent.
        connect(action, &QAction::triggered, this, [this, kind] { chooseFile(kind); });
    };
    add("ChartSavePng", tr("Save as PNG..."), SaveKind::Png);
    add("ChartSavePdf", tr("Save as PDF..."), SaveKind::Pdf);
    add("ChartSaveCsv", tr("Save Data as CSV..."), SaveKind::Csv);
    return menu;
}

void Chart::chooseFile(SaveKind kind) {
    struct Form {
        const char* suffix;
        QString filter;
    };
    const Form form = kind == SaveKind::Png   ? Form{"png", tr("PNG pictures (*.png)")}
                      : kind == SaveKind::Pdf ? Form{"pdf", tr("PDF documents (*.pdf)")}
                                              : Form{"csv", tr("CSV files (*.csv)")};
    // The object name becomes the suggested file name: a chart named "Wins" offers "Wins.png" for
    // a PNG.
    const QString name = objectName().isEmpty() ? QStringLiteral("chart") : objectName();
    auto* dialog = new QFileDialog(this, tr("Save Chart"),
                                   name + QLatin1Char('.') + QLatin1String(form.suffix));
    dialog->setObjectName(QStringLiteral("ChartSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(form.filter);
    dialog->setDefaultSuffix(QLatin1String(form.suffix));
    // Runs after chooseFile() has returned, since open() does not wait for the user; hence the
    // capture of kind by value.
    connect(dialog, &QFileDialog::fileSelected, this, [this, kind](const QString& file) {
        if (save(kind, file)) {
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Save Chart"),
                                    tr("Cannot write %1.").arg(QDir::toNativeSeparators(file)),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("ChartSaveError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    dialog->open();
}

bool Chart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // toolTipAt() wants the position in the widget, QToolTip the one on the screen. An empty
        // text also hides a tip left over from an earlier position.
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QCustomPlot::event(event);
}

void Chart::changeEvent(QEvent* event) {
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        recolour();
    } else if (event->type() == QEvent::FontChange) {
        legend->setFont(font());
        replot();
    }
}

void Chart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu has to outlive this method and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace window
