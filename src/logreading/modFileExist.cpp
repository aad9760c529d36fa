#include "modFileExist.h"

#include "LogSource.h"
#include "modLogFile.h"
#include "platform/FileSystem.h"

#include <utility>

namespace logreading {

bool OpenLogFile(const std::string& path) {
    if (!platform::FileExists(path)) {
        return false;
    }
    CloseLogFile();
    auto source = LogSource::OpenFile(path);
    if (!source) {
        // It exists but cannot be read: the earlier log is closed all the same.
        return false;
    }
    SetOpenLogSource(std::move(source));
    return true;
}

void OpenLogBytes(std::string bytes) {
    CloseLogFile();
    SetOpenLogSource(LogSource::FromBytes(std::move(bytes)));
}

} // namespace logreading
