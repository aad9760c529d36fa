#pragma once

// Pieces of the text keys that the copies' rule compares and sorts by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace ladder::keytext
