// Readable test output for the records: gtest would print them as bytes.
#pragma once

#include "logreading/BattleRecords.h"

#include <ostream>

namespace logreading {

void PrintTo(const UnitRecord& u, std::ostream* os);
void PrintTo(const PlayerRecord& p, std::ostream* os);
void PrintTo(const BattleRecord& b, std::ostream* os);

} // namespace logreading
