/*
 * Keeps an optional override that wins over the system's answer.
 */
#include "ProgramFolder.h"

#include <utility>

namespace platform {
namespace {

// Built on first use, so static initializers elsewhere may call this too.
std::optional<std::string>& Override() {
    static std::optional<std::string> folder;
    return folder;
}

} // namespace

std::string ProgramFolder() {
    if (Override()) {
        return *Override();
    }
    return ExecutableFolder();
}

void SetProgramFolderOverride(std::optional<std::string> folder) {
    Override() = std::move(folder);
}

} // namespace platform
