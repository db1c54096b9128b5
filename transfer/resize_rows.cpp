// Plain forms of the double-size and half-size rows.
#include "transfer/resize_rows.h"
#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

// The pixels of one source row pair and the two destination rows they make.
template <class P, uint32_t Channels>
void DoubleRow(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
               uint32_t sourcePitch) {
    constexpr uint32_t B = P::kBytes;
    const uint32_t pixels = sourceBytes / B;
    if (pixels == 0) return;
    // Each pixel's right neighbour is read, so both source rows hold one
    // pixel more than the run.
    const uint8_t* top = pixel::HostRun(source, pixels + 1, B);
    const uint8_t* below = pixel::HostRun(Advance(source, sourcePitch), pixels + 1, B);
    uint8_t* out = pixel::HostRun(destination, pixels, 2 * B);
    uint8_t* outBelow = pixel::HostRun(Advance(destination, 2 * sourcePitch), pixels, 2 * B);
    for (uint32_t i = 0; i < pixels; ++i)
        DoublePixel<P, Channels>(top + i * B, below + i * B, out + 2 * i * B, outBelow + 2 * i * B);
}

// Each destination pixel from the 2 x 2 block under it.
template <class P, uint32_t Channels>
void HalveRow(HugeAddress source, HugeAddress destination, uint32_t pixels,
                        uint32_t sourcePitch) {
    constexpr uint32_t B = P::kBytes;
    if (pixels == 0) return;
    const uint8_t* top = pixel::HostRun(source, pixels, 2 * B);
    const uint8_t* below = pixel::HostRun(Advance(source, sourcePitch), pixels, 2 * B);
    uint8_t* out = pixel::HostRun(destination, pixels, B);
    for (uint32_t i = 0; i < pixels; ++i)
        HalvePixel<P, Channels>(top + 2 * i * B, below + 2 * i * B, out + i * B);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void DoubleRow24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch) {
    DoubleRow<Pixel24, 3>(s, d, n, pitch);
}
void DoubleRow32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch) {
    DoubleRow<Pixel32, 4>(s, d, n, pitch);
}
void HalveRow24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch) {
    HalveRow<Pixel24, 3>(s, d, n, pitch);
}
void HalveRow32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch) {
    HalveRow<Pixel32, 3>(s, d, n, pitch);
}

}  // namespace orbex
