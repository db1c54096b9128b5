/*
 * Fills a device's routine slots from constant tables, one for linear and one for banked access,
 * each searched by depth. FindSet falls back to a set of do-nothing routines whose depth is 0; the
 * binders copy that set like any other, while HasPrimitiveSet reports it as missing. The binders
 * return no error, so a caller that must refuse a depth asks HasPrimitiveSet first, as
 * CreateScreenDevice does. The colour slots are bound separately, since they depend on depth
 * alone.
 */
#include "draw/binders.h"

#include "draw/bitmaps.h"
#include "draw/lines.h"
#include "draw/pixel_primitives.h"
#include "pixel/color.h"

namespace orbex {
namespace {

using draw::BankedAccess;
using draw::LinearAccess;
using draw::Pixel15;
using draw::Pixel16;
using draw::Pixel24;
using draw::Pixel32;
using draw::Pixel8;

// What an absent slot does: nothing (GetPixel reads 0).
void NoPixel(int32_t, int32_t, uint32_t, Device&) {}
uint32_t NoGetPixel(int32_t, int32_t, Device&) { return 0; }
void NoBlendPixel(int32_t, int32_t, uint32_t, uint16_t, Device&) {}
void NoLine(int32_t, int32_t, int32_t, int32_t, uint32_t, Device&) {}
void NoHLine(int32_t, int32_t, int32_t, uint32_t, Device&) {}
// The parameter types must match the slot types exactly for the pointer to convert, hence 16-bit
// coordinates here and in NoStyledHLine but 32-bit ones in NoHLine.
void NoVLine(int16_t, int16_t, int16_t, uint32_t, Device&) {}
void NoStyledHLine(int16_t, int16_t, int16_t, uint32_t, uint32_t, Device&) {}
void NoPutBitmap(int32_t, int32_t, const BitmapRows&, uint32_t, Device&) {}
uint32_t NoPixelOffset(uint16_t, uint16_t, Device&) { return 0; }
uint32_t NoPackColor(uint16_t, uint16_t, uint16_t) { return 0; }
void NoUnpackColor(uint32_t, RgbTriple& triple) { triple = {}; }

// One depth's drawing slots for one access kind.
struct DrawingSet {
    uint16_t depth;
    PutPixelSlot PutPixel;
    GetPixelSlot GetPixel;
    BlendPixelSlot BlendPixel;
    PutPixelSlot AddPixel;
    PutPixelSlot SubPixel;
    LineSlot Line;
    HLineSlot HLine;
    VLineSlot VLine;
    StyledHLineSlot StyledHLine;
    PixelOffsetSlot PixelOffset;
    PutBitmapSlot PutBitmap;
};

// Filled by position, as in TrueColourSet. AddPixel and SubPixel share a type, so swapping them
// would still compile; a new field needs a value in both places and a line in Apply.
constexpr DrawingSet kNoDrawing = {0,      NoPixel, NoGetPixel, NoBlendPixel,  NoPixel,
                                   NoPixel, NoLine, NoHLine,    NoVLine,       NoStyledHLine,
                                   NoPixelOffset, NoPutBitmap};

// 8 bits: palette indices, so only the four slots that move them.
template <class Access>
constexpr DrawingSet PaletteSet() {
    // Starting from the empty set leaves blend, add, subtract and the horizontal, vertical and
    // styled runs as calls that do nothing.
    DrawingSet set = kNoDrawing;
    set.depth = 8;
    set.PutPixel = draw::PutPixel<Pixel8, Access>;
    set.GetPixel = draw::GetPixel<Pixel8, Access>;
    set.Line = draw::Line<Pixel8, Access>;
    set.PixelOffset = draw::PixelOffset<Access>;
    set.PutBitmap = draw::PutBitmap<Pixel8, Access>;
    return set;
}

// Depth: the channel layout (blend, add, subtract, styled runs).  Stored:
// the traits of the routines that only move pixel values, shared by 15 and
// 16 bits.  ZeroLowerBounds: the banked 32-bit blend's bounds.
template <class Depth, class Stored, class Access, bool ZeroLowerBounds = false>
constexpr DrawingSet TrueColourSet() {
    // The depth comes from Depth, not Stored: the 15-bit set is listed as 15 although its PutPixel
    // is the 16-bit routine.
    return {uint16_t(Depth::kDepth),
            draw::PutPixel<Stored, Access>,
            draw::GetPixel<Stored, Access>,
            draw::BlendPixel<Depth, Access, ZeroLowerBounds>,
            draw::AddPixel<Depth, Access>,
            draw::SubPixel<Depth, Access>,
            draw::Line<Stored, Access>,
            draw::HLine<Stored, Access>,
            draw::VLine<Stored, Access>,
            draw::StyledHLine<Depth, Access>,
            draw::PixelOffset<Access>,
            draw::PutBitmap<Stored, Access>};
}

constexpr DrawingSet kLinearSets[] = {
    PaletteSet<LinearAccess>(),
    TrueColourSet<Pixel15, Pixel16, LinearAccess>(),
    TrueColourSet<Pixel16, Pixel16, LinearAccess>(),
    TrueColourSet<Pixel24, Pixel24, LinearAccess>(),
    TrueColourSet<Pixel32, Pixel32, LinearAccess>(),
};

// No banked 24-bit set: a pixel could straddle the window end.
constexpr DrawingSet kBankedSets[] = {
    PaletteSet<BankedAccess>(),
    TrueColourSet<Pixel15, Pixel16, BankedAccess>(),
    TrueColourSet<Pixel16, Pixel16, BankedAccess>(),
    TrueColourSet<Pixel32, Pixel32, BankedAccess, true>(),
};

template <size_t N>
constexpr const DrawingSet& FindSet(const DrawingSet (&sets)[N], uint16_t depth) {
    for (const DrawingSet& set : sets) {
        if (set.depth == depth) return set;
    }
    // Depth 0 marks this result as "not found", so no real set may use 0.
    return kNoDrawing;
}

static_assert(FindSet(kLinearSets, 24).depth == 24);
static_assert(FindSet(kBankedSets, 24).depth == 0);
static_assert(FindSet(kLinearSets, 12).PutPixel == NoPixel);

// Overwrites each drawing slot, stubs included, so rebinding after a change of depth leaves no
// routine of the old one behind.
void Apply(const DrawingSet& set, Device& device) {
    device.PutPixel = set.PutPixel;
    device.GetPixel = set.GetPixel;
    device.BlendPixel = set.BlendPixel;
    device.AddPixel = set.AddPixel;
    device.SubPixel = set.SubPixel;
    device.Line = set.Line;
    device.HLine = set.HLine;
    device.VLine = set.VLine;
    device.StyledHLine = set.StyledHLine;
    device.PixelOffset = set.PixelOffset;
    device.PutBitmap = set.PutBitmap;
}

}  // namespace

// Reads device.depth, which must be set before the call; a depth without a set, such as 12, gets
// the stubs.
void BindLinearPrimitives(Device& device) { Apply(FindSet(kLinearSets, device.depth), device); }

void BindBankedPrimitives(Device& device) { Apply(FindSet(kBankedSets, device.depth), device); }

// For 24 bits this is true with linear access and false with banked access.
bool HasPrimitiveSet(uint16_t depth, bool linear) {
    return (linear ? FindSet(kLinearSets, depth) : FindSet(kBankedSets, depth)).depth != 0;
}

// Where no routine exists for the depth, the stubs keep both slots callable without a null test:
// packing gives 0 and unpacking clears the triple.
void BindColourSlots(Device& device) {
    const PackColorRoutine pack = PackColorFor(device.depth);
    const UnpackColorRoutine unpack = UnpackColorFor(device.depth);
    device.PackColor = pack ? pack : NoPackColor;
    device.UnpackColor = unpack ? unpack : NoUnpackColor;
}

}  // namespace orbex
