// "MMX" forms of the transfer row routines, over the vector operations of
// pixel/simd.h.
//
// The 64-bit forms these stand for worked on 8 bytes per step: 8 pixels at
// 8 bits, 4 at 16 bits, a pair at 32 bits.  The 32-bit add and subtract
// decide per pair whether to touch the pixels, and the 32-bit key copy and
// add treat a last odd pixel differently from the pairs; those differences
// are part of the results and kept here.  A 128-bit step is two such pairs
// side by side, so the step size never shows in a result.  Heads and tails
// go through the scalar bodies of row_ops.h (or the pair step below), so
// every byte comes out as the 64-bit form would have written it.
#include <cstring>

#include "pixel/simd.h"
#include "transfer/row_ops.h"
#include "transfer/rows.h"

namespace orbex {
namespace transfer {
namespace {

using simd::kVecBytes;
using simd::Load;
using simd::Select;
using simd::Store;
using simd::Vec;

constexpr uint32_t kColour32 = 0x00FFFFFFu;

// --- colour key ---------------------------------------------------------------

// One row of whole pixels at 8 or 16 bits: vector steps, then the plain body.
template <class P>
void KeyRowEqual(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t key) {
    uint32_t i = 0;
    constexpr uint32_t step = kVecBytes / P::kBytes;
    const Vec k = P::kBytes == 1 ? simd::Splat8(uint8_t(key)) : simd::Splat16(uint16_t(key));
    for (; i + step <= pixels; i += step) {
        const Vec v = Load(s + i * P::kBytes);
        const Vec hit = P::kBytes == 1 ? simd::Equal8(v, k) : simd::Equal16(v, k);
        Store(d + i * P::kBytes, Select(hit, Load(d + i * P::kBytes), v));
    }
    KeyPixels<P>(s + i * P::kBytes, d + i * P::kBytes, pixels - i, key);
}

// 32 bits: pairs under the plain rule; a last odd pixel is compared on all
// 32 bits and, when it differs, written with its fourth byte.
void KeyRow32(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t key) {
    const uint32_t paired = pixels & ~1u;
    uint32_t i = 0;
    const Vec k = simd::Splat32(key);
    const Vec colour = simd::Splat32(kColour32);
    for (; i + 4 <= paired; i += 4) {
        const Vec v = simd::And(Load(s + 4 * i), colour);
        Store(d + 4 * i, Select(simd::Equal32(v, k), Load(d + 4 * i), v));
    }
    KeyPixels<Pixel32>(s + 4 * i, d + 4 * i, paired - i, key);
    if (paired != pixels) {
        const uint32_t last = Pixel32::Load(s + 4 * paired);
        if (last != key) Pixel32::Store(d + 4 * paired, last);
    }
}

// --- 32-bit add and subtract by pairs --------------------------------------------

inline bool NoColour(const uint8_t* pixel) { return (Pixel32::Load(pixel) & kColour32) == 0; }

inline uint8_t AddByte(uint8_t s, uint8_t d) { return uint8_t(std::min(s + d, 255)); }
inline uint8_t SubByte(uint8_t s, uint8_t d) { return uint8_t(s > d ? s - d : 0); }

// One pair as the 64-bit form handles it: left alone when neither source
// pixel has colour, otherwise all eight bytes combined.
template <uint8_t (*Op)(uint8_t, uint8_t)>
inline void PairStep(const uint8_t* s, uint8_t* d) {
    if (NoColour(s) && NoColour(s + 4)) return;
    for (int i = 0; i < 8; ++i) d[i] = Op(s[i], d[i]);
}

// Lanes of pairs in which both source pixels lack colour.
inline Vec PairsWithoutColour(Vec s) {
    const Vec none = simd::Equal32(simd::And(s, simd::Splat32(kColour32)), simd::Zero());
    return simd::And(none, simd::SwapNeighbours32(none));
}

// Whether any of the sixteen pixels in four source vectors lacks colour.
// The colour bits of a pixel (at most 0xFFFFFF) packed with saturation to
// 16 and then to 8 bits stay zero exactly when they were, so one byte a
// pixel and one compare stand for the sixteen.
inline bool AnyWithoutColour(const Vec (&vs)[4]) {
    const Vec colour = simd::Splat32(kColour32);
    auto bits = [&](int k) { return simd::And(vs[k], colour); };
    const Vec packed = simd::PackSigned16ToBytes(simd::PackSigned32To16(bits(0), bits(1)),
                                                 simd::PackSigned32To16(bits(2), bits(3)));
    return simd::AnyLaneSet(simd::Equal8(packed, simd::Zero()));
}

// Pairs (two at a time in vectors), then the last odd pixel through `Last`.
template <bool Add, void (*Last)(const uint8_t*, uint8_t*)>
inline void PairwiseRun(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    const uint8_t* const pairedEnd = s + 4 * (pixels & ~1u);
    auto step = [](const uint8_t* s, uint8_t* d) {
        const Vec vs = Load(s), vd = Load(d);
        const Vec untouched = PairsWithoutColour(vs);
        // Adding nothing leaves a pair as it was, so the add masks its source.
        Store(d, Add ? simd::AddSaturate8(vd, simd::AndNot(untouched, vs))
                     : Select(untouched, vd, simd::SubSaturate8(vs, vd)));
    };
    // A destination 8 bytes off a vector boundary gets one pair first, so
    // the blocks load and store it aligned (pairs keep their place in the row).
    if (pairedEnd - s >= 128 && (reinterpret_cast<uintptr_t>(d) & 15) == 8) {
        PairStep<Add ? AddByte : SubByte>(s, d);
        s += 8;
        d += 8;
    }
    // A block of sixteen pixels none of which lacks colour (by far the
    // common case) leaves no pair alone: its bytes are simply combined, and
    // one test stands for the eight pairs.  The source is loaded once into
    // registers: the stores could alias it, so the compiler would load it
    // again for the combine.
    auto blocks = [&]<bool Aligned>() {
        for (; pairedEnd - s >= 64; s += 64, d += 64) {
            Vec vs[4];
            for (int k = 0; k < 4; ++k) vs[k] = Load(s + 16 * k);
            if (AnyWithoutColour(vs)) [[unlikely]] {
                for (int k = 0; k < 4; ++k) step(s + 16 * k, d + 16 * k);
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                uint8_t* at = d + 16 * k;
                const Vec vd = Aligned ? simd::LoadAligned(at) : Load(at);
                const Vec r = Add ? simd::AddSaturate8(vd, vs[k]) : simd::SubSaturate8(vs[k], vd);
                if constexpr (Aligned) simd::StoreAligned(at, r);
                else Store(at, r);
            }
        }
    };
    if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) blocks.template operator()<true>();
    else blocks.template operator()<false>();
    for (; pairedEnd - s >= 16; s += 16, d += 16) step(s, d);
    for (; s < pairedEnd; s += 8, d += 8) PairStep<Add ? AddByte : SubByte>(s, d);
    if (pixels & 1) Last(s, d);
}

template <bool Add, void (*Last)(const uint8_t*, uint8_t*)>
void PairwiseRow(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    const uint32_t pixels = sourceBytes / 4;
    if (pixels == 0) return;
    PairwiseRun<Add, Last>(HostPointer(source, 4 * pixels), HostPointer(destination, 4 * pixels), pixels);
}

// The add's last odd pixel: all four bytes, without the zero test.
void AddLastPixel(const uint8_t* s, uint8_t* d) {
    for (int i = 0; i < 4; ++i) d[i] = AddByte(s[i], d[i]);
}
// The subtract's last odd pixel keeps the zero-source rule of every pixel.
void SubLastPixel(const uint8_t* s, uint8_t* d) {
    if (NoColour(s)) return;
    for (int i = 0; i < 4; ++i) d[i] = SubByte(s[i], d[i]);
}

// --- 32-bit opacity ----------------------------------------------------------------

// Two pixels widened to 16-bit lanes: (s * a + d * (256 - a)) >> 8 per byte,
// which is d + floor((s - d) * a / 256).  Every product and the sum fit in
// 16 unsigned bits (at most 255 * 256), so the low-half multiply is exact.
inline Vec MixPair(Vec s, Vec d) {
    const Vec a = simd::SplatFourth16(s);
    const Vec w = simd::Sub16(simd::Splat16(256), a);
    return simd::ShiftRight16<8>(simd::Add16(simd::MultiplyLow16(s, a), simd::MultiplyLow16(d, w)));
}

inline void AlphaRun32(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    uint32_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const Vec vs = Load(s + 4 * i), vd = Load(d + 4 * i);
        const Vec low = MixPair(simd::WidenLow8(vs), simd::WidenLow8(vd));
        const Vec high = MixPair(simd::WidenHigh8(vs), simd::WidenHigh8(vd));
        Store(d + 4 * i, simd::PackSigned16ToBytes(low, high));
    }
    // The plain 32-bit body mixes the fourth byte the same way.
    for (; i < pixels; ++i) AlphaPixel<Pixel32>(s + 4 * i, d + 4 * i);
}

void AlphaRow32Vector(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    const uint32_t pixels = sourceBytes / 4;
    if (pixels == 0) return;
    AlphaRun32(HostPointer(source, 4 * pixels), HostPointer(destination, 4 * pixels), pixels);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void KeyCopy8Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp,
                 uint32_t dp, uint32_t rows) {
    KeyCopyBlock<Pixel8>(KeyRowEqual<Pixel8>, s, d, n, key, sp, dp, rows);
}
void KeyCopy16Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp,
                  uint32_t dp, uint32_t rows) {
    KeyCopyBlock<Pixel16>(KeyRowEqual<Pixel16>, s, d, n, key, sp, dp, rows);
}
void KeyCopy32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp,
                  uint32_t dp, uint32_t rows) {
    KeyCopyBlock<Pixel32>(KeyRow32, s, d, n, key, sp, dp, rows);
}

