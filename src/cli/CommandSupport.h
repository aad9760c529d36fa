// What the commands over many logs share: the progress line on a terminal,
// the width their tables are fitted to, and the copies that differ.
#pragma once

#include "TableWidth.h"
#include "ladder/Ladder.h"
#include "platform/Terminal.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace cli {

// "Reading logs: done/total" on stderr, only when it is a terminal and the
// work takes more than a moment; gone again when done.
class Progress {
public:
    Progress()
        : shown_(platform::IsTerminal(platform::StandardStream::Error)), start_(Clock::now()) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t done, std::size_t total) {
        if (!shown_ || done >= total) {
            return;
        }
        const auto now = Clock::now();
        if (now - start_ < std::chrono::milliseconds(700) ||
            now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::fprintf(stderr, "\rReading logs: %zu/%zu", done, total);
        std::fflush(stderr);
        written_ = true;
    }
    void clear() {
        if (written_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            written_ = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool written_ = false;
    Clock::time_point start_;
    Clock::time_point last_{};
};

// One line on stderr for each battle whose copies differ in figures the
// copies' rule does not look at: the fields, then the files.
void ReportDisagreements(const std::vector<ladder::Disagreement>& disagreements);

} // namespace cli
