#include "modFileExist.h"

#include "LogReader.h"
#include "platform/FileSystem.h"

#include <utility>

namespace logreading {

bool OpenLogFile(const std::string& path) {
    if (!platform::FileExists(path)) {
        return false;
    }
    // It exists: the earlier log is closed even when this one cannot be read.
    return ProgramLogReader().openFile(path).empty();
}

void OpenLogBytes(std::string bytes) {
    ProgramLogReader().openBytes(std::move(bytes));
}

} // namespace logreading
