// GetImage, linear and banked: a device rectangle into an existing image.
#include <algorithm>
#include <utility>

#include "draw/raster_routines.h"
#include "draw/spans.h"
#include "transfer/get_image.h"
#include "transfer/placement.h"
#include "transfer/transfer.h"

namespace orbex {
namespace transfer {
namespace {

// Rows shorter than this are copied by the plain routine: the vector form's
// set-up costs more than it saves on them.
constexpr uint32_t kShortRowBytes = 128;

// The clipped rectangle, also cut to what the image holds.  Refuses an
// invalid image and one of another depth: the rows would be copied in the
// device's pixel size into an image laid out for another.
bool PlaceRectangle(const Device& device, const Image& image, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, Placement& p) {
    if (!IsImage(image) || image.depth != device.depth) return false;
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > x2) std::swap(x1, x2);
    const int64_t left = int64_t(x1) + device.viewLeft, top = int64_t(y1) + device.viewTop;
    if (!ClipBlock(device, left, top, int64_t(x2) - x1 + 1, int64_t(y2) - y1 + 1, p))
        return false;
    if (p.skipColumns >= image.width || p.skipRows >= image.height) return false;
    p.columns = std::min(p.columns, image.width - p.skipColumns);
    p.rows = std::min(p.rows, image.height - p.skipRows);
    return true;
}

// Where the first copied pixel goes: as far into the image as the clip cut
// off the rectangle, so a rectangle cut at the top stores its first visible
// row that many image rows down.
HugeAddress ImageTarget(const Image& image, const Device& device, const Placement& p) {
    return {image.dataOffset + p.skipRows * image.bytesPerLine +
                p.skipColumns * device.bytesPerPixel,
            image.memory};
}

RowRoutine CopyRoutineFor(uint32_t rowBytes) {
    return rowBytes < kShortRowBytes ? CopyRowSourceAligned : RasterRoutines.CopyRowSourceAligned;
}

void GetLinear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image, Device& device) {
    Placement p;
    if (!PlaceRectangle(device, image, x1, y1, x2, y2, p)) return;
    const uint32_t rowBytes = p.columns * device.bytesPerPixel;
    const RowRoutine copy = CopyRoutineFor(rowBytes);
    const HugeAddress source = LinearAddress(device, p.x, p.y);
    const HugeAddress target = ImageTarget(image, device, p);
    for (uint32_t r = 0; r < p.rows; ++r)
        copy(Advance(source, r * device.bytesPerLine), Advance(target, r * image.bytesPerLine),
             rowBytes);
}

// Reads through the read window, which differs from the write window on
// cards with separate windows.
void GetBanked(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image, Device& device) {
    Placement p;
    if (!PlaceRectangle(device, image, x1, y1, x2, y2, p)) return;
    const uint32_t rowBytes = p.columns * device.bytesPerPixel;
    const RowRoutine copy = CopyRoutineFor(rowBytes);
    const HugeAddress target = ImageTarget(image, device, p);
    const Selector window = device.readSelector;
    WalkBankedRows(device, p.x, p.y, p.rows, rowBytes, 1,
                   [&](uint32_t r, uint32_t first, uint32_t o, uint32_t n) {
                       copy({o, window}, Advance(target, r * image.bytesPerLine + first), n);
                   });
}

}  // namespace
}  // namespace transfer

void GetImageLinear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                    Device& device) {
    transfer::GetLinear(x1, y1, x2, y2, image, device);
}
void GetImageBanked(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                    Device& device) {
    transfer::GetBanked(x1, y1, x2, y2, image, device);
}

}  // namespace orbex