void AddRow32Mmx(HugeAddress s, HugeAddress d, uint32_t n) {
    PairwiseRow<true, AddLastPixel>(s, d, n);
}
void SubRow32Mmx(HugeAddress s, HugeAddress d, uint32_t n) {
    PairwiseRow<false, SubLastPixel>(s, d, n);
}
void AlphaRow32Mmx(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow32Vector(s, d, n); }

void AddRun32Mmx(const uint8_t* s, uint8_t* d, uint32_t pixels) { PairwiseRun<true, AddLastPixel>(s, d, pixels); }
void SubRun32Mmx(const uint8_t* s, uint8_t* d, uint32_t pixels) { PairwiseRun<false, SubLastPixel>(s, d, pixels); }
void AlphaRun32Mmx(const uint8_t* s, uint8_t* d, uint32_t pixels) { AlphaRun32(s, d, pixels); }

void AddBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels) { PairwiseRun<true, AddLastPixel>(s, d, pixels); };
    CombineBlockWalk<4, 4, AddRow32Mmx>(run, s, d, n, sp, dp, rows);
}
void SubBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels) { PairwiseRun<false, SubLastPixel>(s, d, pixels); };
    CombineBlockWalk<4, 4, SubRow32Mmx>(run, s, d, n, sp, dp, rows);
}
void AlphaBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels) { AlphaRun32(s, d, pixels); };
    CombineBlockWalk<4, 4, AlphaRow32Mmx>(run, s, d, n, sp, dp, rows);
}

}  // namespace orbex
