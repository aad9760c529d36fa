#include "window/SignalCloser.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <system_error>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace window {

#ifdef _WIN32

SignalCloser::SignalCloser(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

SignalCloser::~SignalCloser() = default;

void SignalCloser::onSignalled() {}

void SignalCloser::closeWhenUnwound() {}

#else

namespace {

// A signal handler can reach nothing but what lies at a fixed place: the
// write end of the live closer's pipe.
std::atomic<int> writeEnd{-1};

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a signal that will be seen.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalCloser::SignalCloser(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the signal pipe");
    }
    writeEnd.store(pipe_[1]);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalCloser::onSignalled);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: if closing hangs, the same signal again ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
}

SignalCloser::~SignalCloser() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    writeEnd.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void SignalCloser::onSignalled() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        if (signal_ == 0) {
            signal_ = byte;
        }
    }
    if (signal_ != 0) {
        notifier_->setEnabled(false); // one close is enough
        closeWhenUnwound();
    }
}

void SignalCloser::closeWhenUnwound() {
    // A modal box or a menu runs an event loop of its own inside the code
    // that opened it; closing the window under that code would pull the
    // state it works on away. End the inner loop, and come back once it has
    // returned to the program's own loop.
    if (QThread::currentThread()->loopLevel() > 1) {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        } else if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        QTimer::singleShot(10, this, &SignalCloser::closeWhenUnwound);
        return;
    }
    window_->close();
    emit caught(signal_);
}

#endif

} // namespace window
