// libFuzzer target: the log reader's chunked reading of a file. A file must
// give the same lines, and end the same way, as the same bytes held in
// memory, wherever its chunks happen to be cut.
//
// Input: one byte choosing the padding, then the bytes of the file. With an
// odd first byte the bytes are put behind enough padding lines that the
// reader's first chunk of 256 KiB ends inside them, at a place the next two
// bytes choose, so that lines and CR LF pairs are cut between chunks.
#include "logreading/LogFormatError.h"
#include "logreading/LogSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kFirstChunk = 256 * 1024;

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The fuzzer's own file, on a memory file system where there is one,
// removed when the fuzzer ends.
class ScratchFile {
public:
    ScratchFile() {
        std::string base = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
            base = tmp;
        }
        if (::access("/dev/shm", W_OK | X_OK) == 0) {
            base = "/dev/shm";
        }
        path_ = base + "/fuzz-logfile-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        Check(fd >= 0, "a temporary file can be made");
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& ThePath() {
    static const ScratchFile file;
    return file.path();
}

// The next line of `source`, or the message that ends its reading.
struct Step {
    std::string line;
    std::string end;
    std::size_t lineNumber = 0;
    bool operator==(const Step&) const = default;
};

Step Next(logreading::LogSource& source) {
    try {
        std::string line(source.nextLine());
        return {std::move(line), {}, source.lineNumber()};
    } catch (const logreading::LogFormatError& error) {
        return {{}, error.what(), source.lineNumber()};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (data[0] % 2 == 1) {
        const std::size_t into = (data[1] | (data[2] << 8)) % (bytes.size() + 1);
        std::string padding;
        while (padding.size() + 4096 <= kFirstChunk - into) {
            padding += std::string(4095, 'p') + "\n";
        }
        padding.append(kFirstChunk - into - padding.size(), 'q');
        bytes.insert(0, padding);
    }
    {
        std::ofstream out(ThePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Check(static_cast<bool>(out), "the fuzzer's file is written");
    }
    std::string why;
    const auto file = logreading::LogSource::OpenFile(ThePath(), why);
    Check(file != nullptr, "a regular file opens");
    const auto memory = logreading::LogSource::FromBytes(bytes);
    for (;;) {
        const Step fromFile = Next(*file);
        Check(fromFile == Next(*memory), "a file gives the lines, and the end, its bytes give");
        if (!fromFile.end.empty()) {
            return 0;
        }
    }
}
