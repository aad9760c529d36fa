#pragma once

// Pieces of the text keys that the copies' rule compares and sorts by.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ladder::keytext {

// Texts with their lengths, figures with their presence: two keys are equal
// only when what they were made of is.
inline void Put(std::string& key, std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

inline void Put(std::string& key, const std::optional<std::int64_t>& n) {
    key += n ? std::to_string(*n) : std::string("-");
    key += ';';
}

inline void Put(std::string& key, std::int64_t n) {
    key += std::to_string(n);
    key += ';';
}

// The places of `keyed` in the order of their keys: one sort, so that the
// copies' rule and its disagreements pair players alike, ties included.
inline std::vector<std::size_t>
PlacesByKey(std::vector<std::pair<std::string, std::size_t>> keyed) {
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, place] : keyed) {
        order.push_back(place);
    }
    return order;
}

} // namespace ladder::keytext
