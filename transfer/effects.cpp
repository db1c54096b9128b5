// Plain forms of the row colour effects, one template per family.
#include "transfer/effects.h"
#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

// Runs the plain row effects by turning a byte count into whole pixels, resolving the run to host
// memory and applying a per-pixel body from left to right. The exported functions only pick the
// pixel size and the body; the arithmetic lives in the shared templates. Blurring also reads the
// row below, and its result depends on the left-to-right order.
template <class P, void (*Op)(uint8_t*, uint32_t)>
void ColorRow(HugeAddress row, uint32_t bytes, uint32_t colour) {
    const uint32_t pixels = bytes / P::kBytes;
    if (pixels == 0) return;
    uint8_t* p = pixel::HostRun(row, pixels, P::kBytes);
    for (uint32_t i = 0; i < pixels; ++i) Op(p + i * P::kBytes, colour);
}

// Source and destination may be the same run, since a byte is read before its place is written.
// Factor 255 is not the identity: 255 * 255 >> 8 gives 254.
template <class P>
void ScaleRow(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor) {
    const uint32_t pixels = bytes / P::kBytes;
    if (pixels == 0) return;
    const uint8_t* s = pixel::HostRun(source, pixels, P::kBytes);
    uint8_t* d = pixel::HostRun(destination, pixels, P::kBytes);
    for (uint32_t i = 0; i < pixels; ++i)
        ScalePixel<P, false>(s + i * P::kBytes, d + i * P::kBytes, factor);
}

template <class P>
void BlurRow(HugeAddress row, uint32_t bytes) {
    const uint32_t pixels = bytes / P::kBytes;
    // Returning here also keeps the row below from being resolved for a run that is left alone.
    if (pixels < 3) return;
    uint8_t* p = pixel::HostRun(row, pixels, P::kBytes);
    const uint8_t* below = pixel::HostRun(Advance(row, bytes), pixels, P::kBytes);
    // The middle step reports zero pixels done, so BlurRun's own loop handles the whole middle.
    BlurRun<P, 3>(p, below, pixels, [](uint32_t, uint32_t) { return 0u; });
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void AddColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour) {
    ColorRow<Pixel24, AddColorPixel<3>>(row, bytes, colour);
}
void SubColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour) {
    ColorRow<Pixel24, SubColorPixel<3>>(row, bytes, colour);
}
void AddColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour) {
    ColorRow<Pixel32, AddColorPixel<3>>(row, bytes, colour);
}
void SubColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour) {
    ColorRow<Pixel32, SubColorPixel<3>>(row, bytes, colour);
}
void ScaleRow24(HugeAddress s, HugeAddress d, uint32_t bytes, uint8_t factor) {
    ScaleRow<Pixel24>(s, d, bytes, factor);
}
void ScaleRow32(HugeAddress s, HugeAddress d, uint32_t bytes, uint8_t factor) {
    ScaleRow<Pixel32>(s, d, bytes, factor);
}
void BlurRow24(HugeAddress row, uint32_t bytes) { BlurRow<Pixel24>(row, bytes); }
void BlurRow32(HugeAddress row, uint32_t bytes) { BlurRow<Pixel32>(row, bytes); }

}  // namespace orbex
