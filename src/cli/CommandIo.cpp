/*
 * Sends bytes to a stdio stream and keeps the text of the first error, so a flush after a short
 * write still answers false with the original reason.
 */
#include "CommandIo.h"

#include "battles/Formats.h"

#include <cerrno>
#include <cstring>

namespace cli {

static_assert(kWholeWidth == battles::kAnyWidth);

bool FileStream::write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed();
        return false;
    }
    return true;
}

bool FileStream::flush() {
    if (std::fflush(file_) != 0) {
        failed();
    }
    return failure_.empty();
}

void FileStream::failed() {
    if (failure_.empty()) {
        failure_ = std::strerror(errno);
    }
}

} // namespace cli
