// Where given bytes stand in a short run of text, as a bit mask: the
// tokenizer and the line reader find their separators with it, many at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace logreading {

// Bit i is set when chars[i] is `a` or `b`, for i below `length` (at most
// 64); the bits from `length` on are clear. Reads no byte at or past
// chars + length.
inline std::uint64_t ByteMask(const char* chars, std::size_t length, char a, char b) {
    std::uint64_t mask = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (length >= 16) {
        const __m128i va = _mm_set1_epi8(a);
        const __m128i vb = _mm_set1_epi8(b);
        const auto block = [chars, va, vb](std::size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
            const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb));
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
        };
        for (; i + 16 <= length; i += 16) {
            mask |= block(i) << i;
        }
        if (i < length) {
            // The last, partial block: the sixteen last bytes, again in part.
            mask |= block(length - 16) << (length - 16);
            i = length;
        }
    }
#endif
    for (; i < length; ++i) {
        mask |= static_cast<std::uint64_t>(chars[i] == a || chars[i] == b) << i;
    }
    return mask;
}

// The bits below `length` (at most 64).
inline std::uint64_t LowBits(std::size_t length) {
    return length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
}

} // namespace logreading
