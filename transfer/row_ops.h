// Per-pixel bodies of the transfer row routines, one template per family over
// the pixel traits (pixel/pixel_traits.h).  The plain routines are loops over
// these; the vector forms use them for their scalar heads and tails, so a
// pixel handled one at a time gives the plain result by construction.
// Internal to the transfer unit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "memory/memory.h"
#include "pixel/channel_ops.h"
#include "pixel/pixel_traits.h"
#include "pixel/row_block.h"

namespace orbex::transfer {

using pixel::Pixel15;
using pixel::Pixel16;
using pixel::Pixel24;
using pixel::Pixel32;
using pixel::Pixel8;

constexpr uint32_t LowBytesMask(uint32_t bytes) {
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
}

// --- colour key ---------------------------------------------------------------
// The bits of a pixel compared with the key, and the bits of the key it is
// compared with.  At 32 bits the pixel's three colour bytes meet the whole
// key, so a key with a nonzero fourth byte matches nothing, and a written
// pixel takes only its compared bits (fourth byte 0).
template <class P>
inline constexpr uint32_t kKeyComparedBits = P::kDepth == 32 ? 0x00FFFFFFu : LowBytesMask(P::kBytes);
template <class P>
inline constexpr uint32_t kKeyBits = LowBytesMask(P::kBytes);

// A keyed pixel is stored into a sink instead of the destination: the store
// happens either way, so a scattered key pattern costs no mispredicted
// branches.  The destination is only ever written, never read (screen
// memory may sit behind a write-only window).
template <class P>
inline void KeyPixelsEach(const uint8_t* source, uint8_t* destination, uint32_t pixels,
                          uint32_t keyBits) {
    uint8_t sink[4];
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint32_t pixel = P::Load(source + i * P::kBytes) & kKeyComparedBits<P>;
        // Chosen by masks: a compiler turns a plain select back into a branch.
        const uintptr_t keyed = uintptr_t(0) - uintptr_t(pixel == keyBits);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(destination + i * P::kBytes) & ~keyed) |
                             (reinterpret_cast<uintptr_t>(sink) & keyed);
        P::Store(reinterpret_cast<uint8_t*>(to), pixel);
    }
}

// The pixels of an 8-byte word as lanes (8, 16 and 32 bits).
template <class P>
constexpr uint64_t EveryLane(uint32_t value) {
    uint64_t word = 0;
    for (uint32_t lane = 0; lane < 8 / P::kBytes; ++lane) word |= uint64_t(value) << (8 * P::kBytes * lane);
    return word;
}

// Where pixels tile 8-byte words, rows go in chunks of four pixels (eight at
// 8 bits), each word tested as one: x = (word & compared bits) ^ key in
// every lane is 0 in a lane exactly where that pixel is keyed.  A chunk of
// key pixels is skipped after a load, a mask and an xor per word, before
// any other test; a chunk without a zero lane is copied (masked at 32 bits)
// as whole words.  Either costs one branch, well predicted on a sprite's
// long runs.  A chunk holding both kinds (a run boundary, or a scattered
// pattern) goes through the branch-free per-pixel body: deciding word by
// word would mispredict on every scattered word, and larger chunks send
// more pixels of a boundary through the per-pixel body.
template <class P>
struct KeyWords {
    static constexpr uint32_t kWords = P::kBytes == 4 ? 2 : 1;
    static constexpr uint32_t kPixels = kWords * 8 / P::kBytes;
    static constexpr uint64_t kCompared = EveryLane<P>(kKeyComparedBits<P>);
    static constexpr uint64_t kOnes = EveryLane<P>(1);
    static constexpr uint64_t kTops = EveryLane<P>(1u << (8 * P::kBytes - 1));
    static_assert(kPixels * P::kBytes == 8 * kWords && kPixels >= 4, "a chunk is whole words of at least four pixels");

    // The top bit of a lane that is 0 is set; any set bit means a zero lane
    // (a borrow runs upward only from a lane that is 0).
    static uint64_t ZeroLanes(uint64_t x) { return (x - kOnes) & ~x & kTops; }

