// The JSON form of a battle record, as `battlelog json` prints it: "file",
// then every field of the BattleRecord in the record's order, every player
// slot with every PlayerRecord field, every unit slot with every UnitRecord
// field. Texts are decoded from Windows-1252 to UTF-8; numbers are JSON
// numbers and Booleans true or false.
#pragma once

#include "logreading/BattleRecords.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cli {

class RecordJson {
public:
    // Makes the JSON of `battle`, read from the log at `file`, and returns
    // it; the reference stays valid until the next call. The objects of the
    // last record are kept and overwritten, so a run over many logs builds
    // and frees few of them.
    //
    // "file" is `file` as given when it is valid UTF-8, and its bytes decoded
    // as Windows-1252 otherwise, so the JSON is always valid.
    const nlohmann::ordered_json& set(const std::string& file,
                                      const logreading::BattleRecord& battle);

private:
    nlohmann::ordered_json battle_;
    // Objects of earlier, larger records, for later ones to fill.
    std::vector<nlohmann::ordered_json> sparePlayers_;
    std::vector<nlohmann::ordered_json> spareUnits_;
};

} // namespace cli
