// The JSON form of a battle record, as `battlelog json` prints it: "file",
// then every field of the BattleRecord in the record's order, every player
// slot with every PlayerRecord field, every unit slot with every UnitRecord
// field. Texts are decoded from Windows-1252 to UTF-8; numbers are JSON
// numbers and Booleans true or false. Compact: no space anywhere, and
// strings escaped as nlohmann::json's dump() escapes them (", \ and the
// control characters below U+0020; nothing else), so that the output is the
// same byte for byte.
//
// The text is written straight from the record, in blocks, so that the JSON
// of a huge log needs neither a tree of objects nor one buffer of its size.
#pragma once

#include "logreading/BattleRecords.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A long text held as a list of blocks of about kBlockSize bytes: it grows
// without copying what it holds, and is written out block by block.
class BlockText {
public:
    static constexpr std::size_t kBlockSize = 1 << 20;

    // The block to append to.
    std::string& tail() { return tail_; }

    // Called between pieces of the text: starts a new block once the tail is
    // full.
    void endPiece() {
        if (tail_.size() >= kBlockSize) {
            startBlock();
        }
    }

    // The blocks in order, the last one possibly empty. The text is left
    // empty.
    std::vector<std::string> take();

    // The bytes held.
    std::size_t size() const { return done_ + tail_.size(); }

private:
    void startBlock();

    std::vector<std::string> blocks_;
    std::string tail_;
    std::size_t done_ = 0;
};

// Appends the Windows-1252 bytes `bytes`, decoded to UTF-8, as a JSON string
// (with its quotes) to `out`. Every byte is a character, so this never fails.
void AppendWindows1252AsJson(std::string& out, std::string_view bytes);

// Appends the JSON of `battle`, read from the log at `file`, to `out`, as one
// line without its line end. "file" is `file` as given when it is valid
// UTF-8, and quoted otherwise (text::FileName), so the JSON is always valid
// and no two files' names read alike. `battle`'s units are given back as they are written, so that
// the record and its JSON are not held whole at once; the rest of it stays.
void WriteRecordJson(BlockText& out, const std::string& file, logreading::BattleRecord& battle);

} // namespace cli
