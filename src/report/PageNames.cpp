/*
 * Builds page file names from a readable stem and a hash. A namer looks up the key first and makes
 * a name only for a new one, counting how often each stem was handed out. Both ways of asking
 * share that count, so a name given by one is not repeated by the other.
 */
#include "PageNames.h"

namespace report {
namespace {

// The plain letter of a Latin-1 letter from U+00C0 to U+00FF, or 0.
char PlainLatinLetter(char32_t c) {
    // The two zeros sit at the multiplication and division signs, which are no letters. U+00E9 has
    // index 41, an 'e'.
    static constexpr char kLetters[] = // U+00C0 to U+00FF
        "aaaaaaaceeeeiiii"
        "dnooooo\0ouuuuyts"
        "aaaaaaaceeeeiiii"
        "dnooooo\0ouuuuyty";
    if (c < 0xC0 || c > 0xFF) {
        return 0;
    }
    return kLetters[c - 0xC0];
}

// The next code point of UTF-8 `text` (taking it off), or 0xFFFD for a
// byte that starts no well-formed sequence (taking that byte off).
char32_t NextCodePoint(std::string_view& text) {
    // Needs a text that is not empty.
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        text.remove_prefix(1);
        return b0;
    }
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return 0xFFFD;
    }
    // Keeps the lead byte's payload: for C3 A9 the mask is 0x1F, leaving 3, and the next byte
    // makes it 0xE9.
    char32_t c = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    text.remove_prefix(length);
    return c;
}

} // namespace

// A changed constant or step would rename the pages and break links to them.
std::uint64_t NameHash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string PageStem(std::string_view text, std::uint64_t hash, std::size_t longest) {
    std::string stem;
    bool gap = false;
    while (!text.empty() && stem.size() < longest) {
        const char32_t c = NextCodePoint(text);
        char plain = 0;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            plain = static_cast<char>(c);
        } else if (c >= 'A' && c <= 'Z') {
            plain = static_cast<char>(c - 'A' + 'a');
        } else {
            plain = PlainLatinLetter(c);
        }
        if (plain == 0) {
            // Only remembered here and written before the next letter, so runs at either end leave
            // no dash.
            gap = !stem.empty();
            continue;
        }
        if (gap) {
            stem += '-';
            gap = false;
        }
        stem += plain;
    }
    // A dash and a letter added together can overshoot by one.
    if (stem.size() > longest) {
        stem.resize(longest);
    }
    if (stem.empty()) {
        stem.push_back('x'); // not `= "x"`, which GCC 12's -O3 warns of as an overlapping copy
    }
    static constexpr char kHex[] = "0123456789abcdef";
    stem += '-';
    // Highest digit first, with leading zeros, so the length is fixed.
    for (int shift = 60; shift >= 0; shift -= 4) {
        stem += kHex[(hash >> shift) & 0xF];
    }
    return stem;
}

// The returned reference survives later insertions, as unordered_map does not move its elements.
// For a known key `text` is ignored.
const std::string& PageNamer::name(std::string_view key, std::string_view text) {
    const auto found = byKey_.find(std::string(key));
    if (found != byKey_.end()) {
        return found->second;
    }
    return byKey_.emplace(std::string(key), once(hash_(key), text)).first->second;
}

std::string PageNamer::once(std::uint64_t hash, std::string_view text) {
    const std::string stem = PageStem(text, hash);
    // A new stem starts at zero, so its first use gets no number.
    int& uses = taken_[stem];
    ++uses;
    return uses == 1 ? stem + ".html" : stem + "-" + std::to_string(uses) + ".html";
}

} // namespace report
