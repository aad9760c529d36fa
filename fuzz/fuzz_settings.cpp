// libFuzzer target: the settings file and the Wine registry read from any
// bytes, in memory and through files in a temporary folder. Nothing may
// crash or block, a value the settings file accepts must read back as
// written, a file and memory must give the same answers, and a save must
// leave a whole file or nothing changed.
//
// Input: one byte choosing what to do, then the file's bytes; for the
// settings file the last 32 bytes, when there are that many, give a section,
// a key and a value to write, and for the save through files the byte after
// the first chooses what stands at the path beforehand.
#include "platform/WineRegistry.h"
#include "settings/Module_INI.h"
#include "settings/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kGameKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Medieval_TW.exe";

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The fuzzer's own folder, on a memory file system where there is one (a
// save flushes to disk), made once and emptied before each input.
class Scratch {
public:
    Scratch() {
        std::string base = "/tmp";
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
            base = tmp;
        }
        if (::access("/dev/shm", W_OK | X_OK) == 0) {
            base = "/dev/shm";
        }
        std::string pattern = std::string(base) + "/fuzz-settings-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        folder_ = pattern;
    }
    ~Scratch() {
        Clear();
        ::rmdir(folder_.c_str());
    }

    std::string Path(std::string_view name) const { return folder_ + "/" + std::string(name); }

    // Removes what the last input left.
    void Clear() const {
        for (const char* name : {"LogPath.INI", "target.ini", "system.reg"}) {
            const std::string path = Path(name);
            if (::rmdir(path.c_str()) != 0) {
                ::unlink(path.c_str());
            }
        }
    }

private:
    std::string folder_;
};

const Scratch& TheScratch() {
    static const Scratch scratch;
    return scratch;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "the fuzzer's file is written");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct Write {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Splits the write's 32 bytes off the end of `bytes`, when there are that many.
std::optional<Write> TakeWrite(std::string_view& bytes) {
    if (bytes.size() < 32) {
        return std::nullopt;
    }
    const std::string_view write = bytes.substr(bytes.size() - 32);
    bytes.remove_suffix(32);
    return Write{write.substr(0, 8), write.substr(8, 8), write.substr(16)};
}

void FuzzProfile(std::string_view bytes) {
    const auto write = TakeWrite(bytes);
    settings::ProfileFile file{std::string(bytes)};
    Check(file.Text() == bytes, "an unchanged file keeps its bytes");
    (void)file.Value("Logfile Path", "Dir");
    if (!write) {
        return;
    }
    if (file.SetValue(write->section, write->key, write->value)) {
        const auto read = file.Value(write->section, write->key);
        Check(read.has_value() && *read == write->value, "a written value reads back");
        settings::ProfileFile again(file.Text());
        const auto reread = again.Value(write->section, write->key);
        Check(reread.has_value() && *reread == write->value, "a written value survives the file");
    }
}

// What stands at the settings file's path before the save.
enum class Before { Missing, File, LinkToFile, DanglingLink, Fifo, Folder, Count };

// Load and save through a file, and the module's read and write over it.
void FuzzProfileFile(std::uint8_t choice, std::string_view bytes) {
    const Scratch& scratch = TheScratch();
    scratch.Clear();
    const auto write = TakeWrite(bytes);
    const std::string path = scratch.Path("LogPath.INI");
    const std::string target = scratch.Path("target.ini");
    const auto before = static_cast<Before>(choice % static_cast<int>(Before::Count));
    switch (before) {
    case Before::Missing:
        break;
    case Before::File:
        WriteFile(path, bytes);
        break;
    case Before::LinkToFile:
        WriteFile(target, bytes);
        Check(::symlink(target.c_str(), path.c_str()) == 0, "a link can be made");
        break;
    case Before::DanglingLink:
        Check(::symlink(target.c_str(), path.c_str()) == 0, "a link can be made");
        break;
    case Before::Fifo:
        Check(::mkfifo(path.c_str(), 0600) == 0, "a FIFO can be made");
        break;
    case Before::Folder:
        Check(::mkdir(path.c_str(), 0700) == 0, "a folder can be made");
        break;
    case Before::Count:
        break;
    }
    const bool regular = before == Before::File || before == Before::LinkToFile;
    const std::string_view expected = regular ? bytes : std::string_view();

    const auto loaded = settings::ProfileFile::Load(path);
    const bool readable = regular || before == Before::Missing || before == Before::DanglingLink;
    Check(loaded.has_value() == readable, "only a regular or missing file loads");
    if (!loaded) {
        // Neither read nor written: the save must leave it as it is.
        Check(!settings::ProfileFile(std::string(bytes)).Save(path),
              "only a regular file is saved");
        struct stat st {};
        Check(::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode), "what was there stays");
        return;
    }
    Check(loaded->Text() == expected, "a file loads byte for byte");

    settings::ProfileFile file = *loaded;
    const bool changed = write && file.SetValue(write->section, write->key, write->value);
    const bool saved = file.Save(path);
    Check(saved == (before != Before::DanglingLink), "a save through a link to nothing fails");
    if (!saved) {
        struct stat st {};
        Check(::lstat(target.c_str(), &st) != 0, "a link to nothing makes no file");
        return;
    }
    Check(ReadFile(path) == file.Text(), "a saved file holds the whole text");
    if (before == Before::LinkToFile) {
        struct stat st {};
        Check(::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode), "a link stays a link");
    }
    if (changed) {
        const auto again = settings::ProfileFile::Load(path);
        Check(again && again->Value(write->section, write->key) == write->value,
              "a saved value reads back from the file");
        // The module reads the value it wrote, whatever the file held.
        settings::RegisterIniFile("Logfile Path", path);
        if (settings::WriteIniValue("Dir", write->value) != 0) {
            Check(settings::ReadIniValue("Dir", "") == write->value,
                  "the module reads back what it wrote");
        }
    }
}

void FuzzRegistry(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    (void)platform::WineRegistry::ReadString(in, kGameKey, "Path");
}

// The same hive read from a file answers as from memory.
void FuzzRegistryFile(std::string_view bytes) {
    const Scratch& scratch = TheScratch();
    scratch.Clear();
    const std::string path = scratch.Path("system.reg");
    WriteFile(path, bytes);
    std::istringstream in{std::string(bytes)};
    Check(platform::WineRegistry(path).ReadLocalMachineString(kGameKey, "Path") ==
              platform::WineRegistry::ReadString(in, kGameKey, "Path"),
          "a hive reads the same from a file as from memory");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        FuzzProfile(bytes);
        break;
    case 1:
        FuzzRegistry(bytes);
        break;
    case 2:
        if (!bytes.empty()) {
            FuzzProfileFile(static_cast<std::uint8_t>(bytes[0]), bytes.substr(1));
        }
        break;
    default:
        FuzzRegistryFile(bytes);
        break;
    }
    return 0;
}