    static void Chunk(const uint8_t* s, uint8_t* d, uint64_t keys, uint32_t keyBits) {
        uint64_t colour[kWords], x[kWords], any = 0, zeros = 0;
        for (uint32_t w = 0; w < kWords; ++w) {
            colour[w] = pixel::LoadAs<uint64_t>(s + 8 * w) & kCompared;
            x[w] = colour[w] ^ keys;
            any |= x[w];
        }
        if (any == 0) return;
        for (uint32_t w = 0; w < kWords; ++w) zeros |= ZeroLanes(x[w]);
        if (zeros == 0) {
            for (uint32_t w = 0; w < kWords; ++w) pixel::StoreAs<uint64_t>(d + 8 * w, colour[w]);
        } else {
            KeyPixelsEach<P>(s, d, kPixels, keyBits);
        }
    }
};

// 24-bit rows (and every row's last part smaller than a chunk) go pixel by
// pixel.
template <class P>
inline void KeyPixels(const uint8_t* source, uint8_t* destination, uint32_t pixels,
                      uint32_t key) {
    const uint32_t keyBits = key & kKeyBits<P>;
    uint32_t i = 0;
    if constexpr (8 % P::kBytes == 0) {
        using K = KeyWords<P>;
        const uint64_t keys = EveryLane<P>(keyBits);
        for (; i + K::kPixels <= pixels; i += K::kPixels)
            K::Chunk(source + i * P::kBytes, destination + i * P::kBytes, keys, keyBits);
    }
    KeyPixelsEach<P>(source + i * P::kBytes, destination + i * P::kBytes, pixels - i, keyBits);
}

// The block walk of every key copy, plain or vector: `rows` rows of whole
// pixels handed to `row` (source, destination, pixels, key), the block's
// two extents resolved once (see ResolveRowBlock), or each row's runs where
// the block cannot run on pointers.  A remainder smaller than one pixel is
// not copied.
template <class P, class Row>
inline void KeyCopyBlock(Row row, HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                         uint32_t key, uint32_t sourcePitch, uint32_t destinationPitch,
                         uint32_t rows) {
    const uint32_t pixels = rowBytes / P::kBytes;
    if (pixels == 0) return;
    const uint32_t run = pixels * P::kBytes;
    RowBlock block;
    if (ResolveRowBlock(source, destination, run, run, sourcePitch, destinationPitch, rows, block)) {
        const uint8_t* s = block.source;
        uint8_t* d = block.destination;
        for (uint32_t r = 0; r < rows; ++r, s += sourcePitch, d += destinationPitch) row(s, d, pixels, key);
        return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        row(HostPointer(source, run), HostPointer(destination, run), pixels, key);
        source.offset += sourcePitch;
        destination.offset += destinationPitch;
    }
}

// --- saturating add and subtract ------------------------------------------------
template <class P>
inline constexpr uint32_t kColourBits = P::kChannelMask;

// The 15- and 16-bit rows darken the device by the image; the 24- and 32-bit
// rows take the device from the image.  Both directions are what programs
// written for this library rely on.
template <class P>
inline constexpr bool kSubtractsDeviceFromImage = P::kDepth >= 24;

// Source s into destination d; the result keeps d's bits outside the channels.
template <class P>
inline uint32_t AddPixels(uint32_t s, uint32_t d) {
    return pixel::AddSaturate<P>(d, s);
}

template <class P>
inline uint32_t SubPixels(uint32_t s, uint32_t d) {
    if constexpr (kSubtractsDeviceFromImage<P>)
        return pixel::PerChannel<P>(d, s, [](uint32_t dc, uint32_t sc, uint32_t) { return sc > dc ? sc - dc : 0u; });
    else
        return pixel::SubSaturate<P>(d, s);
}

// A source pixel without colour leaves its destination alone (no write, so
// the 15-bit destination keeps its bit 15 too).
template <class P, bool Add>
inline void CombinePixel(const uint8_t* source, uint8_t* destination) {
    const uint32_t s = P::Load(source);
    if ((s & kColourBits<P>) == 0) return;
    const uint32_t d = P::Load(destination);
    P::Store(destination, Add ? AddPixels<P>(s, d) : SubPixels<P>(s, d));
}

template <class P, bool Add>
inline void CombinePixels(const uint8_t* source, uint8_t* destination, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i)
        CombinePixel<P, Add>(source + i * P::kBytes, destination + i * P::kBytes);
}

