// What the cache's decoders make room for when a blob's counts lie: never
// more than a small multiple of the blob. A program of its own, since it
// takes the place of operator new to see each request.
#include "battles/SummaryCodec.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<std::size_t> largest{0};

void Note(std::size_t size) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

void* Allocate(std::size_t size) {
    Note(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note(size);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Note(size);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace battles {
namespace {

std::string Number(std::uint64_t v) {
    std::string out;
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
    return out;
}

// Blobs of 64 KiB whose first count says there are nearly as many items as
// bytes, each item as small as can be (zeros read as empty texts and
// zeros): the bytes could hold a few thousand, not the count.
TEST(CodecMemoryTest, ACountBeyondWhatTheBytesHoldMakesNoRoom) {
    constexpr std::size_t kBytes = 64 << 10;
    const std::string zeros(kBytes, '\0');
    const std::string count = Number(kBytes - 16);
    // A head's own fields, all empty or none, then its players' figures
    // behind their length.
    const std::string figures = count + zeros;
    const std::string head = std::string(14, '\0') + Number(figures.size()) + figures;
    const std::vector<bool> known(1, true);
    const std::pair<std::string, std::function<bool(std::string_view)>> cases[] = {
        {count + zeros,
         [](std::string_view b) {
             BattleSummary s;
             return DecodeSummaryDetail(b, s);
         }},
        {head,
         [](std::string_view b) {
             BattleSummary s;
             return DecodeSummaryHead(b, s, true);
         }},
        {count + zeros, [&known](std::string_view b) {
             std::vector<UnitTypeTotal> rows;
             return DecodeUnitTotals(b, known, rows);
         }}};
    for (const auto& [payload, decode] : cases) {
        const std::string blob = FrameBlob(payload);
        largest = 0;
        decode(blob);
        EXPECT_LE(largest.load(), 32 * blob.size()) << "for a blob of " << blob.size() << " bytes";
    }
}

} // namespace
} // namespace battles
