// What a battlelog command comes to, run in this process or as one of its
// own: its status and what it wrote to out and err.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace commandtest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace commandtest
