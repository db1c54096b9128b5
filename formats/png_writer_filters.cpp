// The PNG writer's adaptive filter choice: all five filters of a row in one
// pass, 16 bytes at a time over the vector operations of pixel/simd.h, with
// each filter's cost (the sum of its bytes taken as signed, by absolute
// value) summed on the way.  Filtering, unlike unfiltering, reads only the
// unfiltered rows, so every byte of a row is independent of the others.
// Bytes and costs are those of FilterRow and the plain sum, byte for byte.
#include <algorithm>
#include <cstdlib>

#include "formats/png_writer_internal.h"
#include "pixel/simd.h"

namespace orbex::pngwrite {
namespace {

using simd::Vec;

// |x| of a byte taken as signed, as an unsigned byte: min(x, -x).
Vec AbsoluteBytes(Vec x) {
    const Vec negated = simd::Sub8(simd::Zero(), x);
    return simd::Sub8(x, simd::SubSaturate8(x, negated));
}

// Adds the 16 bytes of `x` into the four 32-bit lanes of `sum`.
Vec AddBytes(Vec sum, Vec x) {
    const Vec pairs = simd::Add16(simd::WidenLow8(x), simd::WidenHigh8(x));
    return simd::Add32(sum, simd::MultiplyAdd16(pairs, simd::Splat16(1)));
}

uint32_t LaneSum(Vec sum) {
    uint32_t lanes[4];
    simd::Store(reinterpret_cast<uint8_t*>(lanes), sum);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

Vec Absolute16(Vec x) { return simd::MaxSigned16(x, simd::Sub16(simd::Zero(), x)); }

// The Paeth predictor of eight 16-bit lanes: a (left), b (up), c (up left).
Vec Paeth16(Vec a, Vec b, Vec c) {
    const Vec pa = Absolute16(simd::Sub16(b, c));
    const Vec pb = Absolute16(simd::Sub16(a, c));
    const Vec pc = Absolute16(simd::Sub16(simd::Add16(a, b), simd::Add16(c, c)));
    const Vec notA = simd::Or(simd::GreaterSigned16(pa, pb), simd::GreaterSigned16(pa, pc));
    const Vec notB = simd::GreaterSigned16(pb, pc);
    const Vec bOrC = simd::Or(simd::And(notB, c), simd::AndNot(notB, b));
    return simd::Or(simd::And(notA, bOrC), simd::AndNot(notA, a));
}

Vec Paeth8(Vec a, Vec b, Vec c) {
    const Vec low = Paeth16(simd::WidenLow8(a), simd::WidenLow8(b), simd::WidenLow8(c));
    const Vec high = Paeth16(simd::WidenHigh8(a), simd::WidenHigh8(b), simd::WidenHigh8(c));
    return simd::PackSigned16ToBytes(low, high);
}

// (a + b) >> 1 of bytes: the rounded-up average less the bit it rounded.
Vec AverageDown8(Vec a, Vec b) {
    return simd::Sub8(simd::AverageRoundingUp8(a, b), simd::And(simd::Xor(a, b), simd::Splat8(1)));
}

int Predict(unsigned filter, int a, int b, int c) {
    switch (filter) {
        case 1: return a;
        case 2: return b;
        case 3: return (a + b) >> 1;
        case 4: {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        default: return 0;
    }
}

// Byte i of every filter, one at a time: the row's first pixel (whose left
// neighbours are zeros) and the bytes after the last whole vector.
void FilterByte(const uint8_t* row, const uint8_t* previous, uint32_t i, uint32_t bpp, uint8_t* out,
                uint32_t stride, uint32_t* costs) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
    for (unsigned f = 0; f < kFilterCount; ++f) {
        const uint8_t v = uint8_t(row[i] - Predict(f, a, b, c));
        out[f * stride + i] = v;
        costs[f] += v < 128 ? v : 256u - v;
    }
}

}  // namespace

void FilterAll(const uint8_t* row, const uint8_t* previous, uint32_t count, uint32_t bpp, uint8_t* out,
               uint32_t stride, uint32_t* costs) {
    for (unsigned f = 0; f < kFilterCount; ++f) costs[f] = 0;
    const uint32_t head = std::min(bpp, count);
    for (uint32_t i = 0; i < head; ++i) FilterByte(row, previous, i, bpp, out, stride, costs);
    Vec sums[kFilterCount] = {};
    uint32_t i = head;
    for (; i + simd::kVecBytes <= count; i += simd::kVecBytes) {
        const Vec x = simd::Load(row + i), a = simd::Load(row + i - bpp);
        const Vec b = simd::Load(previous + i), c = simd::Load(previous + i - bpp);
        const Vec filtered[kFilterCount] = {x, simd::Sub8(x, a), simd::Sub8(x, b), simd::Sub8(x, AverageDown8(a, b)),
                                            simd::Sub8(x, Paeth8(a, b, c))};
        for (unsigned f = 0; f < kFilterCount; ++f) {
            simd::Store(out + f * stride + i, filtered[f]);
            sums[f] = AddBytes(sums[f], AbsoluteBytes(filtered[f]));
        }
    }
    for (unsigned f = 0; f < kFilterCount; ++f) costs[f] += LaneSum(sums[f]);
    for (; i < count; ++i) FilterByte(row, previous, i, bpp, out, stride, costs);
}

}  // namespace orbex::pngwrite
