#include "platform/HeldPath.h"

namespace platform {

// Names on Windows are UTF-16, which UTF-8 holds whole.
HeldPath::HeldPath(const std::string& path) : alias_(path) {}

HeldPath::~HeldPath() = default;

} // namespace platform
