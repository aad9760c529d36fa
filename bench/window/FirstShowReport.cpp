#include "FirstShowReport.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace benchwindow {

FirstShowReport::FirstShowReport(QWidget* window) : window_(window) {
    window_->installEventFilter(this);
}

bool FirstShowReport::eventFilter(QObject* watched, QEvent* event) {
    // The first paint comes within the expose; a zero timer runs after it.
    if (watched == window_ && event->type() == QEvent::Paint && !done_) {
        done_ = true;
        QTimer::singleShot(0, this, &FirstShowReport::report);
    }
    return false;
}

void FirstShowReport::report() {
    if (const char* fd = std::getenv("BENCH_REPORT_FD"); fd != nullptr) {
        // The peak resident memory so far, in KiB, as the kernel counts it
        // for this program alone (not for the process that started it).
        long peakKiB = 0;
        if (std::FILE* status = std::fopen("/proc/self/status", "r"); status != nullptr) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                if (std::sscanf(line, "VmHWM: %ld", &peakKiB) == 1) {
                    break;
                }
            }
            std::fclose(status);
        }
        const std::string text = std::to_string(peakKiB) + "\n";
        (void)::write(std::atoi(fd), text.data(), text.size());
    }
    QApplication::quit();
}

} // namespace benchwindow
