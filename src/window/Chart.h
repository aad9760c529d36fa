// The base of the viewer's charts, drawn with QCustomPlot. Its colours follow
// the widget's palette, light or dark, and a series has the colour of what it
// stands for in every chart (wins and kills one, losses and deaths another);
// a tooltip tells the values under the pointer; the context menu saves the
// chart as PNG or PDF, or its data as CSV.
//
// A chart derives from it, draws its plottables on the axes it is given,
// colours them in applyPalette() with colour(), and gives csv() and
// toolTipAt().
#pragma once

#include <QString>
#include <qcustomplot.h>
#include <string>

class QMenu;

namespace window {

class Chart : public QCustomPlot {
    Q_OBJECT
public:
    // What a series stands for, which sets its colour: Gain for wins and
    // kills, Loss for losses and deaths, Plain for a measure of neither kind
    // (a rating, say).
    enum class Tone { Gain, Loss, Plain };

    // How Save As writes the chart.
    enum class SaveKind { Png, Pdf, Csv };

    explicit Chart(QWidget* parent = nullptr);

    // The colour of `tone` on `palette`; it stands out from the palette's
    // base colour, light or dark.
    static QColor colour(const QPalette& palette, Tone tone);
    QColor colour(Tone tone) const { return colour(palette(), tone); }

    // The title above the chart.
    void setTitle(const QString& title);
    QString title() const;

    // The data on show as CSV (UTF-8, a header row first, CR LF line ends).
    virtual std::string csv() const = 0;
    // The tooltip's text at `pos` (in the widget); empty where there is none.
    virtual QString toolTipAt(const QPoint& pos) const = 0;

    // Writes the chart or its data to `file`; false when that fails. A
    // picture has the chart's size on screen, or 800 by 500 for a chart not
    // yet shown.
    bool save(SaveKind kind, const QString& file);

    // The context menu: Save as PNG..., Save as PDF..., Save Data as CSV...
    // (named ChartSavePng, ChartSavePdf and ChartSaveCsv), each asking for
    // the file in a dialog named "ChartSaveDialog", not modal to the program,
    // and showing a failure in a box named "ChartSaveError". The caller owns
    // the menu.
    QMenu* makeMenu(QWidget* parent);

protected:
    // Colours the chart from its palette: the base colours the background,
    // axes, grid, title and legend; a chart adds its plottables. Called on
    // construction and whenever the palette changes; replots after.
    virtual void applyPalette();
    // Calls applyPalette() and replots.
    void recolour();

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void chooseFile(SaveKind kind);

    QCPTextElement* title_;
};

} // namespace window