// --- opacity --------------------------------------------------------------------
// s + floor((d - s) * (256 - a) / 256) equals floor((s * a + d * (256 - a)) / 256):
// both terms are non-negative, so the mix needs neither signed arithmetic nor
// more than 16 bits (at most 255 * 256).
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) >> 8; }

// One channel's mix in 16 bits: every product and the sum stay below 65536,
// so the truncating casts change no value; they let a compiler mix many
// pixels at once in 16-bit lanes.
inline uint16_t Mix16(uint32_t s, uint32_t d, uint32_t a) {
    return uint16_t(uint16_t(uint16_t(s * a) + uint16_t(d * (256 - a))) >> 8);
}

// One 32-bit source pixel (bytes blue, green, red, opacity) over one pixel
// of P, the destination widened to 8 bits per channel and the result
// truncated back.  No branches: opacity 0 mixes to the destination's own
// value (a widened channel narrows back to itself), and the bits outside the
// channels (bit 15 at 15 bits) are kept for it.
template <class P>
inline void AlphaPixel(const uint8_t* source, uint8_t* destination) {
    const uint32_t s = Pixel32::Load(source);
    const uint32_t a = s >> 24;
    const uint32_t d = P::Load(destination);
    uint32_t out = 0;
    uint32_t shift = 0;  // source bytes 0, 1, 2 are blue, green, red
    for (const pixel::Channel c : {P::kBlue, P::kGreen, P::kRed}) {
        const uint32_t mixed = Mix16(s >> shift & 0xFF, c.Widen(c.Get(d)), a);
        out |= pixel::PutChannel(c, c.Narrow(mixed));
        shift += 8;
    }
    if constexpr (P::kDepth == 32) out |= uint32_t(Mix16(a, d >> 24, a)) << 24;
    else out |= d & ~kColourBits<P> & (a == 0 ? ~0u : 0u);
    P::Store(destination, out);
}

// --- whole blocks ------------------------------------------------------------------
// A block that cannot run on host pointers (see ResolveRowBlock) goes row
// by row through the row routine `Row`.
template <auto Row>
inline void RowsOneByOne(HugeAddress source, HugeAddress destination, uint32_t sourceBytes, uint32_t sourcePitch,
                         uint32_t destinationPitch, uint32_t rows) {
    for (uint32_t r = 0; r < rows; ++r) {
        Row(source, destination, sourceBytes);
        source = Advance(source, sourcePitch);
        destination = Advance(destination, destinationPitch);
    }
}

// Resolves the block of an add, subtract or opacity: `pixels` pixels a row
// of SourceBytes read and DestinationBytes written.  False where the rows
// must go one by one.
template <uint32_t SourceBytes, uint32_t DestinationBytes>
inline bool ResolveCombineBlock(HugeAddress source, HugeAddress destination, uint32_t pixels, uint32_t sourcePitch,
                                uint32_t destinationPitch, uint32_t rows, RowBlock& block) {
    return ResolveRowBlock(source, destination, pixels * SourceBytes, pixels * DestinationBytes, sourcePitch,
                           destinationPitch, rows, block);
}

// The walk of every add, subtract and opacity block: `run` (source,
// destination, pixels) on host pointers a row, the block resolved once, or
// the row routine `Row` a row where it cannot be.  (A wide form writes
// this loop itself: a body for the wide target is not inlined into a
// function without it.)
template <uint32_t SourceBytes, uint32_t DestinationBytes, auto Row, class Run>
inline void CombineBlockWalk(Run run, HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                             uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    const uint32_t pixels = sourceBytes / SourceBytes;
    if (pixels == 0) return;
    RowBlock block;
    if (!ResolveCombineBlock<SourceBytes, DestinationBytes>(source, destination, pixels, sourcePitch,
                                                            destinationPitch, rows, block))
        return RowsOneByOne<Row>(source, destination, sourceBytes, sourcePitch, destinationPitch, rows);
    const uint8_t* s = block.source;
    uint8_t* d = block.destination;
    for (uint32_t r = 0; r < rows; ++r, s += sourcePitch, d += destinationPitch) run(s, d, pixels);
}

}  // namespace orbex::transfer
