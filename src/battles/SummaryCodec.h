// The compact bytes a summary is kept as in the cache: the battle's own
// fields in one part and its players and units in another, so that a list
// of battles reads only the small part.
#pragma once

#include "BattleSummary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace battles {

// Every blob below is framed: the number of the encoding first, then its
// bytes, then a checksum of both, so that a blob damaged on disk (a bit
// flipped, a write torn) or made by another build is refused on reading
// rather than believed. Decoders check every count against the bytes left
// before they make room for it, and refuse figures no log gives.

// The battle's own fields (valid and error to defenders' florins), and its
// players' names, types, stances and figures without their units; not the
// file, size, modification time or order.
std::string EncodeSummaryHead(const BattleSummary& summary);

// The players with their units, and the rest of the header (conditions).
std::string EncodeSummaryDetail(const BattleSummary& summary);

// Fill `summary` from bytes made by the encoders above. False, with
// `summary` partly filled, for bytes that are not such an encoding (a
// damaged cache): the caller then reads the log instead. The head gives
// the players (without units) only when `playerFigures`; it leaves them as
// they were otherwise. The detail replaces them.
bool DecodeSummaryHead(std::string_view bytes, BattleSummary& summary, bool playerFigures = false);
bool DecodeSummaryDetail(std::string_view bytes, BattleSummary& summary);

// Unit totals with their types as numbers, as the cache keeps the names
// apart: `number` gives the number of a row's type.
std::string EncodeUnitTotals(const UnitTotals& totals,
                             const std::function<std::uint32_t(std::uint32_t type)>& number);

// Fills `rows` from bytes made by EncodeUnitTotals, the numbers of the types
// as they were; false for bytes that are no such encoding or name a number
// for which `known` is false (or that is not below its size).
bool DecodeUnitTotals(std::string_view bytes, const std::vector<bool>& known,
                      std::vector<UnitTypeTotal>& rows);

// `payload` framed as every blob above is: the encoding's number, the
// payload, and a checksum of both (4 bytes, low first).
std::string FrameBlob(std::string_view payload);

} // namespace battles
