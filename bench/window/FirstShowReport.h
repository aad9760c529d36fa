// For the start-up benchmark: tells the process that started this one when
// a window has first been shown and painted, then ends the event loop.
#pragma once

#include <QObject>

class QWidget;

namespace benchwindow {

// Watches `window`; once it has been painted for the first time, writes the
// program's peak resident memory so far, in KiB, as one line of text to the
// file descriptor named by the environment variable BENCH_REPORT_FD (when
// set), and quits the application.
class FirstShowReport : public QObject {
public:
    explicit FirstShowReport(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    QWidget* window_;
    bool done_ = false;
};

} // namespace benchwindow
