// Ends the viewer on SIGTERM, SIGINT and SIGHUP (a logout, a closed
// terminal, kill or Ctrl+C) the way a click on the close box does, so that
// the window's unload runs once and the folder on show is saved.
#pragma once

#include <QObject>
#include <array>
#include <signal.h>

class QSocketNotifier;
class QWidget;

namespace window {

class SignalCloser : public QObject {
    Q_OBJECT
public:
    // Catches the three signals while it lives; when one comes, the event
    // loop closes `window` (which must outlive this object) and then emits
    // caught(). A modal box or a menu open at that time is closed first, and
    // the window only once the code waiting on it has carried on. A second
    // signal of the same kind ends the process at once. One at a time in a
    // process; throws std::system_error when the signals cannot be caught.
    explicit SignalCloser(QWidget* window, QObject* parent = nullptr);
    // Gives the signals back to the handlers they had before.
    ~SignalCloser() override;
    SignalCloser(const SignalCloser&) = delete;
    SignalCloser& operator=(const SignalCloser&) = delete;

    // The signals it catches. None on Windows, which ends a program by
    // closing its windows, as the close box does.
#ifdef _WIN32
    static constexpr std::array<int, 0> kSignals = {};
#else
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
#endif

signals:
    // The window has been closed because of `signal`.
    void caught(int signal);

private:
    void onSignalled();
    void closeWhenUnwound();

    QWidget* window_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
#ifndef _WIN32
    std::array<struct sigaction, kSignals.size()> previous_{};
#endif
    int signal_ = 0;
};

} // namespace window
