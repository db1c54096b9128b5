// The checksums of PNG files: CRC-32 of each chunk (type and data) and the
// Adler-32 of the zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbex::png {

// Running CRC-32 (ISO 3309, reflected, polynomial 0xEDB88320).  Start with
// kCrcStart, feed the bytes, finish with Crc32Final.
inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
inline uint32_t Crc32Final(uint32_t crc) { return ~crc; }

// The forms of the running CRC, the same values: sixteen table lookups
// for sixteen bytes, and carry-less multiplication folding 64 bytes a step,
// which only a processor with PCLMULQDQ runs (HostHasCarrylessMultiply).
using Crc32Routine = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t count);
uint32_t Crc32UpdateTables(uint32_t crc, const uint8_t* data, size_t count);
uint32_t Crc32UpdateCarryless(uint32_t crc, const uint8_t* data, size_t count);
bool HostHasCarrylessMultiply();
// The carry-less folding of 128 bytes a step with 256-bit vectors, for
// hosts that have wide vectors and their carry-less multiply.
uint32_t Crc32UpdateCarrylessWide(uint32_t crc, const uint8_t* data, size_t count);
bool HostHasWideCarrylessMultiply();
// The form in use, bound once at start-up with the row filters
// (BindPngRoutines): the widest carry-less one the host has.
extern Crc32Routine Crc32Form;
inline uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) { return Crc32Form(crc, data, count); }

// Running Adler-32; starts at 1.  Two forms, the same values: 16 bytes a
// step, and 32 a step, which only a host with wide vectors runs
// (simd::wide::HostHasWideVectors).
inline constexpr uint32_t kAdlerStart = 1;
using Adler32Routine = uint32_t (*)(uint32_t adler, const uint8_t* data, size_t count);
uint32_t Adler32UpdateVector(uint32_t adler, const uint8_t* data, size_t count);
uint32_t Adler32UpdateWide(uint32_t adler, const uint8_t* data, size_t count);
// The form in use, bound once at start-up with the CRC's.
extern Adler32Routine Adler32Form;
inline uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t count) {
    return Adler32Form(adler, data, count);
}

}  // namespace orbex::png
