// The body of the BMP, PCX and TGA fuzz targets: a loader over a memory
// stream of arbitrary bytes, at a depth and with flags taken from the first
// byte.  Whatever the file holds, the load returns a code, frees everything
// but the image, and never reaches outside a block (that would be a machine
// fault, which ends the run as a crash).
//
// The first byte: bits 0-2 the depth, 3-4 the flags kPngSourceDepth and
// kPngAlphaTo32, 5 dithering, 6 the load through LoadPicture (which must
// pick the same loader for the target's files, or refuse them as the TGA
// loader does).  The second byte picks how memory runs out during the load
// (ScarceMemory).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/image.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace orbex::fuzzing {

using PictureLoader = ErrorCode (*)(Stream&, Image&, uint32_t, uint32_t);

inline int FuzzPictureLoad(PictureLoader loader, const uint8_t* data, size_t size) {
    BootOnce(true);
    if (size < 2) return 0;
    static constexpr uint32_t kDepths[8] = {8, 15, 16, 24, 32, 32, 24, 16};
    const uint8_t choice = data[0], memory = data[1];
    const uint32_t depth = kDepths[choice & 7];
    const uint32_t flags = ((choice >> 3) & 3) | ((choice & 0x20) ? kPngDither : 0);
    data += 2;
    size -= 2;

    const uint32_t before = machine::TotalFreeMemory();
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(size));
    if (size > 0) std::memcpy(HostPointer(stream.base, uint32_t(size)), data, size);
    Image image{};
    {
        ScarceMemory scarce(memory);
        ((choice & 0x40) ? LoadPicture : loader)(stream, image, depth, flags);
    }
    FreeImage(image);
    if (machine::TotalFreeMemory() != before) std::abort();
    return 0;
}

}  // namespace orbex::fuzzing
