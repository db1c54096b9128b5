// Plain forms of the match spans and their variant table.
#include "draw/spans_match.h"

#include "core/cpu_features.h"
#include "core/variant_table.h"
#include "pixel/pixel_traits.h"
#include "pixel/simd_wide.h"

namespace orbex {
namespace {

// Measures runs of pixels that equal, or differ from, one value, a pixel at a time, and picks
// which implementation callers get. The templates here do the scanning, and the exported functions
// below fix their pixel size. Three compile-time tables are layered: plain, then MMX over plain,
// then wide over MMX. BindMatchRoutines copies one of them into the shared MatchRoutines, and
// MatchRoutinesFor copies four pointers out of it, so a set fetched before a bind keeps the older
// routines.
template <class Px>
uint32_t Forward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    // Passing the value through the same load as the pixels drops the bytes above the pixel size.
    // With 8-bit pixels 0x1234 becomes 0x34; left whole, it could equal no pixel.
    value = Px::Load(reinterpret_cast<const uint8_t*>(&value));
    uint32_t n = 0;
    // The bound is tested before the load, so nothing at or past count is read and a count of 0
    // returns 0. For pixels 5 5 7 and value 5, equal = true gives 2 and equal = false gives 0.
    for (; n < count && (Px::Load(p + n * Px::kBytes) == value) == equal; ++n) {}
    return n;
}

// Here p is the end of the run, one past the first pixel tested. Pixel n lies at p - (n + 1) *
// kBytes, so a 24-bit scan reads at p - 3, then p - 6, and p itself is not read.
template <class Px>
uint32_t Backward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    value = Px::Load(reinterpret_cast<const uint8_t*>(&value));
    uint32_t n = 0;
    for (; n < count && (Px::Load(p - (n + 1) * Px::kBytes) == value) == equal; ++n) {}
    return n;
}

template <class Px>
uint32_t FillForward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal, uint32_t fill) {
    value = Px::Load(reinterpret_cast<const uint8_t*>(&value));
    uint32_t n = 0;
    // Each pixel is read before its own place is stored, so p and to may be the same row. The
    // pixel that ends the run is left unwritten.
    for (; n < count && (Px::Load(p + n * Px::kBytes) == value) == equal; ++n) Px::Store(to + n * Px::kBytes, fill);
    return n;
}

template <class Px>
uint32_t FillBackward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal, uint32_t fill) {
    value = Px::Load(reinterpret_cast<const uint8_t*>(&value));
    uint32_t n = 0;
    // Both pointers are ends and step down together, again testing a pixel before storing over it.
    for (; n < count && (Px::Load(p - (n + 1) * Px::kBytes) == value) == equal; ++n)
        Px::Store(to - (n + 1) * Px::kBytes, fill);
    return n;
}

using pixel::Pixel8;
using pixel::Pixel16;
using pixel::Pixel24;
using pixel::Pixel32;

// These names are the exported functions declared in the header, not the templates above. The
// other two tables start as copies of this one, so an entry they do not replace comes from here.
constexpr MatchRoutineTable kPlainMatchRoutines = {
    .MatchForward8 = MatchForward8,
    .MatchForward16 = MatchForward16,
    .MatchForward24 = MatchForward24,
    .MatchForward32 = MatchForward32,
    .MatchBackward8 = MatchBackward8,
    .MatchBackward16 = MatchBackward16,
    .MatchBackward24 = MatchBackward24,
    .MatchBackward32 = MatchBackward32,
    .MatchFillForward8 = MatchFillForward8,
    .MatchFillForward16 = MatchFillForward16,
    .MatchFillForward24 = MatchFillForward24,
    .MatchFillForward32 = MatchFillForward32,
    .MatchFillBackward8 = MatchFillBackward8,
    .MatchFillBackward16 = MatchFillBackward16,
    .MatchFillBackward24 = MatchFillBackward24,
    .MatchFillBackward32 = MatchFillBackward32,
};
// An entry left out of the initializer would be a null pointer without any compile error of its
// own.
static_assert(EveryEntrySet(kPlainMatchRoutines));

// The table is taken by value, so the plain one stays as it is. The 24-bit entries are not
// replaced: three-byte pixels do not divide a 16-byte vector evenly.
constexpr MatchRoutineTable WithMmxForms(MatchRoutineTable table) {
    table.MatchForward8 = MatchForward8Mmx;
    table.MatchForward16 = MatchForward16Mmx;
    table.MatchForward32 = MatchForward32Mmx;
    table.MatchBackward8 = MatchBackward8Mmx;
    table.MatchBackward16 = MatchBackward16Mmx;
    table.MatchBackward32 = MatchBackward32Mmx;
    table.MatchFillForward8 = MatchFillForward8Mmx;
    table.MatchFillForward16 = MatchFillForward16Mmx;
    table.MatchFillForward32 = MatchFillForward32Mmx;
    table.MatchFillBackward8 = MatchFillBackward8Mmx;
    table.MatchFillBackward16 = MatchFillBackward16Mmx;
    table.MatchFillBackward32 = MatchFillBackward32Mmx;
    return table;
}
constexpr MatchRoutineTable kMmxMatchRoutines = WithMmxForms(kPlainMatchRoutines);

