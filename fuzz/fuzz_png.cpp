// LoadPng over a memory stream of arbitrary bytes, at a depth and with flags
// taken from the first byte.  Whatever the file holds, the load returns a
// code, frees everything but the image, and never reaches outside a block
// (that would be a machine fault, which ends the run as a crash).
//
// The first byte: bits 0-2 the depth, 3-4 the flags kPngSourceDepth and
// kPngAlphaTo32, 5 dithering; bit 6 loads into an image that exists already,
// of the size the header declares and of depth 1, 2, 4, 8, 15, 16, 24 or 32
// by bits 0-2, with a palette when bit 7 is set.  The second byte picks how
// memory runs out during the load (ScarceMemory), so that every allocation
// failure path of a load runs too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbex::fuzzing::BootOnce(true);
    if (size < 2) return 0;
    static constexpr uint32_t kDepths[8] = {8, 15, 16, 24, 32, 32, 24, 16};
    const uint8_t choice = data[0], memory = data[1];
    const uint32_t depth = kDepths[choice & 7];
    const uint32_t flags = ((choice >> 3) & 3) | ((choice & 0x20) ? orbex::kPngDither : 0);
    data += 2;
    size -= 2;

    const uint32_t before = orbex::machine::TotalFreeMemory();
    orbex::MemoryStream stream;
    stream.Create({0, 0}, int32_t(size));
    if (size > 0) std::memcpy(orbex::HostPointer(stream.base, uint32_t(size)), data, size);
    orbex::Image image{};
    if ((choice & 0x40) && size >= 24) {
        static constexpr uint16_t kKeptDepths[8] = {1, 2, 4, 8, 15, 16, 24, 32};
        auto be32 = [&](size_t at) {
            return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        };
        const uint32_t width = be32(16), height = be32(20);
        if (width > 0 && height > 0 && width <= 4096 && height <= 4096 && uint64_t(width) * height <= (1u << 20)) {
            orbex::AllocImage(image, uint16_t(width), uint16_t(height), kKeptDepths[choice & 7], 0,
                              (choice & 0x80) ? orbex::ImagePaletted : 0);
        }
    }
    {
        orbex::fuzzing::ScarceMemory scarce(memory);
        orbex::LoadPng(stream, image, depth, flags);
    }
    orbex::FreeImage(image);
    if (orbex::machine::TotalFreeMemory() != before) std::abort();
    return 0;
}
