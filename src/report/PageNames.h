// File names of a site's pages, made from the names of players and battles.
//
// A name may hold any byte; the page's file name must be safe on every
// system (no "/", "\", "..", control characters, reserved Windows names such
// as CON or LPT1, trailing dots) and distinct where a system folds case. A
// file name is therefore the name's ASCII letters and digits in lower case,
// cut short, then "-" and a hash of the name's exact bytes in hexadecimal:
// "Bob" and "bob" differ in the hash, and the same name gives the same file
// name in every run, so that links into the site keep working as it grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace report {

// The stable 64-bit hash of `bytes` (FNV-1a) that page names carry.
std::uint64_t NameHash(std::string_view bytes);

// "bob-1d2a...": the readable part of `text` (UTF-8: ASCII letters in lower
// case, digits, and Latin letters with accents as their plain letter; any
// other run of characters as one "-"; at most `longest` characters; "x" when
// nothing is left) and the 16 hexadecimal digits of `hash`.
std::string PageStem(std::string_view text, std::uint64_t hash, std::size_t longest = 40);

// Hands out file names for one folder of pages: PageStem names with
// ".html", and when two names of one run still meet (two hashes equal),
// "-2", "-3" ... for the later ones in the order asked.
class PageNamer {
public:
    // `hash` stands in for NameHash in tests, where two names must meet.
    explicit PageNamer(std::uint64_t (*hash)(std::string_view) = &NameHash) : hash_(hash) {}

    // The file name for the name with these bytes (`key`), readable part
    // from `text`. The same key gives the same file name each time.
    const std::string& name(std::string_view key, std::string_view text);

    // The file name for a thing asked for once only, by the hash of its key
    // (NameHash, whatever this namer's own): its key need not be kept.
    std::string once(std::uint64_t hash, std::string_view text);

private:
    std::uint64_t (*hash_)(std::string_view);
    std::unordered_map<std::string, std::string> byKey_;
    std::unordered_map<std::string, int> taken_;
};

} // namespace report
