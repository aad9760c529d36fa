#include "ProgramFolder.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::optional<std::string>& Override() {
    static std::optional<std::string> folder;
    return folder;
}

} // namespace

std::string ProgramFolder() {
    if (Override()) {
        return *Override();
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return exe.parent_path().string();
}

void SetProgramFolderOverride(std::optional<std::string> folder) {
    Override() = std::move(folder);
}

} // namespace platform
