// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: try names until one is new.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("battlelog-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot make a temporary folder");
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "battlelog-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        // Give back the rights a test may have taken away, so that all goes.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const {
        return path_;
    }

    // Marks the file or folder at `path` hidden: on Windows with its
    // attribute; elsewhere a name that begins with "." is hidden already.
    static std::string hide(std::string path) {
#ifdef _WIN32
        const std::filesystem::path native(std::u8string(path.begin(), path.end()));
        ::SetFileAttributesW(native.c_str(),
                             ::GetFileAttributesW(native.c_str()) | FILE_ATTRIBUTE_HIDDEN);
#endif
        return path;
    }

    // The full path of `name` inside the folder, both UTF-8 on Windows (a
    // plain std::string there would go through the system's code page).
    std::string operator/(std::string_view name) const {
        const std::u8string path =
            (path_ / std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()))
                .u8string();
        return std::string(path.begin(), path.end());
    }

    // Writes `bytes` to the file `name` and returns its full path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file = *this / name;
        std::ofstream out(std::filesystem::path(std::u8string(file.begin(), file.end())),
                          std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + file);
        }
        return file;
    }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
