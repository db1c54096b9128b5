// The vector steps of reliefview's lighting loop, over the library's vector
// operations (pixel/simd.h): eight pixels a step, one 16-bit lane each.
// Every quantity of the loop fits such a lane: heights and colour channels
// are 0..255, slopes -255..255, |distance - slope| is at most 259 + 255 =
// 514, and a channel times the factor at most 255 * 126 = 32130, so the
// vector form computes exactly what the scalar loop computes.
#pragma once

#include <cstdint>

#include "pixel/simd.h"

namespace reliefview::simd {

using namespace orbex::simd;

inline constexpr int kLanes = 8;  // pixels per step

inline Vec Splat(int value) { return Splat16(static_cast<uint16_t>(value)); }
inline Vec Add(Vec a, Vec b) { return Add16(a, b); }
inline Vec Sub(Vec a, Vec b) { return Sub16(a, b); }

// Lane i holds first + i: the distances of eight neighbouring columns.
inline Vec Ramp(int first) { return Add(Splat(first), Make16(0, 1, 2, 3, 4, 5, 6, 7)); }

// Eight bytes, zero-extended to eight lanes.
inline Vec LoadBytes(const uint8_t* p) { return WidenLow8(LoadLow64(p)); }

inline Vec LoadWords(const uint16_t* p) { return Load(reinterpret_cast<const uint8_t*>(p)); }

inline void StoreWords(uint16_t* p, Vec words) { Store(reinterpret_cast<uint8_t*>(p), words); }

// top - min(|distance - slope| / 2, top).  The difference is a magnitude
// when halved, so the halving is a logical shift, as the scalar division of
// a non-negative number is.
template <int Top>
inline Vec AxisTerms(Vec distance, Vec slope) {
    const Vec difference = Sub(distance, slope);
    const Vec magnitude = MaxSigned16(difference, Sub(Zero(), difference));
    return Sub(Splat(Top), MinSigned16(ShiftRight16<1>(magnitude), Splat(Top)));
}

// All ones in the lanes that are lit: a nonzero height to the right and a
// positive factor.  The others keep the frame's pixel.
inline Vec LitLanes(Vec right, Vec factor) {
    return AndNot(Equal16(right, Zero()), GreaterSigned16(factor, Zero()));
}

struct Channels {
    Vec red, green, blue;
};

// One byte of each 32-bit pixel of two vectors (four pixels each) as eight
// lanes.  The bytes are 0..255, so the signed pack keeps them unchanged.
template <int Shift>
inline Vec Channel(Vec low, Vec high) {
    const Vec byte = Splat32(0xFF);
    return PackSigned32To16(And(ShiftRight32<Shift>(low), byte), And(ShiftRight32<Shift>(high), byte));
}

// Eight 32-bit pixels, bytes blue, green, red and one unused.
inline Channels LoadChannels(const uint8_t* p) {
    const Vec low = Load(p);            // pixels 0..3
    const Vec high = Load(p + kVecBytes);  // pixels 4..7
    return {Channel<16>(low, high), Channel<8>(low, high), Channel<0>(low, high)};
}

// min(channel * factor >> Shift, 255).  In lit lanes the factor is 1..126,
// so the product is a non-negative signed 16-bit number and the logical
// shift divides it; other lanes give values that are never stored.
template <int Shift>
inline Vec Scale(Vec channel, Vec factor) {
    return MinSigned16(ShiftRight16<Shift>(MultiplyLow16(channel, factor)), Splat(255));
}

// One channel 0..255 cut to its field's width and moved to its place.
template <int Drop, int Place>
inline Vec Field(Vec channel) {
    return ShiftLeft16<Place>(ShiftRight16<Drop>(channel));
}

// The channels packed into the frame's 16-bit words, field by field as the
// format's scalar packer does.
template <typename Format>
inline Vec Pack(const Channels& c) {
    return Or(Or(Field<Format::kRedDrop, Format::kRedPlace>(c.red),
                 Field<Format::kGreenDrop, Format::kGreenPlace>(c.green)),
              Field<Format::kBlueDrop, Format::kBluePlace>(c.blue));
}

}  // namespace reliefview::simd
