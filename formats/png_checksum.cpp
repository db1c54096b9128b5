#include "formats/png_checksum.h"

#include <array>
#include <cstring>

#include "pixel/simd.h"

namespace orbex::png {
namespace {

// Sixteen tables: table k gives the CRC of a byte followed by k zero bytes,
// so that sixteen input bytes fold in with sixteen independent lookups.
constexpr std::array<std::array<uint32_t, 256>, 16> MakeCrcTables() {
    std::array<std::array<uint32_t, 256>, 16> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}
constexpr auto kCrcTables = MakeCrcTables();

// The CRC's share of four bytes that lie `k` to `k` + 3 bytes before the
// end of a group: the table of the byte k + 3 from the end for the first.
inline uint32_t Fold(uint32_t word, unsigned k) {
    const auto& t = kCrcTables;
    return t[k + 3][word & 0xFF] ^ t[k + 2][(word >> 8) & 0xFF] ^ t[k + 1][(word >> 16) & 0xFF] ^ t[k][word >> 24];
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
    for (; count >= 16; count -= 16, data += 16) {
        uint32_t w[4];
        std::memcpy(w, data, 16);
        crc = Fold(w[0] ^ crc, 12) ^ Fold(w[1], 8) ^ Fold(w[2], 4) ^ Fold(w[3], 0);
    }
    const auto& t = kCrcTables;
    while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

namespace {

// Blocks of 16 bytes through the vector operations.  For a block x0..x15
// taken at sums (a, b): a gains the bytes' sum S, b gains 16 a plus the
// bytes weighted 16, 15, ..., 1 (W).  Over K blocks from (a0, b0) that is
// a0 + sum S and b0 + 16 K a0 + 16 P + sum W, where P adds up, block by
// block, the S of the blocks before: the lanes keep S, P and W apart until
// the end.  `blocks` is at most kRun / 16, so no lane overflows.
void AdlerBlocks(uint32_t& a, uint32_t& b, const uint8_t* data, size_t blocks) {
    using simd::Vec;
    const Vec ones = simd::Splat16(1);
    const Vec weightsLow = simd::Make16(16, 15, 14, 13, 12, 11, 10, 9);
    const Vec weightsHigh = simd::Make16(8, 7, 6, 5, 4, 3, 2, 1);
    Vec sums = simd::Zero(), before = simd::Zero(), weighted = simd::Zero();
    for (size_t k = 0; k < blocks; ++k, data += 16) {
        const Vec x = simd::Load(data);
        const Vec low = simd::WidenLow8(x), high = simd::WidenHigh8(x);
        before = simd::Add32(before, sums);
        sums = simd::Add32(sums, simd::Add32(simd::MultiplyAdd16(low, ones), simd::MultiplyAdd16(high, ones)));
        weighted = simd::Add32(weighted, simd::Add32(simd::MultiplyAdd16(low, weightsLow),
                                                     simd::MultiplyAdd16(high, weightsHigh)));
    }
    auto total = [](Vec v) {
        uint32_t lanes[4];
        simd::Store(reinterpret_cast<uint8_t*>(lanes), v);
        return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    };
    const uint64_t b64 = b + 16 * uint64_t(blocks) * a + 16 * total(before) + total(weighted);
    a = uint32_t((a + total(sums)) % 65521);
    b = uint32_t(b64 % 65521);
}

}  // namespace

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t count) {
    constexpr uint32_t kBase = 65521;
    // The most bytes whose sums cannot overflow 32 bits before the modulo.
    constexpr size_t kRun = 5552;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (count > 0) {
        size_t n = count < kRun ? count : kRun;
        count -= n;
        AdlerBlocks(a, b, data, n / 16);
        data += n & ~size_t(15);
        for (n &= 15; n > 0; --n) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

}  // namespace orbex::png
