// What the folder readers share about the names of logs. Internal to the
// platform layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::detail {

// True when `name` ends in ".log" in any case.
bool IsLogName(std::string_view name);

// Sorts `names` in LogNameLess order.
void SortInFileListOrder(std::vector<std::string>& names);

// The places of `names` in the byte order of the names.
std::vector<std::size_t> PlacesInByteOrder(const std::vector<std::string>& names);

// `items` put in the order of `order` (places, as PlacesInByteOrder gives).
template <class T> void Reorder(std::vector<T>& items, const std::vector<std::size_t>& order) {
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(items[i]));
    }
    items = std::move(sorted);
}

} // namespace platform::detail
