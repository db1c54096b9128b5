// CrossFadeImages: checks, the destination's allocation, the copies at the
// two end weights and the mix chosen at start-up.
#include "core/graphics_core.h"
#include "draw/raster_routines.h"
#include "transfer/cross_fade.h"
#include "transfer/cross_fade_images.h"

namespace orbex {
namespace transfer {

// Fades one image into another through two function pointers, a preparation and a mix, that must
// be bound as a pair. The table mix reads what the preparation last wrote at the start of the
// GraphicDataBuffer, so with PrepareNoTable it would use stale bytes. CrossFadeImages checks the
// sources, readies the destination, prepares, then copies or mixes.
static_assert(kMixingTableRegion.bytes == kMixingTableBytes);

CrossFadeRoutineTable CrossFadeRoutines = {.PrepareMix = BuildBufferMixingTable,
                                           .MixImages = MixImagesThroughTable};

void BuildBufferMixingTable(uint8_t weight) {
    BuildMixingTable(HostPointer(GraphicDataBuffer, kMixingTableBytes), weight);
}

void PrepareNoTable(uint8_t) {}

void MixImagesThroughTable(const Image& a, const Image& b, Image& destination, uint8_t) {
    if (a.depth == 32) {
        FadeRow32(ImagePixels(a), ImagePixels(b), ImagePixels(destination), GraphicDataBuffer,
                  a.bytesPerLine * a.height);
        return;
    }
    // Rows go one by one because a line can end in spare bytes: of 16 bytes FadeRow24 mixes five
    // pixels and leaves the last byte.
    HugeAddress x = ImagePixels(a), y = ImagePixels(b), out = ImagePixels(destination);
    for (uint32_t row = 0; row < a.height; ++row) {
        FadeRow24(x, y, out, GraphicDataBuffer, a.bytesPerLine);
        x = Advance(x, a.bytesPerLine);
        y = Advance(y, b.bytesPerLine);
        out = Advance(out, destination.bytesPerLine);
    }
}

void MixImagesMmx(const Image& a, const Image& b, Image& destination, uint8_t weight) {
    CrossFadeBytesMmx(ImagePixels(a), ImagePixels(b), ImagePixels(destination),
                      a.bytesPerLine * a.height, weight);
}

namespace {

// A destination of a's depth and size is kept as it is; any other is freed
// and allocated anew (one frame, no flags).
ErrorCode PrepareDestination(const Image& a, Image& destination) {
    if (destination.memory != 0 && destination.depth == a.depth &&
        destination.width == a.width && destination.height == a.height) {
        return kOk;
    }
    if (const ErrorCode code = FreeImage(destination)) return code;
    // If this fails, the destination's former pixels are already gone.
    return AllocImage(destination, uint16_t(a.width), uint16_t(a.height), a.depth, 1, 0);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

ErrorCode CrossFadeImages(const Image& a, const Image& b, Image& destination, uint16_t weight) {
    // The three source tests precede any change to the destination, so a refused pair leaves it as
    // it was.
    if ((a.depth != 24 && a.depth != 32) || b.depth != a.depth) return kErrorColorResolution;
    if (a.memory == 0 || b.memory == 0) return kErrorNoData;
    if (a.width != b.width || a.height != b.height) return kErrorWrongSize;
    if (const ErrorCode code = PrepareDestination(a, destination)) return code;
    const uint8_t w = uint8_t(weight);
    CrossFadeRoutines.PrepareMix(w);
    // The mixes miss the ends: at 255 the table moves 0 toward 255 by only 255 * 127 >> 7 = 253,
    // and at 0 the MMX mix turns 200 over 0 into 199. The copy also carries the fourth byte, which
    // FadeRow32 leaves.
    if (w == 0 || w == 255) {
        RasterRoutines.MoveBytes(ImagePixels(w == 0 ? a : b), ImagePixels(destination),
                                 a.bytesPerLine * a.height);
        return kOk;
    }
    CrossFadeRoutines.MixImages(a, b, destination, w);
    return kOk;
}

}  // namespace orbex
