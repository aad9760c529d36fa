#include "Memory.h"

namespace platform {

void ReturnFreeMemory() {
    // The Windows heap decommits large free blocks itself.
}

} // namespace platform
