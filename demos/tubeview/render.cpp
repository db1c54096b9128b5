#include "demos/tubeview/render.h"

#include <cstring>

#include "core/cpu_features.h"
#include "core/variant_table.h"
#include "pixel/simd.h"

namespace tubeview {
namespace {

// The loops copy the row's fields into locals: their stores go through
// byte pointers, which could alias the record, and would make the compiler
// read every field again for each pixel.

template <typename Pixel>
inline void RenderSpan(const RenderRow& r, uint32_t from, uint32_t pitch) {
    const uint8_t* depth = r.depth;
    const uint8_t* angle = r.angle;
    const uint8_t* texture = r.texture;
    uint8_t* frame = r.frame;
    const uint32_t count = r.count;
    const uint8_t offset = r.offset;
    for (uint32_t x = from; x < count; ++x) {
        const uint32_t row = uint8_t(depth[x] + offset);
        std::memcpy(frame + x * sizeof(Pixel), texture + row * pitch + angle[x] * sizeof(Pixel),
                    sizeof(Pixel));
    }
}

// A 256 x 256 texture's rows are 256 texels apart: with that pitch a
// constant, the row's multiply in every pixel's address is a shift.
template <typename Pixel>
void RenderPixels(const RenderRow& r, uint32_t from) {
    constexpr uint32_t kPitch = kTextureSize * sizeof(Pixel);
    if (r.texturePitch == kPitch) RenderSpan<Pixel>(r, from, kPitch);
    else RenderSpan<Pixel>(r, from, r.texturePitch);
}

// Four texels by the four 16-bit indices of `indices`, lowest lane first.
// Each 32-bit half gives its low lane by zero extension and its high lane
// by one shift.
template <typename Pixel>
inline void FetchFour(const uint8_t* texture, uint64_t indices, uint8_t* out) {
    const auto low = uint32_t(indices), high = uint32_t(indices >> 32);
    const uint32_t lanes[4] = {uint16_t(low), low >> 16, uint16_t(high), high >> 16};
    for (int k = 0; k < 4; ++k, out += sizeof(Pixel))
        std::memcpy(out, texture + lanes[k] * sizeof(Pixel), sizeof(Pixel));
}

// Eight 16-bit texels by the eight indices of `indices`, gathered into one
// vector: each is loaded straight into its lane and the eight go out in
// one store, where eight stores of two bytes each were the loop's limit.
inline orbex::simd::Vec GatherFour16(const uint16_t* texture, uint64_t indices) {
    using namespace orbex::simd;
    const auto low = uint32_t(indices), high = uint32_t(indices >> 32);
    Vec v = FromLow32(texture[uint16_t(low)]);
    v = Insert16<1>(v, texture[low >> 16]);
    v = Insert16<2>(v, texture[uint16_t(high)]);
    return Insert16<3>(v, texture[high >> 16]);
}
inline orbex::simd::Vec GatherEight16(const uint8_t* texture, orbex::simd::Vec indices) {
    using namespace orbex::simd;
    const auto* texels = reinterpret_cast<const uint16_t*>(texture);
    return InterleaveLow64(GatherFour16(texels, Low64(indices)), GatherFour16(texels, High64(indices)));
}

// Sixteen pixels a step: the depth bytes plus the offset (wrapping as the
// row index does) and the angle bytes interleave into the sixteen texel
// indices row * 256 + column, one 16-bit lane each; the texels are then
// fetched by index, into vectors at 16 bits, four from each 64-bit half
// at the other sizes.  Needs rows of exactly 256 texels, which a 256 x 256
// texture has; others go through the plain loop.
template <typename Pixel>
void RenderPixelsVector(const RenderRow& r) {
    using namespace orbex::simd;
    if (r.texturePitch != kTextureSize * sizeof(Pixel)) return RenderPixels<Pixel>(r, 0);
    const uint8_t* depth = r.depth;
    const uint8_t* angle = r.angle;
    const uint8_t* texture = r.texture;
    uint8_t* frame = r.frame;
    const uint32_t count = r.count;
    const Vec offset = Splat8(r.offset);
    constexpr uint32_t kQuarter = 4 * sizeof(Pixel);
    uint32_t x = 0;
    for (; x + kVecBytes <= count; x += kVecBytes) {
        const Vec rows = Add8(Load(depth + x), offset);
        const Vec columns = Load(angle + x);
        const Vec low = InterleaveLow8(columns, rows), high = InterleaveHigh8(columns, rows);
        uint8_t* out = frame + x * sizeof(Pixel);
        if constexpr (sizeof(Pixel) == 2) {
            Store(out, GatherEight16(texture, low));
            Store(out + kVecBytes, GatherEight16(texture, high));
        } else {
            FetchFour<Pixel>(texture, Low64(low), out);
            FetchFour<Pixel>(texture, High64(low), out + kQuarter);
            FetchFour<Pixel>(texture, Low64(high), out + 2 * kQuarter);
            FetchFour<Pixel>(texture, High64(high), out + 3 * kQuarter);
        }
    }
    RenderPixels<Pixel>(r, x);
}

constexpr RenderRoutineTable kPlainRenderRoutines = {
    .RenderRow8 = RenderRow8,
    .RenderRow16 = RenderRow16,
    .RenderRow32 = RenderRow32,
};
constexpr RenderRoutineTable WithMmxForms(RenderRoutineTable table) {
    table.RenderRow8 = RenderRow8Mmx;
    table.RenderRow16 = RenderRow16Mmx;
    table.RenderRow32 = RenderRow32Mmx;
    return table;
}
constexpr RenderRoutineTable kMmxRenderRoutines = WithMmxForms(kPlainRenderRoutines);
static_assert(orbex::UnsetEntries(kPlainRenderRoutines) == 0);

RenderRowRoutine RoutineFor(uint32_t bytesPerPixel) {
    switch (bytesPerPixel) {
        case 1: return RenderRoutines.RenderRow8;
        case 2: return RenderRoutines.RenderRow16;
        case 4: return RenderRoutines.RenderRow32;
        default: return nullptr;
    }
}

}  // namespace

RenderRoutineTable RenderRoutines = kPlainRenderRoutines;

void BindRenderRoutines(uint32_t features) {
    RenderRoutines = (features & orbex::kCpuMmx) ? kMmxRenderRoutines : kPlainRenderRoutines;
}

void RenderRow8(const RenderRow& row) { RenderPixels<uint8_t>(row, 0); }
void RenderRow16(const RenderRow& row) { RenderPixels<uint16_t>(row, 0); }
void RenderRow32(const RenderRow& row) { RenderPixels<uint32_t>(row, 0); }
void RenderRow8Mmx(const RenderRow& row) { RenderPixelsVector<uint8_t>(row); }
void RenderRow16Mmx(const RenderRow& row) { RenderPixelsVector<uint16_t>(row); }
void RenderRow32Mmx(const RenderRow& row) { RenderPixelsVector<uint32_t>(row); }

namespace {

bool TextureFits(const orbex::Image& texture, uint32_t bytesPerPixel) {
    return orbex::IsImage(texture) && texture.bytesPerPixel == bytesPerPixel &&
           texture.width >= kTextureSize && texture.height >= kTextureSize;
}

// The frame's rows at `pixels`, `pitch` bytes apart, `bytesPerPixel` each.
void RenderRows(const Tables& tables, const orbex::Image& texture, uint8_t* pixels, uint32_t pitch,
                RenderRowRoutine render, uint16_t textureOffset) {
    const uint32_t size = tables.width * tables.height;
    const uint8_t* depth = orbex::HostPointer({0, tables.depth}, size);
    const uint8_t* angle = orbex::HostPointer({0, tables.angle}, size);
    const uint8_t* texels =
        orbex::HostPointer(orbex::ImagePixels(texture), texture.bytesPerLine * kTextureSize);
    for (uint32_t y = 0; y < tables.height; ++y) {
        const size_t t = size_t(y) * tables.width;
        render({depth + t, angle + t, texels, texture.bytesPerLine, pixels + size_t(y) * pitch,
                tables.width, uint8_t(textureOffset)});
    }
}

}  // namespace

void RenderTunnel(const Tables& tables, const orbex::Image& texture, orbex::Image& frame,
                  uint16_t textureOffset) {
    const RenderRowRoutine render = RoutineFor(frame.bytesPerPixel);
    if (render == nullptr || frame.depth == 24 || !orbex::IsImage(frame) ||
        !TextureFits(texture, frame.bytesPerPixel) || frame.width != tables.width ||
        frame.height != tables.height)
        return;
    uint8_t* pixels = orbex::HostPointer(orbex::ImagePixels(frame), frame.bytesPerLine * frame.height);
    RenderRows(tables, texture, pixels, frame.bytesPerLine, render, textureOffset);
}

bool RenderTunnelInto(const Tables& tables, const orbex::Image& texture, orbex::Device& device,
                      uint16_t textureOffset) {
    const RenderRowRoutine render = RoutineFor(device.bytesPerPixel);
    if (render == nullptr || device.kind == 0 || device.depth == 24 || !orbex::IsLinear(device) ||
        !TextureFits(texture, device.bytesPerPixel) || device.width != tables.width ||
        device.height != tables.height)
        return false;
    uint8_t* pixels = orbex::HostPointer({device.baseOffset, device.writeSelector},
                                         device.bytesPerLine * device.height);
    RenderRows(tables, texture, pixels, device.bytesPerLine, render, textureOffset);
    return true;
}

}  // namespace tubeview
