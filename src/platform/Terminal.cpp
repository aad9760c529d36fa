/*
 * Asks the C runtime and the console on Windows, or isatty and an ioctl elsewhere, about the
 * standard streams.
 */
#include "Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

bool IsTerminal(StandardStream stream) {
    return _isatty(stream == StandardStream::Output ? 1 : 2) != 0;
}

std::size_t TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!IsTerminal(StandardStream::Output) ||
        !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    // Right is inclusive: a window from column 0 to 119 is 120 wide. The buffer is not used, as it
    // can be wider than the window.
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

#else

bool IsTerminal(StandardStream stream) {
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::size_t TerminalColumns() {
    struct winsize size {};
    if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

#endif

} // namespace platform
