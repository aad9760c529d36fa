// linefloor FILE...: reads each file and finds every line end, and nothing
// more. The floor that `battlelog json` over the same files is timed against.
#include "LineEnds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    bench::LineCount count;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!bench::CountFileLineEnds(argv[i], count)) {
            std::fprintf(stderr, "linefloor: cannot read %s\n", argv[i]);
            status = 1;
        }
    }
    std::printf("%zu lines, %zu bytes of text\n", count.lines, count.bytes);
    return status;
}
