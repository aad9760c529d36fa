// libFuzzer target: the settings file and the Wine registry read from any
// bytes. Neither may crash, and a value the settings file accepts must read
// back as written.
//
// Input: one byte choosing what to do, then the file's bytes; for the
// settings file the last 32 bytes, when there are that many, give a section,
// a key and a value to write.
#include "platform/WineRegistry.h"
#include "settings/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void FuzzProfile(std::string_view bytes) {
    std::string_view write;
    if (bytes.size() >= 32) {
        write = bytes.substr(bytes.size() - 32);
        bytes.remove_suffix(32);
    }
    settings::ProfileFile file(bytes);
    Check(file.Text() == bytes, "an unchanged file keeps its bytes");
    (void)file.Value("Logfile Path", "Dir");
    if (write.empty()) {
        return;
    }
    const std::string_view section = write.substr(0, 8);
    const std::string_view key = write.substr(8, 8);
    const std::string_view value = write.substr(16);
    if (file.SetValue(section, key, value)) {
        const auto read = file.Value(section, key);
        Check(read.has_value() && *read == value, "a written value reads back");
        settings::ProfileFile again(file.Text());
        const auto reread = again.Value(section, key);
        Check(reread.has_value() && *reread == value, "a written value survives the file");
    }
}

void FuzzRegistry(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    (void)platform::WineRegistry::ReadString(
        in, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe", "Path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        FuzzProfile(bytes);
    } else {
        FuzzRegistry(bytes);
    }
    return 0;
}
