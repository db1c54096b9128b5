#include "formats/png_checksum.h"

#include <array>
#include <cstring>

namespace orbex::png {
namespace {

// Eight tables: table k gives the CRC of a byte followed by k zero bytes, so
// that eight input bytes fold in with eight independent lookups.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}
constexpr auto kCrcTables = MakeCrcTables();

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
    const auto& t = kCrcTables;
    for (; count >= 8; count -= 8, data += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t count) {
    constexpr uint32_t kBase = 65521;
    // The most bytes whose sums cannot overflow 32 bits before the modulo.
    constexpr size_t kRun = 5552;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (count > 0) {
        size_t n = count < kRun ? count : kRun;
        count -= n;
        // Eight bytes at a time: a gains their sum, b gains 8a plus the
        // bytes weighted 8, 7, ..., 1, the same as eight single steps.
        for (; n >= 8; n -= 8, data += 8) {
            const uint32_t sum = uint32_t(data[0]) + data[1] + data[2] + data[3] + data[4] + data[5] +
                                 data[6] + data[7];
            const uint32_t weighted = 8u * data[0] + 7u * data[1] + 6u * data[2] + 5u * data[3] +
                                      4u * data[4] + 3u * data[5] + 2u * data[6] + data[7];
            b += 8 * a + weighted;
            a += sum;
        }
        while (n-- > 0) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

}  // namespace orbex::png
