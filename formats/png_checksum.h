// The checksums of PNG files: CRC-32 of each chunk (type and data) and the
// Adler-32 of the zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbex::png {

// Running CRC-32 (ISO 3309, reflected, polynomial 0xEDB88320).  Start with
// kCrcStart, feed the bytes, finish with Crc32Final.
inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);
inline uint32_t Crc32Final(uint32_t crc) { return ~crc; }

// Running Adler-32; starts at 1.
inline constexpr uint32_t kAdlerStart = 1;
uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t count);

}  // namespace orbex::png
