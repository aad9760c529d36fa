#include "Commands.h"

namespace cli {

int RunLogFolder(std::span<const std::string_view>) { return 2; }

} // namespace cli