// Replaces the same twelve entries as WithMmxForms, so the 24-bit ones are still the plain forms
// after both layers.
constexpr MatchRoutineTable WithWideForms(MatchRoutineTable table) {
    table.MatchForward8 = MatchForward8MmxWide;
    table.MatchForward16 = MatchForward16MmxWide;
    table.MatchForward32 = MatchForward32MmxWide;
    table.MatchBackward8 = MatchBackward8MmxWide;
    table.MatchBackward16 = MatchBackward16MmxWide;
    table.MatchBackward32 = MatchBackward32MmxWide;
    table.MatchFillForward8 = MatchFillForward8MmxWide;
    table.MatchFillForward16 = MatchFillForward16MmxWide;
    table.MatchFillForward32 = MatchFillForward32MmxWide;
    table.MatchFillBackward8 = MatchFillBackward8MmxWide;
    table.MatchFillBackward16 = MatchFillBackward16MmxWide;
    table.MatchFillBackward32 = MatchFillBackward32MmxWide;
    return table;
}
constexpr MatchRoutineTable kWideMmxMatchRoutines = WithWideForms(kMmxMatchRoutines);

}  // namespace

// The value is read as a stored pixel (little-endian, its low bytes).
uint32_t MatchForward8(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<Pixel8>(p, n, v, e); }
uint32_t MatchForward16(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<Pixel16>(p, n, v, e); }
uint32_t MatchForward24(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<Pixel24>(p, n, v, e); }
uint32_t MatchForward32(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<Pixel32>(p, n, v, e); }
uint32_t MatchBackward8(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<Pixel8>(p, n, v, e); }
uint32_t MatchBackward16(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<Pixel16>(p, n, v, e); }
uint32_t MatchBackward24(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<Pixel24>(p, n, v, e); }
uint32_t MatchBackward32(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<Pixel32>(p, n, v, e); }

// These wrappers are ordinary functions, so that the tables can hold their addresses and the MMX
// templates can take them as arguments.
uint32_t MatchFillForward8(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<Pixel8>(p, t, n, v, e, f);
}
uint32_t MatchFillForward16(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<Pixel16>(p, t, n, v, e, f);
}
uint32_t MatchFillForward24(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<Pixel24>(p, t, n, v, e, f);
}
uint32_t MatchFillForward32(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<Pixel32>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward8(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<Pixel8>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward16(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<Pixel16>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward24(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<Pixel24>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward32(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<Pixel32>(p, t, n, v, e, f);
}

// Starts with the plain forms, so a call made before any bind still finds working routines. A bind
// assigns the whole struct without locking, so it should not run while another thread reads the
// table.
MatchRoutineTable MatchRoutines = kPlainMatchRoutines;

// The MMX bit is tested first: with it clear the plain forms are bound even on a host with wide
// vectors. Every branch assigns the full table, so a later call with other features leaves nothing
// behind from an earlier one.
void BindMatchRoutines(uint32_t features) {
    if (!(features & kCpuMmx)) MatchRoutines = kPlainMatchRoutines;
    else if (simd::wide::HostHasWideVectors()) MatchRoutines = kWideMmxMatchRoutines;
    else MatchRoutines = kMmxMatchRoutines;
}

// The argument is in bytes, not bits. Anything other than 1, 2 or 3 gets the 32-bit routines, so
// passing 16 for a 16-bit pixel would select the wrong size without an error.
MatchRoutineSet MatchRoutinesFor(uint32_t bytesPerPixel) {
    switch (bytesPerPixel) {
        case 1:
            return {MatchRoutines.MatchForward8, MatchRoutines.MatchBackward8, MatchRoutines.MatchFillForward8,
                    MatchRoutines.MatchFillBackward8};
        case 2:
            return {MatchRoutines.MatchForward16, MatchRoutines.MatchBackward16, MatchRoutines.MatchFillForward16,
                    MatchRoutines.MatchFillBackward16};
        case 3:
            return {MatchRoutines.MatchForward24, MatchRoutines.MatchBackward24, MatchRoutines.MatchFillForward24,
                    MatchRoutines.MatchFillBackward24};
        default:
            return {MatchRoutines.MatchForward32, MatchRoutines.MatchBackward32, MatchRoutines.MatchFillForward32,
                    MatchRoutines.MatchFillBackward32};
    }
}

}  // namespace orbex
